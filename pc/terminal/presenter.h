// Brings the terminal from what it shows to what the video memory holds.
//
// Pure: it keeps a shadow of the page the terminal shows and turns the
// difference into bytes (cursor moves, SGR only where the colour changes,
// glyphs), to be sent with one write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/terminal/attribute_sgr.h"

namespace pc::terminal {

struct TerminalFeatures {
    ColourModel colours = ColourModel::colours16;
    bool utf8 = true;                   // glyphs as UTF-8, else the ASCII fallback
    bool backgroundColourErase = true;  // erased cells take the current background
    // REP (CSI n b) is listed by terminfo. Sent only for an ASCII glyph
    // outside a UTF-8 locale: tmux repeats only ASCII, several emulators that
    // call themselves xterm have no REP at all.
    bool repeat = false;
    std::string cursorInvisible = "\x1b[?25l";
    std::string cursorNormal = "\x1b[?25h";
};

struct CursorState {
    uint8_t row;     // 0-based, as last set
    uint8_t column;  // 0-based
    bool visible;
};

// The name of the environment variable that turns the page log on: each
// present appends the page it brought the terminal to, so a check can compare
// what an emulator shows with what the program meant.
inline constexpr const char* pageLogVariable = "TVREPL_PAGE_LOG";

class Presenter {
public:
    Presenter(uint16_t columns, uint16_t rows, TerminalFeatures features);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The terminal's own size; cells beyond it are not shown.
    void setTerminalSize(uint16_t columns, uint16_t rows);

    // The terminal's state is unknown (a resize, a child program): the next
    // present clears the screen and sends every cell again.
    void invalidate();

    // Appends what brings the terminal to `video` (columns x rows words) and
    // puts the cursor as `cursor` says.
    void present(const uint16_t* video, const CursorState& cursor, std::string& out);

    // The terminal shows the cursor: its normal-cursor sequence is known sent.
    bool cursorShown() const { return cursorVisible_ == 1; }

private:
    // The bytes that clear the terminal to the blank 07h page the shadow
    // then holds: the first present's, and each after an invalidate.
    void appendClear(std::string& out);
    void moveTo(int row, int column, std::string& out);
    void setPen(uint8_t attribute, std::string& out);
    void appendGlyph(uint8_t character, std::string& out) const;
    bool mayRepeat(uint8_t character) const;
    void presentRow(const uint16_t* video, int row, std::string& out);
    void appendMove(int row, int column, std::string& out) const;
    void logPage(const uint16_t* video, const CursorState& cursor);

    uint16_t columns_, rows_;  // the video page
    uint16_t terminalColumns_, terminalRows_;
    TerminalFeatures features_;
    std::vector<uint16_t> shadow_;  // what the terminal shows
    bool clearNeeded_ = true;
    // The terminal's cursor and pen as far as we know them.
    int cursorRow_ = -1, cursorColumn_ = -1;  // -1: unknown
    bool penKnown_ = false;
    uint8_t penAttribute_ = 0;
    int cursorVisible_ = -1;  // -1 unknown, 0 hidden, 1 shown
    int pageLog_ = -1;        // -1: no page log
    unsigned pagesLogged_ = 0;
};

}  // namespace pc::terminal
