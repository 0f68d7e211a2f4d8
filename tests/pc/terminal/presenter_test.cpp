/*
 * Checks the bytes a Presenter sends for a page of PC cells, first against exact strings and then
 * by replaying them into the libvterm emulator. A Page owns the cells, the cursor and the
 * presenter; tests change the cells and cursor, and present() returns the bytes for that one step.
 * The presenter remembers the screen, pen and cursor it left behind, so each expected string
 * depends on the presents before it. The log tests point an environment variable at a file and
 * read it back. The last test compares random pages with the emulator's screen under several
 * terminal features and sizes.
 */
#include "pc/terminal/presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "pc/codec/cp437.h"
#include "text/cp437.h"
#include "tests/support/files.h"
#include "tests/support/table.h"

namespace pc::terminal {
namespace {

// A space (20h) in light grey on black (07h), the content every new Page starts with.
constexpr uint16_t blank = 0x0720;
// The pen is set before the erase because a terminal with background colour erase fills the screen
// with the current background.
constexpr const char* clear16 = "\x1b[0;37;40m\x1b[2J";
constexpr const char* hide = "\x1b[?25l";

// The attribute goes in the high byte and the character in the low one, as in PC text memory: 'A'
// in 0x17 gives 0x1741.
uint16_t cell(uint8_t character, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | character);
}

// A page and a presenter for it; the first present (the clear) is done.
struct Page {
    uint16_t columns, rows;
    std::vector<uint16_t> cells;
    Presenter presenter;
    // The order is row, column, visible. It starts hidden, which is why a first present ends with
    // the hide sequence.
    CursorState cursor{0, 0, false};

    // Nothing is presented here: a test that wants to see changes alone calls present() once
    // beforehand to get the clear out of the way.
    Page(uint16_t c, uint16_t r, TerminalFeatures features = {})
        : columns(c), rows(r), cells(static_cast<size_t>(c) * r, blank), presenter(c, r, features) {}

