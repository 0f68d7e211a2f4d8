// A fresh in-memory PC with the screen and window modules started, and
// helpers that read the video memory back cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/screen.h"
#include "base/string_object.h"
#include "pc/fake/fake.h"
#include "window/window.h"

namespace window {

using base::Screen;
using base::screenModuleFini;
using base::screenModuleInit;
using base::String;

// Attributes the tests use: the colour normal and highlight, and a frame
// attribute that differs from both so a frame cell is never mistaken for text.
constexpr uint8_t normalColour = 0x17;
constexpr uint8_t highlightColour = 0x1B;
constexpr uint8_t frameColour = 0x1E;

// The code page 437 box characters.
constexpr char sTL = '\xDA', sTR = '\xBF', sBL = '\xC0', sBR = '\xD9', sH = '\xC4', sV = '\xB3';
constexpr char dTL = '\xC9', dTR = '\xBB', dBL = '\xC8', dBR = '\xBC', dH = '\xCD', dV = '\xBA';

inline std::string rep(char c, size_t n) { return std::string(n, c); }

// Characters of columns from..to of a screen row.
inline std::string chars(uint16_t row, uint16_t from, uint16_t to) {
    std::string s;
    for (uint16_t c = from; c <= to; ++c) s += char(pc::fake::charAt(c, row));
    return s;
}

// Attributes of columns from..to of a screen row, one byte each.
inline std::string attrs(uint16_t row, uint16_t from, uint16_t to) {
    std::string s;
    for (uint16_t c = from; c <= to; ++c) s += char(pc::fake::attrAt(c, row));
    return s;
}

// The whole 80 x 25 page, for "nothing changed" checks.
inline std::vector<uint16_t> snapshot() {
    std::vector<uint16_t> cells;
    for (uint16_t r = 1; r <= 25; ++r)
        for (uint16_t c = 1; c <= 80; ++c) cells.push_back(pc::fake::cellAt(c, r));
    return cells;
}

// True when every screen cell outside the rectangle is the cleared blank.
inline bool blankOutside(uint16_t col, uint16_t row, uint16_t width, uint16_t height) {
    for (uint16_t r = 1; r <= 25; ++r)
        for (uint16_t c = 1; c <= 80; ++c) {
            bool inside = c >= col && c < col + width && r >= row && r < row + height;
            if (!inside && pc::fake::cellAt(c, r) != 0x0720) return false;
        }
    return true;
}

struct WindowParams {
    uint16_t col = 1, row = 1, width = 10, height = 4;
    uint8_t attr = normalColour, frameAttr = frameColour;
    uint16_t frameStyle = frameDouble;
    const char* title = "";
    uint16_t wrap = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::fake::reset();
        screenModuleInit();
        windowModuleInit();
    }

    void TearDown() override {
        while (!windows_.empty()) windows_.pop_back();  // newest first
        windowModuleFini();
        screenModuleFini();
    }

    // A window owned by the fixture; shown unless asked otherwise.
    Window* make(const WindowParams& s, bool visible = true) {
        windows_.push_back(std::make_unique<Window>(s.col, s.row, s.width, s.height, s.attr, s.frameAttr,
                                                    s.frameStyle, String(s.title), s.wrap));
        Window* w = windows_.back().get();
        if (visible) w->show();
        return w;
    }

    void destroy(Window* w) {
        for (auto it = windows_.begin(); it != windows_.end(); ++it)
            if (it->get() == w) {
                windows_.erase(it);
                return;
            }
        FAIL() << "not a fixture window";
    }

    static const Cell& cell(const Window* w, uint16_t c, uint16_t r) {
        return w->cells[(r - 1) * w->width + (c - 1)];
    }

    // The hardware cursor, 1-based like every other position here.
    static uint16_t cursorCol() { return uint16_t(pc::fake::cursorColumn() + 1); }
    static uint16_t cursorRow() { return uint16_t(pc::fake::cursorRow() + 1); }

private:
    std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace window
