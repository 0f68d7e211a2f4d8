// Raw terminal bytes fed through the terminal's own key decoder.
#include "pc/fake/machine.h"

namespace pc::fake {

void pushTerminalBytes(const std::string& bytes, uint32_t gapAfter) {
    Machine& m = machine();
    if (!m.decoder) m.decoder = std::make_unique<codec::KeyDecoder>(true);
    // The bytes arrive at the program's present time; the decoder's time
    // only moves forward, so several pushes in a row stay in order.
    uint64_t arrival = static_cast<uint64_t>(m.clock) * 10;
    if (arrival > m.decoderMs) m.decoderMs = arrival;
    std::vector<codec::BiosKey> decoded;
    m.decoder->feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m.decoderMs, decoded);
    m.decoderMs += static_cast<uint64_t>(gapAfter) * 10;
    m.decoder->idle(m.decoderMs, decoded);
    for (const codec::BiosKey& key : decoded) m.keys.push_back({key.character, key.scanCode});
}

}  // namespace pc::fake
