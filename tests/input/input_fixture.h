// A fresh fake PC with the screen and window modules started and the
// tvrepl dialog window (80 x 9 at column 1, row 3, attributes 17h) shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/screen.h"
#include "base/string_object.h"
#include "pc/fake/fake.h"
#include "window/window.h"

namespace input {

using base::screenModuleFini;
using base::screenModuleInit;
using base::String;
using window::activeWindow;
using window::Cell;
using window::frameSingle;
using window::Window;
using window::windowModuleFini;
using window::windowModuleInit;

class InputTest : public ::testing::Test {
protected:
    static constexpr uint8_t dialogAttr = 0x17;

    Window* win = nullptr;

    void SetUp() override {
        pc::fake::reset();
        screenModuleInit();
        windowModuleInit();
        win = openWindow(1, 3, 80, 9, 0);
    }

    void TearDown() override {
        pc::fake::onKeyRead({});
        // Newest first, as the program does.
        while (activeWindow()) delete activeWindow();
        windowModuleFini();
        screenModuleFini();
    }

public:
    static Window* openWindow(uint16_t col, uint16_t row, uint16_t width, uint16_t height, uint16_t wrap) {
        Window* w =
            new Window(col, row, width, height, dialogAttr, dialogAttr, frameSingle, String(""), wrap);
        w->show();
        return w;
    }

    // Screen cells of a window-relative position of `w`.
    static uint8_t charIn(const Window& w, uint16_t c, uint16_t r) {
        return pc::fake::charAt(static_cast<uint16_t>(w.col + c - 1), static_cast<uint16_t>(w.row + r - 1));
    }
    static uint8_t attrIn(const Window& w, uint16_t c, uint16_t r) {
        return pc::fake::attrAt(static_cast<uint16_t>(w.col + c - 1), static_cast<uint16_t>(w.row + r - 1));
    }
    static const Cell& bufferCell(const Window& w, uint16_t c, uint16_t r) {
        return w.cells[(r - 1) * w.width + (c - 1)];
    }
    // `count` screen characters from window column c of row r.
    static std::string textIn(const Window& w, uint16_t c, uint16_t r, uint16_t count) {
        std::string s;
        for (uint16_t i = 0; i < count; ++i) s += static_cast<char>(charIn(w, c + i, r));
        return s;
    }
    // The hardware cursor as a window-relative position of `w`.
    static uint16_t cursorColIn(const Window& w) {
        return static_cast<uint16_t>(pc::fake::cursorColumn() + 2 - w.col);
    }
    static uint16_t cursorRowIn(const Window& w) {
        return static_cast<uint16_t>(pc::fake::cursorRow() + 2 - w.row);
    }
};

}  // namespace input