    // The bytes of the text are code page 437 characters, one per cell, not UTF-8. There is no
    // clipping: text longer than the row runs on into the next one, so the caller must keep it
    // inside the page.
    void put(int column, int row, const std::string& text, uint8_t attribute) {
        for (size_t i = 0; i < text.size(); ++i) {
            cells[static_cast<size_t>(row) * columns + column + i] =
                cell(static_cast<uint8_t>(text[i]), attribute);
        }
    }
    // The string starts empty on each call, so the result holds the bytes of this present alone.
    std::string present() {
        std::string out;
        presenter.present(cells.data(), cursor, out);
        return out;
    }
};

TEST(Presenter, FirstPresentClearsThenOnlyChangesAreSent) {
    Page page(10, 3);
    EXPECT_EQ(page.present(), std::string(clear16) + hide);
    EXPECT_EQ(page.present(), "");

    page.put(4, 1, "x", 0x07);
    // Terminal positions are row first and count from 1, so column 4 of row 1 becomes 2;5. No
    // colour is sent because the clear left the pen at 0x07.
    EXPECT_EQ(page.present(), "\x1b[2;5Hx");
    EXPECT_EQ(page.present(), "");
}

TEST(Presenter, RunWithSgrOnlyWhereTheColourChanges) {
    Page page(20, 3);
    page.present();
    page.put(2, 0, "ab", 0x17);
    page.put(4, 0, "cd", 0x1B);
    page.put(6, 0, "e", 0x1B);
    // Going from 0x07 to 0x17 changes the background alone, hence 44; 0x1B then changes the
    // foreground alone, hence 96. The two puts in 0x1B touch each other and go out as one run.
    EXPECT_EQ(page.present(), "\x1b[1;3H\x1b[44mab\x1b[96mcde");
    // The pen is remembered between presents.
    page.put(7, 0, "f", 0x1B);
    // The cursor already stands behind the "e" and the pen is still 0x1B, so the letter alone is
    // enough.
    EXPECT_EQ(page.present(), "f");
}

TEST(Presenter, ShortGapIsWrittenAgainLongGapIsSkipped) {
    Page page(40, 2);
    page.present();
    page.put(0, 0, "a", 0x07);
    page.put(2, 0, "c", 0x07);
    page.put(30, 0, "z", 0x07);
    // The blank at column 1 costs one byte to write again, less than a cursor move. After "c" the
    // cursor is at column 3, so reaching column 30 takes 27 steps right.
    EXPECT_EQ(page.present(), "\x1b[Ha c\x1b[27Cz");
}

TEST(Presenter, NextRowAndBackwardMovesAreRelative) {
    Page page(40, 4);
    page.present();
    page.put(5, 0, "a", 0x07);
    page.put(0, 1, "b", 0x07);
    page.put(3, 3, "c", 0x07);
    // Row 1 column 0 is reached with a plain carriage return and line feed; "c" is two rows down
    // at another column and gets an absolute move.
    EXPECT_EQ(page.present(), "\x1b[1;6Ha\r\nb\x1b[4;4Hc");
    page.put(1, 3, "d", 0x07);
    page.put(30, 3, "e", 0x07);
    page.put(25, 3, "f", 0x07);
    // Cells go out in column order, not in the order of the puts, so "f" comes before "e". The
    // cursor stands at column 4 after the earlier "c": a return and one step right reach column 1.
    // From 2 to 25 is 23 steps, and from 26 to 30 is 4.
    EXPECT_EQ(page.present(), "\r\x1b[Cd\x1b[23Cf\x1b[4Ce");
}

TEST(Presenter, TrueColourMonochromeAndAsciiFallback) {
    TerminalFeatures truecolour;
    truecolour.colours = ColourModel::trueColour;
    Page tc(4, 1, truecolour);
    EXPECT_EQ(tc.present(), std::string("\x1b[0;38;2;170;170;170;48;2;0;0;0m\x1b[2J") + hide);
    tc.put(0, 0, "x", 0x1B);
    EXPECT_EQ(tc.present(), "\x1b[H\x1b[38;2;85;255;255;48;2;0;0;170mx");

    TerminalFeatures mono;
    mono.colours = ColourModel::monochrome;
    Page m(4, 1, mono);
    EXPECT_EQ(m.present(), std::string("\x1b[0m\x1b[2J") + hide);
    m.put(0, 0, "ab", 0x70);
    m.put(2, 0, "c", 0x0F);
    // Leaving reverse video for intense uses the full form with its reset, as in the monochrome
    // attribute rules.
    EXPECT_EQ(m.present(), "\x1b[H\x1b[7mab\x1b[0;1mc");

    TerminalFeatures ascii;
    ascii.utf8 = false;
    Page a(4, 1, ascii);
    a.present();
    // C9h, CDh and BAh are double-line frame pieces. Outside UTF-8 they become +, - and |, and 01h
    // becomes whatever cp437Ascii gives for it.
    a.put(0, 0, "\xC9\xCD\xBA\x01", 0x07);
    EXPECT_EQ(a.present(), std::string("\x1b[H+-|") + pc::codec::cp437Ascii(0x01));

    Page u(4, 1);
    u.present();
    u.put(0, 0, "\xC9\xCD\x01", 0x07);
    // Each glyph takes three bytes in UTF-8 but still fills one column: U+2554, U+2550 and U+263A.
    EXPECT_EQ(u.present(), "\x1b[H\xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA");
}

TEST(Presenter, BlankRunsAreErased) {
    Page page(20, 2);
    page.present();
    // To the end of the line: EL.
    page.put(3, 0, std::string(17, ' '), 0x17);
    // 17 blanks from column 3 reach the end of the 20-column row, so one erase to the end of the
    // line covers them.
    EXPECT_EQ(page.present(), "\x1b[1;4H\x1b[44m\x1b[K");
    // Within the line: ECH, then on past the erased cells.
    page.put(0, 1, std::string(15, ' '), 0x17);
    page.put(15, 1, "x", 0x07);
    // ECH leaves the cursor where it was, so 15 steps right must follow before the "x". The
    // foreground is already 7, and 40 restores the black background.
    EXPECT_EQ(page.present(), "\r\n\x1b[15X\x1b[15C\x1b[40mx");

    // Without background colour erase the blanks are written.
    TerminalFeatures noBce;
    noBce.backgroundColourErase = false;
    Page plain(8, 1, noBce);
    plain.present();
    plain.put(0, 0, std::string(8, ' '), 0x17);
    EXPECT_EQ(plain.present(), "\x1b[H\x1b[44m        ");
}

TEST(Presenter, RepeatAndTheRightEdge) {
    TerminalFeatures repeat;
    repeat.repeat = true;
    repeat.utf8 = false;
    Page page(10, 2, repeat);
    page.present();
    // The ten cells split into one written glyph, seven repeats and two more written glyphs: 1 + 7
    // + 2 = 10. With utf8 off, CDh is sent as "-", which may be repeated.
    page.put(0, 0, std::string(10, '\xCD'), 0x07);
    page.put(9, 1, "x", 0x07);
    // The last two columns are written as themselves; after it the cursor's place is
    // the terminal's own business: an absolute move follows.
    EXPECT_EQ(page.present(), "\x1b[H-\x1b[7b--\x1b[2;10Hx");
}

// The offsets of every REP (CSI digits b) whose repeated glyph is not
// ASCII: the glyph is the last byte before it that is not part of a
// control sequence.
std::vector<size_t> repeatsOfNonAscii(const std::string& bytes) {
    // Walks the bytes once, stepping over control sequences and noting whether the last printable
    // byte was ASCII. For E2 95 90 followed by ESC [7b it returns offset 3; for "-" followed by
    // the same sequence it returns nothing.
    std::vector<size_t> found;
    // Starts as true, so a repeat ahead of any glyph is not reported.
    bool lastIsAscii = true;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                          bytes[end] == ';' || bytes[end] == '?')) {
                ++end;
            }
            if (end < bytes.size() && bytes[end] == 'b' && !lastIsAscii) found.push_back(i);
            // Goes on behind the final byte. For a sequence cut short, `end` is the size of the
            // string and the loop stops.
            i = end + 1;
        } else if (bytes[i] == '\x1b') {
            i += 2;
        } else {
            unsigned char byte = static_cast<unsigned char>(bytes[i]);
            // Carriage returns and line feeds leave the flag alone. Every byte of a multi-byte
            // UTF-8 character is 80h or above, so its last byte is enough to tell.
            if (byte >= 0x20) lastIsAscii = byte < 0x80;
            ++i;
        }
    }
    return found;
}

