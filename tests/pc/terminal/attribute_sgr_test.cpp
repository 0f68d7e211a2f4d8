/*
 * Compares the escape sequences built from PC attribute bytes with exact expected strings, under
 * each of the four colour models. Two helpers turn attributes into pens with penFor and collect
 * the bytes in an empty string, one for the full form and one for the step from one pen to
 * another. Further tables check how the colour model follows from the environment, which locale
 * names count as UTF-8, and which strings make a terminal answer. Everything works on values and
 * strings in memory, so no terminal is needed.
 */
#include "pc/terminal/attribute_sgr.h"

#include <gtest/gtest.h>

#include "pc/terminal/capabilities.h"

namespace pc::terminal {
namespace {

std::string fullSgr(uint8_t attribute, ColourModel model) {
    std::string out;
    appendFullSgr(out, penFor(attribute, model), model);
    return out;
}

// Both pens are made for the same model; the result is what a terminal already showing `from`
// needs in order to show `to`.
std::string change(uint8_t from, uint8_t to, ColourModel model) {
    std::string out;
    appendSgrChange(out, penFor(from, model), penFor(to, model), model);
    return out;
}

struct AttributeCase {
    uint8_t attribute;
    ColourModel model;
    const char* sgr;
};

// The low four bits are the foreground, the next three the background. In 0x1B the foreground is
// 0Bh: bit 3 selects the bright 90 range and PC colour 3 is ANSI 6, giving 96; background 1 is
// ANSI 4, giving 44. The leading 0 resets the terminal, so the full form does not depend on what
// was set before.
TEST(AttributeSgr, FullFormPerModel) {
    const AttributeCase cases[] = {
        // The program's three colour attributes and the plain ones.
        {0x17, ColourModel::colours16, "\x1b[0;37;44m"},
        {0x1B, ColourModel::colours16, "\x1b[0;96;44m"},
        {0x4F, ColourModel::colours16, "\x1b[0;97;41m"},
        {0x07, ColourModel::colours16, "\x1b[0;37;40m"},
        {0x0F, ColourModel::colours16, "\x1b[0;97;40m"},
        {0x70, ColourModel::colours16, "\x1b[0;30;47m"},
        // Red and blue trade places between PC and ANSI order; green and
        // cyan do not move.
        {0x01, ColourModel::colours16, "\x1b[0;34;40m"},
        {0x04, ColourModel::colours16, "\x1b[0;31;40m"},
        {0x06, ColourModel::colours16, "\x1b[0;33;40m"},
        {0x2C, ColourModel::colours16, "\x1b[0;91;42m"},
        {0x35, ColourModel::colours16, "\x1b[0;35;46m"},
        // Bit 7 blinks; it is not a bright background.
        {0x9E, ColourModel::colours16, "\x1b[0;5;93;44m"},
        // Eight colours: bold stands for bright.
        {0x1B, ColourModel::colours8, "\x1b[0;1;36;44m"},
        {0x4F, ColourModel::colours8, "\x1b[0;1;37;41m"},
        {0x17, ColourModel::colours8, "\x1b[0;37;44m"},
        // Monochrome: normal, intense, reverse video.
        {0x07, ColourModel::monochrome, "\x1b[0m"},
        {0x0F, ColourModel::monochrome, "\x1b[0;1m"},
        {0x70, ColourModel::monochrome, "\x1b[0;7m"},
        {0x87, ColourModel::monochrome, "\x1b[0;5m"},
        // The PC palette itself.
        {0x1B, ColourModel::trueColour, "\x1b[0;38;2;85;255;255;48;2;0;0;170m"},
        {0x4F, ColourModel::trueColour, "\x1b[0;38;2;255;255;255;48;2;170;0;0m"},
        {0x06, ColourModel::trueColour, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
    };
    for (const AttributeCase& c : cases) {
        // The attribute is cast to int because a uint8_t would be streamed as a character, not as
        // a number.
        EXPECT_EQ(fullSgr(c.attribute, c.model), c.sgr)
            << "attribute " << std::hex << int(c.attribute) << " model " << int(c.model);
    }
}

TEST(AttributeSgr, ChangeSendsOnlyWhatDiffers) {
    EXPECT_EQ(change(0x17, 0x17, ColourModel::colours16), "");
    // The background stays blue, so the foreground alone is sent.
    EXPECT_EQ(change(0x17, 0x1B, ColourModel::colours16), "\x1b[96m");
    EXPECT_EQ(change(0x1B, 0x4F, ColourModel::colours16), "\x1b[97;41m");
    // The two attributes differ in bit 7 alone, and 25 switches blinking off without touching the
    // colours.
    EXPECT_EQ(change(0x9E, 0x1E, ColourModel::colours16), "\x1b[25m");
    // Bright cyan is bold plus 36 here, so going to plain white takes 22 to drop the bold as well
    // as the new colour 37.
    EXPECT_EQ(change(0x1B, 0x17, ColourModel::colours8), "\x1b[22;37m");
    EXPECT_EQ(change(0x07, 0x70, ColourModel::monochrome), "\x1b[7m");
    // Where undoing costs more than starting again, the full form.
    EXPECT_EQ(change(0x70, 0x0F, ColourModel::monochrome), "\x1b[0;1m");
    // Blink, foreground and background all change: 25;30;47 would be one byte longer than 0;30;47,
    // which resets everything first.
    EXPECT_EQ(change(0x9F, 0x70, ColourModel::colours16), "\x1b[0;30;47m");
}

// An erase can stand in for a written blank if it leaves the same look. Blue background 0x17
// passes only when the last argument is true, as not every terminal erases in the current
// background. Reverse video fails even then, while the plain monochrome pen needs no such help.
TEST(AttributeSgr, ErasedBlankMatchesOnlyWithoutReverse) {
    EXPECT_TRUE(erasesLikeBlank(penFor(0x17, ColourModel::colours16), ColourModel::colours16, true));
    EXPECT_FALSE(erasesLikeBlank(penFor(0x17, ColourModel::colours16), ColourModel::colours16, false));
    EXPECT_TRUE(erasesLikeBlank(penFor(0x07, ColourModel::monochrome), ColourModel::monochrome, false));
    EXPECT_FALSE(erasesLikeBlank(penFor(0x70, ColourModel::monochrome), ColourModel::monochrome, true));
}

// The rows fix the precedence: a non-empty noColor wins over everything, and zero colours gives
// monochrome even with "truecolor". Next, "truecolor" or "24bit" outranks the colour count, as the
// row with 8 colours shows. Any other colorTerm value is ignored and the count decides: 16 and 256
// give colours16, 8 gives colours8, 2 gives monochrome.
TEST(ColourModelChoice, FromEnvironmentAndTerminfo) {
    struct Case {
        const char* noColor;
        const char* colorTerm;
        int colours;
        ColourModel expected;
    } cases[] = {
        {nullptr, nullptr, 256, ColourModel::colours16},
        {nullptr, nullptr, 16, ColourModel::colours16},
        {nullptr, nullptr, 8, ColourModel::colours8},
        {nullptr, nullptr, 2, ColourModel::monochrome},
        {nullptr, nullptr, 0, ColourModel::monochrome},
        {nullptr, "truecolor", 256, ColourModel::trueColour},
        {nullptr, "24bit", 8, ColourModel::trueColour},
        {nullptr, "yes", 256, ColourModel::colours16},
        {"1", "truecolor", 256, ColourModel::monochrome},
        {"", nullptr, 256, ColourModel::colours16},  // an empty NO_COLOR is not set
        {nullptr, "truecolor", 0, ColourModel::monochrome},
    };
    for (const Case& c : cases) {
        Environment environment;
        environment.noColor = c.noColor;
        environment.colorTerm = c.colorTerm;
        environment.colours = c.colours;
        // Null pointers are replaced by "-" because streaming a null char pointer is undefined.
        EXPECT_EQ(chooseColourModel(environment), c.expected)
            << (c.noColor ? c.noColor : "-") << " " << (c.colorTerm ? c.colorTerm : "-") << " " << c.colours;
    }
}

// Both spellings of the suffix count, with and without the hyphen; a null name is accepted and
// means no.
TEST(ColourModelChoice, Utf8Locales) {
    EXPECT_TRUE(localeIsUtf8("C.UTF-8"));
    EXPECT_TRUE(localeIsUtf8("en_GB.utf8"));
    EXPECT_FALSE(localeIsUtf8("C"));
    EXPECT_FALSE(localeIsUtf8("de_DE.ISO-8859-1"));
    EXPECT_FALSE(localeIsUtf8(nullptr));
}

// The terminal strings that make a terminal answer: their answers are read
// before the terminal is given back.
TEST(Capabilities, StringsThatAskForAnAnswer) {
    // For control sequences the final byte matters: c asks even behind a private parameter such as
    // ?0, whereas h, l, m and t in these rows do not. ESC Z and the single byte 05h ask without
    // any bracket. The last row is a sequence cut off before its final byte, which must count as
    // no question.
    const struct {
        const char* sequences;
        bool asks;
    } cases[] = {
        {"\x1b[?25h\x1b[?0c", true},  // the Linux console's normal cursor
        {"\x1b[?25l\x1b[?1c", true},
        {"\x1b[?12l\x1b[?25h", false},  // xterm's
        {"\x1b[?1049h\x1b[22;0;0t", false},
        {"\x1b[6n", true},
        {"\x1b[c", true},
        {"\x1bZ", true},
        {"\x05", true},
        {"\x1b[0m\x1b[?1l\x1b>", false},
        {"", false},
        {"\x1b[", false},
    };
    // PrintToString escapes the control bytes, so a failure message does not send these sequences
    // to the terminal running the tests.
    for (const auto& c : cases)
        EXPECT_EQ(asksForReply(c.sequences), c.asks) << testing::PrintToString(c.sequences);
}

}  // namespace
}  // namespace pc::terminal
