// Text stored straight into the video page, for the probe programs that
// exercise a backend over the PC services.
#pragma once

#include <cstdint>
#include <string>

#include "pc/pc.h"

namespace support {

inline void putText(int column, int row, const std::string& text, uint8_t attribute) {
    uint16_t* video = pc::videoMemory();
    const int columns = pc::getVideoMode().columns;
    for (size_t i = 0; i < text.size(); ++i) {
        video[row * columns + column + static_cast<int>(i)] =
            static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
    }
}

}  // namespace support
