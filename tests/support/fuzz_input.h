// A fuzz target's input read front to back. Past its end every byte reads as
// 0, so a target takes what it needs from an input of any length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    size_t left() const { return empty() ? 0 : size_ - at_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace support