// Finds a repeat of any glyph: ESC [, digits alone, then b. A colour change such as ESC [44m stops
// at the m and does not count.
bool hasRepeat(const std::string& bytes) {
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        size_t end = i + 2;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
        if (end < bytes.size() && bytes[end] == 'b') return true;
    }
    return false;
}

// A terminal that lists REP gets none after a non-ASCII glyph, and in a
// UTF-8 locale none at all; outside it an ASCII run is still repeated.
TEST(Presenter, NoRepeatOfANonAsciiGlyph) {
    struct Run {
        const char* name;
        uint8_t character;
        uint8_t attribute;
    };
    // The smiley and the house have codes below 80h, yet their glyphs are not ASCII: a check of
    // the cell's code instead of the byte sent would let them through.
    const Run runs[] = {
        {"blanks", ' ', 0x07},       {"blanks in colour", ' ', 0x17}, {"ASCII", 'a', 0x17},
        {"double line", 0xCD, 0x17}, {"single line", 0xC4, 0x70},     {"shade", 0xB0, 0x1B},
        {"smiley", 0x01, 0x17},      {"house", 0x7F, 0x07},           {"sigma", 0xE4, 0x4F},
    };
    for (bool utf8 : {true, false}) {
        for (bool bce : {true, false}) {
            for (const Run& run : runs) {
                SCOPED_TRACE(std::string(run.name) + (utf8 ? " utf8" : " ascii") + (bce ? " bce" : ""));
                TerminalFeatures features;
                features.repeat = true;
                features.utf8 = utf8;
                features.backgroundColourErase = bce;
                Page page(40, 3, features);
                page.present();
                // A run inside the line, one to the right edge, one after a
                // different glyph.
                page.put(2, 0, std::string(20, static_cast<char>(run.character)), run.attribute);
                page.put(0, 1, std::string(40, static_cast<char>(run.character)), run.attribute);
                page.put(0, 2, "x" + std::string(30, static_cast<char>(run.character)), run.attribute);
                std::string bytes = page.present();
                // Comparing with an empty vector makes a failure print the offsets of the
                // offending repeats.
                EXPECT_EQ(repeatsOfNonAscii(bytes), std::vector<size_t>{}) << ::testing::PrintToString(bytes);
                if (utf8) {
                    EXPECT_FALSE(hasRepeat(bytes)) << ::testing::PrintToString(bytes);
                } else if (run.character == 'a') {
                    // The letter is the one run that must be repeated here. For the others a
                    // repeat is not demanded; blanks, for instance, may be erased instead.
                    EXPECT_TRUE(hasRepeat(bytes));
                }
            }
        }
    }
}

