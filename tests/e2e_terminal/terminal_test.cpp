// The pattern program on the real terminal backend in an 80x25
// pseudo-terminal, read back through libvterm: glyphs, colours, cursor, key
// codes, and the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "tests/support/term_session.h"
#include "tests/support/table.h"

using namespace tvterm;

namespace {

constexpr int waitMs = 5000;

// The pattern is complete once the state row and the bottom-right cell show.
bool patternShown(const TermSession& t) {
    return t.rowText(23).rfind("INS=", 0) == 0 && t.cell(24, 79).ch == U'#';
}

// A running pattern program and the count of keys it has echoed.
struct Pattern {
    std::unique_ptr<TermSession> s;
    unsigned keys = 0;

    ::testing::AssertionResult start(const Environment& env = defaultEnvironment()) {
        std::string error;
        s = TermSession::start({PATTERN_PROGRAM}, env, {}, &error);
        if (!s) return ::testing::AssertionFailure() << error;
        if (!s->waitFor(patternShown, waitMs))
            return ::testing::AssertionFailure() << "no pattern\n" << s->dump();
        return ::testing::AssertionSuccess();
    }

    // Types the bytes, then waits for the program to echo the next key.
    // Returns the code it echoed, or -1 when none came.
    int press(std::string_view bytes) {
        if (!s->send(bytes)) return -1;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "KEY %04u=", ++keys);
        std::string wanted(prefix);
        if (!s->waitFor(
                [&wanted](const TermSession& t) {
                    return t.rowText(24).rfind(wanted, 0) == 0 &&
                           t.rowText(24).find(';') != std::string::npos;
                },
                waitMs))
            return -1;
        return std::atoi(s->rowText(24).c_str() + wanted.size());
    }
};

std::string hexByte(int b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", b);
    return buf;
}

// ---- the pattern ------------------------------------------------------------

struct ColourSetup {
    const char* name;
    std::vector<std::string> env;
    bool rgb;  // colours come as RGB rather than indexed
};

class PatternColours : public ::testing::TestWithParam<ColourSetup> {};

TEST_P(PatternColours, EveryAttributeReadsBack) {
    Environment env = defaultEnvironment();
    for (const std::string& e : GetParam().env) env = with(env, e);
    Pattern p;
    ASSERT_TRUE(p.start(env));
    TermSession& s = *p.s;
    const char* hex = "0123456789ABCDEF";
    for (int a = 0; a < 256; ++a) {
        Cell c = s.cell(1 + (a >> 4), a & 0x0F);
        EXPECT_EQ(c.ch, static_cast<char32_t>(hex[a & 0x0F])) << "attribute " << hexByte(a);
        EXPECT_EQ(pcAttribute(c), a) << "attribute " << hexByte(a) << "\n" << s.dump();
        if (a == 0x17 && !GetParam().rgb) {
            // Blue stays blue: ANSI blue is 4, PC blue is 1.
            EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c.bg));
            EXPECT_EQ(c.bg.indexed.idx, 4);
        }
        if (GetParam().rgb) {
            EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c.fg) && VTERM_COLOR_IS_RGB(&c.bg)) << hexByte(a);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PatternColours,
                         ::testing::Values(ColourSetup{"colours256", {}, false},
                                           ColourSetup{"truecolour", {"COLORTERM=truecolor"}, true},
                                           ColourSetup{"colours8", {"TERM=xterm"}, false}),
                         support::RowName{});

TEST(Pattern, ScreenAttributesAndNamedColours) {
    Pattern p;
    ASSERT_TRUE(p.start());
    TermSession& s = *p.s;
    struct Named {
        int row, col;
        const char* text;
        int fg, bg;
        bool blink;
    };
    const Named named[] = {
        {0, 19, "NORMAL", 7, 1, false},  // 17h light grey on blue
        {0, 29, "HIGH", 11, 1, false},   // 1Bh light cyan on blue
        {0, 39, "ALERT", 15, 4, false},  // 4Fh white on red
        {10, 14, "E", 14, 1, true},      // 9Eh yellow on blue, blinking
        {24, 79, "#", 15, 4, false},     // the bottom-right cell
    };
    for (const Named& n : named) {
        EXPECT_EQ(s.text(n.row, n.col, static_cast<int>(std::strlen(n.text))), n.text) << s.dump();
        Cell c = s.cell(n.row, n.col);
        EXPECT_EQ(pcColour(c.fg, -1), n.fg) << n.text;
        EXPECT_EQ(pcColour(c.bg, -1), n.bg) << n.text;
        EXPECT_EQ(c.blink, n.blink) << n.text;
    }
    // Writing the last cell did not scroll the page.
    EXPECT_EQ(s.text(1, 0, 16), "0123456789ABCDEF");
    EXPECT_TRUE(s.altScreen());
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.cursorRow(), 12);
    EXPECT_EQ(s.cursorCol(), 40);
}

