/*
 * Translates PC attribute bytes into SGR escape sequences for terminals of differing colour
 * ability. penFor first reduces an attribute to a pen holding just what the colour model can show,
 * so attributes that look alike there compare equal. appendSgrChange then moves the terminal from
 * one pen to the next, while appendFullSgr sets a pen without knowing the current state. The same
 * model must be passed throughout, since a pen's fields mean different things under different
 * models.
 */
#include "pc/terminal/attribute_sgr.h"

namespace pc::terminal {

namespace {

// The CGA/VGA text palette, in PC colour order.
constexpr uint32_t pcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void appendRgb(std::string& out, unsigned selector, uint8_t pcColour) {
    uint32_t rgb = pcPalette[pcColour & 15];
    appendNumber(out, selector);
    out += ";2;";
    appendNumber(out, (rgb >> 16) & 0xFF);
    out += ';';
    appendNumber(out, (rgb >> 8) & 0xFF);
    out += ';';
    appendNumber(out, rgb & 0xFF);
}

void appendForeground(std::string& out, const Pen& pen, ColourModel model) {
    switch (model) {
    case ColourModel::monochrome: return;
    case ColourModel::trueColour: appendRgb(out, 38, pen.foreground); return;
    case ColourModel::colours16:
        // Bit 3 picks the bright range and the rest is reordered: PC colour 12 has low bits 4,
        // which become ANSI 1, so 91 is sent.
        appendNumber(out, ((pen.foreground & 8) ? 90u : 30u) + ansiColour(pen.foreground & 7));
        return;
    case ColourModel::colours8: appendNumber(out, 30u + ansiColour(pen.foreground & 7)); return;
    }
}

void appendBackground(std::string& out, const Pen& pen, ColourModel model) {
    switch (model) {
    case ColourModel::monochrome: return;
    case ColourModel::trueColour: appendRgb(out, 48, pen.background); return;
    case ColourModel::colours16:
    case ColourModel::colours8: appendNumber(out, 40u + ansiColour(pen.background & 7)); return;
    }
}

// Appends one parameter, with the separator when it is not the first.
struct ParameterList {
    std::string& out;
    bool first = true;
    void next() {
        if (!first) out += ';';
        first = false;
    }
};

}  // namespace

void appendNumber(std::string& out, unsigned value) {
    char digits[12];
    int n = 0;
    // Digits come out lowest first and are read back in reverse; testing after the first pass
    // makes 0 print as "0".
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

Pen penFor(uint8_t attribute, ColourModel model) {
    Pen pen{};
    uint8_t foreground = attribute & 0x0F;
    // Bit 7 is blink, not a bright background: 9Eh gives foreground 14, background 1 and blink.
    uint8_t background = (attribute >> 4) & 0x07;
    pen.blink = (attribute & 0x80) != 0;
    switch (model) {
    case ColourModel::monochrome:
        // An MDA shows intensity and reverse video only.
        pen.bold = (foreground & 8) != 0;
        // The colours stay 0 here, so 07h and 02h give equal pens. appendSgrChange relies on this:
        // it compares no colours in monochrome, and pens differing only there would yield an empty
        // parameter list, which resets everything.
        pen.reverse = background != 0;
        return pen;
    case ColourModel::colours8:
        pen.foreground = foreground & 7;
        pen.background = background;
        pen.bold = (foreground & 8) != 0;
        return pen;
    case ColourModel::colours16:
    case ColourModel::trueColour:
        pen.foreground = foreground;
        pen.background = background;
        return pen;
    }
    return pen;
}

void appendFullSgr(std::string& out, const Pen& pen, ColourModel model) {
    // The leading 0 clears whatever was set before, so only the attributes that are on need
    // naming.
    out += "\x1b[0";
    if (pen.bold) out += ";1";
    if (pen.blink) out += ";5";
    if (pen.reverse) out += ";7";
    if (model != ColourModel::monochrome) {
        out += ';';
        appendForeground(out, pen, model);
        out += ';';
        appendBackground(out, pen, model);
    }
    out += 'm';
}

void appendSgrChange(std::string& out, const Pen& from, const Pen& to, ColourModel model) {
    if (from == to) return;
    std::string change = "\x1b[";
    ParameterList list{change};
    if (from.bold != to.bold) {
        list.next();
        change += to.bold ? "1" : "22";
    }
    if (from.blink != to.blink) {
        list.next();
        change += to.blink ? "5" : "25";
    }
    if (from.reverse != to.reverse) {
        list.next();
        change += to.reverse ? "7" : "27";
    }
    if (model != ColourModel::monochrome) {
        if (from.foreground != to.foreground) {
            list.next();
            appendForeground(change, to, model);
        }
        if (from.background != to.background) {
            list.next();
            appendBackground(change, to, model);
        }
    }
    change += 'm';

    std::string full;
    appendFullSgr(full, to, model);
    // Neither form always wins. With 16 colours, 07h to 17h needs only 44 against 0;37;44, but in
    // monochrome 8Fh to 07h takes 22;25 where the full form is just 0. A tie goes to the full
    // form.
    out += change.size() < full.size() ? change : full;
}

bool erasesLikeBlank(const Pen& pen, ColourModel model, bool backgroundColourErase) {
    // Erased cells take the colours of the pen but not reverse video.
    if (pen.reverse) return false;
    if (model == ColourModel::monochrome) return true;  // default colours
    // Without background colour erase, erased cells get the terminal's default background, which
    // need not match even a black pen.
    return backgroundColourErase;
}

}  // namespace pc::terminal