TEST(Presenter, CursorFollowsShapeAndPosition) {
    Page page(10, 3);
    page.present();
    page.cursor = {2, 3, true};
    EXPECT_EQ(page.present(), "\x1b[3;4H\x1b[?25h");
    EXPECT_EQ(page.present(), "");
    page.put(0, 0, "a", 0x07);
    // The page's cursor has not moved, but writing "a" took the terminal's cursor away, so it is
    // put back. It is already visible and needs no second show.
    EXPECT_EQ(page.present(), "\x1b[Ha\x1b[3;4H");
    page.cursor.visible = false;
    EXPECT_EQ(page.present(), hide);
}

TEST(Presenter, SmallerTerminalClipsAndInvalidateSendsEverythingAgain) {
    Page page(10, 3);
    page.presenter.setTerminalSize(5, 2);
    page.present();
    page.put(0, 0, "abcdefgh", 0x07);
    page.put(0, 2, "z", 0x07);
    page.cursor = {0, 7, true};  // beyond the right edge: not shown
    // Five of the eight letters fit, row 2 lies below the terminal, and a cursor at column 7
    // causes neither a move nor a show.
    EXPECT_EQ(page.present(), "\x1b[Habcde");

    page.presenter.setTerminalSize(10, 3);
    page.presenter.invalidate();
    page.cursor = {1, 1, true};
    // After invalidate even the unchanged letters are sent, behind a fresh clear. ESC [3H leaves
    // out the column, which then means 1; after "z" the cursor is at row 2 column 1, so one step
    // up reaches its place.
    EXPECT_EQ(page.present(), std::string(clear16) + "\x1b[Habcdefgh\x1b[3Hz\x1b[A\x1b[?25h");
}

// ---- The page log -------------------------------------------------------------

using support::readFile;

// The page log's variable is unset again whatever the test left.
struct PageLogDir {
    support::ScratchFolder folder{"page-log"};
    // Initialised from `folder`, so it must stay declared after it.
    const std::string dir = folder.path().string();
    // Runs on an early return from a failed ASSERT too, and before the members are destroyed, so
    // the variable is gone before the folder is.
    ~PageLogDir() { unsetenv(pageLogVariable); }
};

TEST(PresenterPageLog, EachPresentAppendsThePageItWasGiven) {
    PageLogDir scratch;
    const std::string log = scratch.dir + "/pages";
    // The variable is set before the Page is built, so it is in place for both the presenter's
    // construction and its presents.
    setenv(pageLogVariable, log.c_str(), 1);
    Page page(3, 2);
    // The terminal is one column narrower than the page, yet the log must show all three columns
    // and a visible cursor at column 2: it records the page as given, not the clipped picture.
    page.presenter.setTerminalSize(2, 2);
    // clang-format off
    page.put(0, 0, "\xC9\xCD" "a", 0x17);
    page.cursor = {1, 2, true};
    page.present();
    page.put(0, 1, "\x01", 0x4F);
    page.cursor.visible = false;
    page.present();
    // Each row gives a c line with four hex digits per cell, attribute first (17c9 is C9h in
    // 0x17), and a g line with the glyphs in UTF-8. The second page repeats the unchanged row in
    // full. The literals are split before "a" because a hex escape would otherwise swallow that
    // letter as another digit.
    EXPECT_EQ(readFile(log),
              "page 1 size 3 2 terminal 2 2 cursor 1 2 1 utf8 1 colours colours16\n"
              "c 17c917cd1761\ng \xE2\x95\x94\xE2\x95\x90" "a\n"
              "c 072007200720\ng    \n"
              "end\n"
              "page 2 size 3 2 terminal 2 2 cursor 1 2 0 utf8 1 colours colours16\n"
              "c 17c917cd1761\ng \xE2\x95\x94\xE2\x95\x90" "a\n"
              "c 4f0107200720\ng \xE2\x98\xBA  \n"
              "end\n");
    // clang-format on
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must allow reading and writing for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PresenterPageLog, APlantedSymlinkIsNotFollowed) {
    PageLogDir scratch;
    const std::string target = scratch.dir + "/target", link = scratch.dir + "/pages";
    { std::ofstream(target) << "keep"; }
    // The braces on the line above close the stream, so "keep" is in the file before the link is
    // made and the page is presented.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    setenv(pageLogVariable, link.c_str(), 1);
    Page page(2, 1);
    std::string bytes = page.present();
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_EQ(bytes, std::string(clear16) + hide);  // presenting goes on as usual
}

