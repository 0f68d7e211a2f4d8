// Terminal bytes in, BIOS keystrokes out. Pure: no I/O, time passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/codec/bios_keys.h"

namespace pc::codec {

// How long a lone Esc waits for the rest of a sequence.
constexpr uint32_t escTimeoutMs = 25;

class KeyDecoder {
public:
    // utf8: the terminal sends UTF-8 (typed characters map back to their
    // code page 437 byte; one without such a byte is dropped). Otherwise
    // bytes from 80h up are taken as they come.
    explicit KeyDecoder(bool utf8 = true);

    // Bytes that arrived at nowMs. Every key they complete is appended to out.
    void feed(const uint8_t* bytes, size_t length, uint64_t nowMs, std::vector<BiosKey>& out);

    // No byte arrived up to nowMs: a pending Esc whose time is up becomes a
    // lone Esc; a pending incomplete sequence is dropped whole.
    void idle(uint64_t nowMs, std::vector<BiosKey>& out);

    // Milliseconds from nowMs until idle() would act on pending bytes; -1
    // when nothing is pending.
    int msUntilTimeout(uint64_t nowMs) const;

private:
    void take(uint8_t byte, std::vector<BiosKey>& out);
    void takeAfterEsc(std::vector<BiosKey>& out);
    void takeUtf8(uint8_t byte, std::vector<BiosKey>& out);

    bool utf8_;
    uint8_t pending_[64];
    size_t pendingLength_ = 0;
    uint64_t pendingSinceMs_ = 0;  // when the last pending byte arrived
    // A sequence too long to hold: its bytes are dropped up to its final byte.
    bool swallowing_ = false;
};

}  // namespace pc::codec