TEST(Pattern, BoxDrawing) {
    Pattern p;
    ASSERT_TRUE(p.start());
    const char* rows[] = {
        // clang-format off
        "┌────┬────┐  ╔════╦════╗",
        "│    │    │  ║    ║    ║",
        "├────┼────┤  ╠════╬════╣",
        "│    │    │  ║    ║    ║",
        "└────┴────┘  ╚════╩════╝",
        // clang-format on
    };
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(p.s->text(1 + r, 19, 24), rows[r]) << "row " << r + 2 << "\n" << p.s->dump();
    EXPECT_EQ(p.s->cell(1, 19).ch, U'\u250C');
    EXPECT_EQ(p.s->cell(3, 42).ch, U'\u2563');
}

TEST(Pattern, EveryCodePage437Byte) {
    Pattern p;
    ASSERT_TRUE(p.start());
    TermSession& s = *p.s;
    auto at = [&s](int b) { return s.cell(18 + b / 64, b % 64); };
    // Every byte fills exactly its own cell.
    for (int b = 0; b < 256; ++b) {
        Cell c = at(b);
        EXPECT_EQ(c.width, 1) << hexByte(b);
        EXPECT_EQ(pcAttribute(c), 0x07) << hexByte(b);
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(c.ch, static_cast<char32_t>(b)) << hexByte(b);
        }
    }
    const std::pair<int, char32_t> glyphs[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
        {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x0E, U'\u266B'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'},
        {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'},
        {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xDB, U'\u2588'}, {0xE0, U'\u03B1'}, {0xE1, U'\u00DF'},
        {0xE3, U'\u03C0'}, {0xF8, U'\u00B0'}, {0xFB, U'\u221A'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (auto [b, cp] : glyphs)
        EXPECT_EQ(static_cast<uint32_t>(at(b).ch), static_cast<uint32_t>(cp)) << hexByte(b) << "\n"
                                                                              << s.dump();
    // 07h is a glyph here, never a bell.
    EXPECT_EQ(s.bells(), 0);
}

TEST(Pattern, AsciiFallbackWithoutUtf8) {
    Pattern p;
    ASSERT_TRUE(p.start(with(defaultEnvironment(), "LANG=C")));
    TermSession& s = *p.s;
    EXPECT_EQ(s.text(1, 19, 11), "+----+----+") << s.dump();
    EXPECT_EQ(s.text(2, 19, 11), "|    |    |");
    EXPECT_EQ(s.text(3, 19, 11), "+----+----+");
    EXPECT_EQ(s.text(5, 19, 11), "+----+----+");
    for (int col : {32, 37, 42}) EXPECT_EQ(s.cell(1, col).ch, U'+') << col;
    for (int b = 0; b < 256; ++b) {
        Cell c = s.cell(18 + b / 64, b % 64);
        EXPECT_LT(static_cast<uint32_t>(c.ch), 0x80u) << hexByte(b);
        EXPECT_EQ(c.width, 1) << hexByte(b);
    }
}

TEST(Pattern, MonochromeModes) {
    // NO_COLOR, or a terminal with fewer than 8 colours: the mode-7
    // attributes, and no colour anywhere on the screen.
    const std::vector<std::string> setups[] = {{"NO_COLOR=1"}, {"TERM=vt100"}};
    for (const auto& setup : setups) {
        Environment env = defaultEnvironment();
        for (const std::string& e : setup) env = with(env, e);
        Pattern p;
        ASSERT_TRUE(p.start(env)) << setup[0];
        TermSession& s = *p.s;
        EXPECT_EQ(pcAttribute(s.cell(0, 19)), 0x07) << setup[0] << "\n" << s.dump();
        EXPECT_EQ(pcAttribute(s.cell(0, 29)), 0x0F) << setup[0];
        EXPECT_EQ(pcAttribute(s.cell(0, 39)), 0x70) << setup[0];
        int coloured = 0;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                Cell cell = s.cell(r, c);
                if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) ++coloured;
            }
        EXPECT_EQ(coloured, 0) << setup[0] << "\n" << s.dump();
    }
}

// ---- keys -------------------------------------------------------------------

struct KeyCase {
    std::string_view bytes;
    int code;
};

TEST(Keys, TerminalBytesGiveBiosKeyCodes) {
    const KeyCase cases[] = {
        // clang-format off
        // cursor keys, normal and application mode, and the other editing keys
        {"\x1b[A", 328}, {"\x1bOA", 328}, {"\x1b[B", 336}, {"\x1b[D", 331}, {"\x1b[C", 333},
        {"\x1b[H", 327}, {"\x1bOH", 327}, {"\x1b[1~", 327}, {"\x1b[7~", 327},
        {"\x1b[F", 335}, {"\x1bOF", 335}, {"\x1b[4~", 335}, {"\x1b[8~", 335},
        {"\x1b[3~", 339}, {"\x1b[5~", 329}, {"\x1b[6~", 337},
        // Shift+Tab; Alt+digit (scan code 80h: 384, never negative); Alt+letter
        {"\x1b[Z", 271}, {"\x1b" "9", 384}, {"\x1b" "1", 376}, {"\x1b" "a", 286}, {"\x1b" "q", 272},
        // function keys, plain and with Shift, Ctrl, Alt
        {"\x1bOP", 315}, {"\x1b[11~", 315}, {"\x1b[15~", 319}, {"\x1b[21~", 324}, {"\x1b[24~", 390},
        {"\x1b[17;2~", 345}, {"\x1b[1;2P", 340}, {"\x1b[1;5P", 350}, {"\x1b[1;3S", 363},
        // control characters, raw modes off: Ctrl+S, Ctrl+Q, Ctrl+C, Ctrl+Z,
        // Ctrl+\ and Ctrl+V arrive as keys
        {"\r", 13}, {"\t", 9}, {"\x7f", 8}, {"\x08", 8}, {"\x13", 19}, {"\x11", 17}, {"\x03", 3},
        {"\x1a", 26}, {"\x19", 25}, {"\x1c", 28}, {"\x16", 22}, {"\x05", 5},
        // typed characters, UTF-8 back to code page 437
        {"a", 97}, {"Z", 90}, {"\xc3\xa9", 130}, {"\xce\xb1", 224}, {"\xc3\x9f", 225}, {"\xe2\x96\x91", 176},
        // clang-format on
    };
    Pattern p;
    ASSERT_TRUE(p.start());
    for (const KeyCase& k : cases) {
        std::string shown;
        for (unsigned char c : k.bytes) shown += hexByte(c) + " ";
        ASSERT_EQ(p.press(k.bytes), k.code) << "bytes " << shown << "\n" << p.s->dump();
    }
}

TEST(Keys, LoneEscAfterItsTimeout) {
    Pattern p;
    ASSERT_TRUE(p.start());
    EXPECT_EQ(p.press("\x1b"), 27) << p.s->dump();
    // Still Esc when nothing follows for a long while.
    EXPECT_EQ(p.press("\x1b"), 27);
    EXPECT_EQ(p.press("\x1b[A"), 328);
}

TEST(Keys, UnknownSequencesAndUntypableCharactersAreSwallowed) {
    Pattern p;
    ASSERT_TRUE(p.start());
    // Each dropped input leaves no key behind: the next key echoed is the
    // one typed after it.
    const std::string_view dropped[] = {"\x1b[99~", "\x1b[1;5X", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (std::string_view d : dropped) {
        ASSERT_TRUE(p.s->send(d));
        EXPECT_EQ(p.press("b"), 98) << p.s->dump();
    }
}

TEST(Keys, InsertStartsOnAndEveryInsFlipsIt) {
    Pattern p;
    ASSERT_TRUE(p.start());
    EXPECT_EQ(p.s->text(23, 0, 8), "INS=338;") << p.s->dump();
    EXPECT_EQ(p.press("\x1b[2~"), 338);
    EXPECT_EQ(p.s->text(23, 0, 6), "INS=0;") << p.s->dump();
    EXPECT_EQ(p.press("\x1b[2~"), 338);
    EXPECT_EQ(p.s->text(23, 0, 8), "INS=338;") << p.s->dump();
}

TEST(Keys, CursorHideAndRestore) {
    Pattern p;
    ASSERT_TRUE(p.start());
    EXPECT_TRUE(p.s->cursorVisible());
    EXPECT_EQ(p.press("h"), 'h');
    EXPECT_FALSE(p.s->cursorVisible()) << p.s->dump();
    EXPECT_EQ(p.press("h"), 'h');
    EXPECT_EQ(p.press("v"), 'v');
    EXPECT_TRUE(p.s->cursorVisible()) << p.s->dump();
    EXPECT_EQ(p.s->cursorRow(), 12);
    EXPECT_EQ(p.s->cursorCol(), 40);
}

TEST(Speaker, AToneRingsTheBellOnceSilenceNever) {
    Pattern p;
    ASSERT_TRUE(p.start());
    TermSession& s = *p.s;
    ASSERT_EQ(p.press("b"), 'b');
    // The bell goes out with the present before the tone's wait.
    ASSERT_TRUE(s.waitFor([](const TermSession& t) { return t.bells() > 0; }, waitMs)) << s.dump();
    EXPECT_EQ(p.press("s"), 's');
    EXPECT_EQ(p.press("b"), 'b');
    EXPECT_TRUE(s.waitFor([](const TermSession& t) { return t.bells() >= 2; }, waitMs)) << s.dump();
    EXPECT_EQ(p.press("s"), 's');
    EXPECT_EQ(p.press("a"), 'a');
    EXPECT_EQ(s.bells(), 2) << s.dump();
}

TEST(ConsoleOutput, WrittenAtTheCursorLikeATeletype) {
    Pattern p;
    ASSERT_TRUE(p.start());
    TermSession& s = *p.s;
    ASSERT_EQ(p.press("c"), 'c');
    ASSERT_TRUE(s.waitForText("Done", waitMs)) << s.dump();
    EXPECT_EQ(s.text(12, 40, 15), "Searching......") << s.dump();
    EXPECT_EQ(s.text(13, 0, 4), "Done") << "a line end goes to column 1 of the next row\n" << s.dump();
    // The pattern around it is untouched.
    EXPECT_EQ(s.text(12, 0, 16), "0123456789ABCDEF");
    EXPECT_EQ(s.text(13, 4, 12), "456789ABCDEF");
}

// ---- giving the terminal back ---------------------------------------------------

struct Ending {
    const char* name;
    std::string_view key;  // typed, or empty
    int sig;               // sent, or 0
    bool exited;
    int codeOrSignal;
};

class TerminalGivenBack : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalGivenBack, ModesScreenCursorAndPen) {
    const Ending& e = GetParam();
    Pattern p;
    ASSERT_TRUE(p.start());
    TermSession& s = *p.s;
    ASSERT_TRUE(s.altScreen()) << s.dump();
    ASSERT_NE(termiosDifference(s.initialTermios(), s.termiosOfSlave()), "")
        << "the program runs in raw mode";
    if (!e.key.empty()) {
        ASSERT_TRUE(s.send(e.key));
    }
    if (e.sig) s.kill(e.sig);
    ExitStatus st = s.waitExit(waitMs);
    ASSERT_TRUE(st.ended) << s.dump();
    EXPECT_EQ(st.exited, e.exited) << describe(st);
    EXPECT_EQ(st.exited ? st.code : st.signal, e.codeOrSignal) << describe(st);
    EXPECT_EQ(termiosDifference(s.initialTermios(), s.termiosOfSlave()), "");
    EXPECT_FALSE(s.altScreen()) << s.dump();
    EXPECT_TRUE(s.cursorVisible()) << s.dump();
    EXPECT_TRUE(s.penIsDefault()) << s.dump();
    EXPECT_FALSE(s.contains("NORMAL")) << "the normal screen is back\n" << s.dump();
    EXPECT_EQ(s.keyBytes(VTERM_KEY_UP), "\x1b[A") << "cursor keys back in normal mode";
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalGivenBack,
                         ::testing::Values(Ending{"ReturnFromEntry", "q", 0, true, 0},
                                           Ending{"ExitStatusFromAnywhere", "x", 0, true, 3},
                                           Ending{"Sigterm", "", SIGTERM, false, SIGTERM},
                                           Ending{"Sighup", "", SIGHUP, false, SIGHUP},
                                           Ending{"Sigint", "", SIGINT, false, SIGINT},
                                           Ending{"Sigquit", "", SIGQUIT, false, SIGQUIT},
                                           Ending{"Sigsegv", "", SIGSEGV, false, SIGSEGV}),
                         support::RowName{});

TEST(TerminalGivenBack, KeysTypedAheadOfTheEnd) {
    // Typed-ahead keys that the program never reads do not stop it from
    // ending cleanly; the modes still come back.
    Pattern p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.s->send("q\x1b[A\x1b[Bzz"));
    ExitStatus st = p.s->waitExit(waitMs);
    ASSERT_TRUE(st.exited && st.code == 0) << describe(st) << p.s->dump();
    EXPECT_EQ(termiosDifference(p.s->initialTermios(), p.s->termiosOfSlave()), "");
    EXPECT_FALSE(p.s->altScreen());
}