// ---- Read back through a terminal emulator ------------------------------------

// The PC colour of an emulator colour, as the 16-colour model sends it.
int pcColour(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    int index = colour.indexed.idx;
    return (index & 8) | ansiColour(static_cast<uint8_t>(index & 7));
}

// Owns the libvterm instance; `screen` belongs to `vt` and is freed along with it. The constructor
// takes columns first, while libvterm takes rows first.
struct Emulator {
    VTerm* vt;
    VTermScreen* screen;
    Emulator(int columns, int rows) {
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        // libvterm wants the screen reset before its first use; the 1 asks for a hard reset.
        vterm_screen_reset(screen, 1);
    }
    ~Emulator() { vterm_free(vt); }
    void write(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

    // What the cell shows, as a PC cell: blanks of either kind read 20h.
    uint16_t pcCell(int row, int column, bool mono) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
        // A zero character means a cell that was erased or never written, which looks like a
        // space.
        int character = c.chars[0] == 0 ? 0x20 : text::unicodeToCp437(c.chars[0]);
        // A character without a code page 437 counterpart reads as a question mark, so it shows up
        // as a mismatch against the page's glyphs.
        if (character < 0) character = 0x3F;
        int attribute;
        if (mono) {
            attribute = (c.attrs.reverse ? 0x70 : 0x07) | (c.attrs.bold ? 0x08 : 0);
        } else {
            attribute = pcColour(c.fg) | (pcColour(c.bg) << 4);
        }
        if (c.attrs.blink) attribute |= 0x80;
        // In colour only the blink bit is dropped, so even a blank must carry the right
        // foreground; in monochrome the intensity bit goes too. The same masks are applied in
        // shown(), and the two must stay alike.
        if (character == 0x20) attribute &= mono ? 0x77 : 0x7F;
        return static_cast<uint16_t>(attribute << 8 | character);
    }
};

// What a PC cell shows, in the same terms: both blanks as 20h, blink and
// intensity unseen on a blank; in monochrome only normal, intense and
// reverse.
uint16_t shown(uint16_t value, bool mono) {
    uint8_t character = value & 0xFF;
    uint8_t attribute = value >> 8;
    if (character == 0) character = 0x20;
    // Any background bit means reverse, while blink and intensity are kept: 0x17 becomes 0x70 and
    // 0x9E becomes 0xF8.
    if (mono) attribute = static_cast<uint8_t>(((attribute & 0x70) ? 0x70 : 0x07) | (attribute & 0x88));
    if (character == 0x20) attribute &= mono ? 0x77 : 0x7F;
    return static_cast<uint16_t>(attribute << 8 | character);
}

struct EmulatedCase {
    const char* name;
    ColourModel colours;
    bool repeat;
    bool bce;
    uint16_t terminalColumns, terminalRows;  // 0: the page's size
};

class PresenterReadBack : public ::testing::TestWithParam<EmulatedCase> {};