// ---- resizing and running without a terminal --------------------------------------

TEST(Resize, WholePagePresentedAgainClipped) {
    Pattern p;
    ASSERT_TRUE(p.start());
    TermSession& s = *p.s;
    // The window shrinks and the terminal loses what it showed; the program
    // must send its page again, cut to the new size.
    s.resize(60, 20);
    s.emulate("\x1b[0m\x1b[H\x1b[2J");
    ASSERT_FALSE(s.contains("NORMAL"));
    ASSERT_TRUE(s.waitForText("NORMAL", waitMs)) << s.dump();
    EXPECT_EQ(s.text(1, 19, 11), "┌────┬────┐") << s.dump();
    EXPECT_EQ(s.text(1, 0, 16), "0123456789ABCDEF");
    EXPECT_EQ(pcAttribute(s.cell(0, 39)), 0x4F);
    // Keys still work, and their row (25) lies beyond the edge now.
    EXPECT_TRUE(s.send("q"));
    ExitStatus st = s.waitExit(waitMs);
    EXPECT_TRUE(st.exited && st.code == 0) << describe(st);
}

TEST(SmallTerminal, CellsBeyondTheEdgeAreNotShown) {
    std::string error;
    StartOptions small;
    small.cols = 40;
    small.rows = 10;
    auto s = TermSession::start({PATTERN_PROGRAM}, defaultEnvironment(), small, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->waitFor(
        [](const TermSession& t) { return t.rowText(9).rfind("0123456789ABCDEF", 0) == 0; }, waitMs))
        << s->dump();
    // ALERT starts in the last column: only its A shows.
    EXPECT_EQ(s->rowText(0), "                   NORMAL    HIGH      A") << s->dump();
    EXPECT_EQ(s->rowText(1), "0123456789ABCDEF   ┌────┬────┐  ╔════╦══") << s->dump();
    EXPECT_EQ(s->rowText(9), "0123456789ABCDEF                        ") << "no scrolling\n" << s->dump();
    EXPECT_TRUE(s->send("q"));
    ExitStatus st = s->waitExit(waitMs);
    EXPECT_TRUE(st.exited && st.code == 0) << describe(st) << s->dump();
    EXPECT_EQ(termiosDifference(s->initialTermios(), s->termiosOfSlave()), "");
}