// Random pages of frames, text, blank runs and repeated glyphs, changed a
// little or a lot between presents: after each present the emulator must
// show exactly the page (clipped to the terminal) and put the cursor where
// the page has it.
TEST_P(PresenterReadBack, EmulatorShowsThePageAfterEveryPresent) {
    const EmulatedCase& c = GetParam();
    const uint16_t columns = 30, rows = 8;
    const uint16_t termColumns = c.terminalColumns ? c.terminalColumns : columns;
    const uint16_t termRows = c.terminalRows ? c.terminalRows : rows;
    const bool mono = c.colours == ColourModel::monochrome;
    TerminalFeatures features;
    features.colours = c.colours;
    features.repeat = c.repeat;
    features.backgroundColourErase = c.bce;
    Page page(columns, rows, features);
    page.presenter.setTerminalSize(termColumns, termRows);
    Emulator emulator(termColumns, termRows);

    // The fixed seed makes each run play the same pages. The standard lays down the generator's
    // output, and a plain modulo, unlike the library's distributions, keeps the picks equal across
    // standard libraries.
    std::mt19937 random(12345);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // 0x07 is listed twice to come up twice as often. The entries are single bytes, so sizeof
    // gives their count.
    const uint8_t attributes[] = {0x07, 0x17, 0x1B, 0x4F, 0x70, 0x0F, 0x9E, 0x2C, 0x07};
    const uint8_t glyphs[] = {' ', 0, 'a', 'Z', 0xCD, 0xBA, 0xC9, 0x01, 0xB0, 0xFF, 0xE0, '~'};

    for (int step = 0; step < 300; ++step) {
        // About one step in four makes 60 edits and rewrites much of the page; the others make one
        // to four, which tests small updates and cursor moves.
        int edits = pick(4) == 0 ? 60 : 1 + pick(4);
        for (int e = 0; e < edits; ++e) {
            int row = pick(rows), column = pick(columns);
            // One run in three may be up to a full row long, the rest are one to four cells; the
            // loop below stops at the right edge.
            int length = 1 + pick(pick(3) == 0 ? columns : 4);
            uint8_t attribute = attributes[pick(sizeof attributes)];
            uint8_t glyph = glyphs[pick(sizeof glyphs)];
            // Half of the runs keep one glyph, which gives the presenter stretches to erase or
            // repeat; the others pick a new glyph for each cell.
            bool sameGlyph = pick(2) == 0;
            for (int i = 0; i < length && column + i < columns; ++i) {
                uint8_t g = sameGlyph ? glyph : glyphs[pick(sizeof glyphs)];
                page.cells[static_cast<size_t>(row) * columns + column + i] = cell(g, attribute);
            }
        }
        page.cursor = {static_cast<uint8_t>(pick(rows)), static_cast<uint8_t>(pick(columns)), pick(3) != 0};
        // Happens at steps 96, 193 and 290, so a full redraw is also tested over a screen that
        // already has content.
        if (step % 97 == 96) page.presenter.invalidate();
        std::string bytes = page.present();
        emulator.write(bytes);
        SCOPED_TRACE(::testing::PrintToString(bytes));

        // Both limits are needed: a smaller terminal shows part of the page, and a larger one has
        // cells the page says nothing about.
        for (int row = 0; row < termRows && row < rows; ++row) {
            for (int column = 0; column < termColumns && column < columns; ++column) {
                uint16_t want = shown(page.cells[static_cast<size_t>(row) * columns + column], mono);
                ASSERT_EQ(emulator.pcCell(row, column, mono), want)
                    << c.name << " step " << step << " row " << row << " column " << column;
            }
        }
        // A hidden cursor, or one outside the terminal, has no required place, so its position is
        // not compared.
        if (page.cursor.visible && page.cursor.row < termRows && page.cursor.column < termColumns) {
            VTermPos position;
            vterm_state_get_cursorpos(vterm_obtain_state(emulator.vt), &position);
            ASSERT_EQ(position.row, page.cursor.row) << c.name << " step " << step;
            ASSERT_EQ(position.col, page.cursor.column) << c.name << " step " << step;
        }
    }
}

// After the model come the repeat and background erase flags, then the terminal size. 17 by 5
// clips the 30 by 8 page and 40 by 10 leaves a margin. The features keep utf8 at its default, so
// the repeat rows also show that a terminal listing REP still gets the right picture.
INSTANTIATE_TEST_SUITE_P(
    Terminals, PresenterReadBack,
    ::testing::Values(EmulatedCase{"colours16", ColourModel::colours16, false, true, 0, 0},
                      EmulatedCase{"repeat", ColourModel::colours16, true, true, 0, 0},
                      EmulatedCase{"noBce", ColourModel::colours16, false, false, 0, 0},
                      EmulatedCase{"monochrome", ColourModel::monochrome, true, true, 0, 0},
                      EmulatedCase{"narrower", ColourModel::colours16, true, true, 17, 5},
                      EmulatedCase{"wider", ColourModel::colours16, true, true, 40, 10}),
    support::RowName{});

}  // namespace
}  // namespace pc::terminal