TEST(RedirectedStdio, TheScreenStillUsesTheTerminal) {
    // Standard input and output elsewhere: the screen and the keys go
    // through the controlling terminal all the same.
    std::string error;
    auto s = TermSession::start(
        {"/bin/sh", "-c", std::string("exec '") + PATTERN_PROGRAM + "' </dev/null >/dev/null"},
        defaultEnvironment(), {}, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->waitFor(patternShown, waitMs)) << s->dump();
    EXPECT_TRUE(s->send("\x1b[B"));
    EXPECT_TRUE(s->waitForText("KEY 0001=336;", waitMs)) << s->dump();
    EXPECT_TRUE(s->send("q"));
    ExitStatus st = s->waitExit(waitMs);
    EXPECT_TRUE(st.exited && st.code == 0) << describe(st);
    EXPECT_FALSE(s->altScreen());
    EXPECT_EQ(termiosDifference(s->initialTermios(), s->termiosOfSlave()), "");
}

TEST(NoTerminal, OneLineOnStderrAndStatus1) {
    DetachedRun r = runDetached({PATTERN_PROGRAM}, defaultEnvironment(), waitMs);
    ASSERT_TRUE(r.status.ended) << "timed out";
    EXPECT_TRUE(r.status.exited) << describe(r.status);
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "exactly one line: " << r.err;
    EXPECT_NE(r.err.find("pattern_program"), std::string::npos) << r.err;
}

}  // namespace
