// The harness itself, driven by the shell: colour read-back, query answers,
// screen modes, termios, exit paths and runs without a terminal. The
// end-to-end tests stand on these.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "tests/support/term_session.h"

using namespace tvterm;

namespace {

// Runs the script with sh -c on a new pseudo-terminal. A failed start is recorded here but the
// null pointer is still returned, so callers must assert on the result before using it.
std::unique_ptr<TermSession> shell(const std::string& script, const Environment& env = defaultEnvironment()) {
    std::string error;
    auto s = TermSession::start({"/bin/sh", "-c", script}, env, {}, &error);
    EXPECT_TRUE(s) << error;
    return s;
}

struct ColourCase {
    const char* sgr;
    int attribute;
};

TEST(Harness, ReadsColoursBackAsPcAttributes) {
    // Each case paints an X after its SGR; the attribute read back must be
    // the PC byte that SGR stands for.
    const ColourCase cases[] = {
        {"0", 0x07},                               // terminal defaults
        {"0;44;37", 0x17},                         // light grey on blue (blue is ANSI 4, PC 1)
        {"0;44;96", 0x1B},                         // light cyan on blue
        {"0;41;97", 0x4F},                         // white on red (red is ANSI 1, PC 4)
        {"0;43;30", 0x60},                         // black on brown
        {"0;1", 0x0F},                             // intensity as bold
        {"0;7", 0x70},                             // reverse video
        {"0;5;42;31", 0xA4},                       // blink, red on green
        {"0;38;2;85;255;255;48;2;0;0;170", 0x1B},  // the PC palette as RGB
    };
    std::string script = "printf '";
    // The doubled backslash leaves \033 for the shell's printf to turn into ESC. Each SGR is
    // followed by one X, so case i lands in row 0, column i.
    for (const ColourCase& c : cases) script += std::string("\\033[") + c.sgr + "mX";
    // The final read keeps the child alive, and its screen in place, until the test sends a key.
    script += "\\033[0m\\n'; read x";
    auto s = shell(script);
    ASSERT_TRUE(s);
    // Waiting for the whole run of X's ensures that the last case has been drawn before a cell is
    // read.
    ASSERT_TRUE(s->waitForText(std::string(std::size(cases), 'X'), 5000)) << s->dump();
    for (size_t i = 0; i < std::size(cases); ++i) {
        Cell c = s->cell(0, static_cast<int>(i));
        EXPECT_EQ(c.ch, U'X');
        // The byte is blink in bit 7, background in bits 4 to 6 and foreground in the low four
        // bits. For "0;5;42;31" that is 80h + (2 << 4) + 4 = A4h, since ANSI red 1 is PC 4.
        EXPECT_EQ(pcAttribute(c), cases[i].attribute) << "SGR " << cases[i].sgr;
    }
    // A 256-colour index has no PC equivalent.
    VTermColor odd;
    vterm_color_indexed(&odd, 100);
    EXPECT_EQ(pcColour(odd, 7), -1);
    // An RGB value that matches no entry of the PC palette gives -1 too; it is not rounded to the
    // nearest colour.
    vterm_color_rgb(&odd, 1, 2, 3);
    EXPECT_EQ(pcColour(odd, 7), -1);
    // The terminal turns the carriage return into the newline that ends the shell's read.
    s->send("\r");
    EXPECT_TRUE(s->waitExit(5000).exited);
}

// The script cuts E2 98 BA (U+263A) after its first byte and F0 9F 98 80 (U+1F600) after its
// second. The sleeps let the first part of each arrive in a read of its own, so the incomplete
// bytes have to be kept until the rest comes.
TEST(Harness, CharactersSplitAcrossWritesComeOutWhole) {
    // The emulator gets each character whole, wherever the reads cut the
    // output.
    auto s = shell(
        "printf 'a\\342'; sleep 0.3; printf '\\230\\272b\\360\\237'; sleep 0.3; printf '\\230\\200c.'; read "
        "x");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("c.", 5000)) << s->dump();
    EXPECT_EQ(s->text(0, 0, 3), "a\u263Ab") << s->dump();
    // The three characters before it are one column wide each, so the emoji starts in column 3.
    EXPECT_EQ(s->cell(0, 3).ch, U'\U0001F600');
    s->send("\r");
    EXPECT_TRUE(s->waitExit(5000).exited);
}

// Turning off canonical mode and echo lets dd read the answer without a newline and keeps it off
// the screen. The answer is the six bytes ESC [ 3 ; 5 R, with a 1-based row and column, and ${r#?}
// strips the ESC so that the rest can be printed as plain text.
TEST(Harness, AnswersCursorPositionQueries) {
    // A program that asks where the cursor is gets its answer and goes on.
    auto s = shell(
        "stty -icanon -echo min 1; printf '\\033[3;5H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); "
        "printf '\\033[10;1Hgot:%s.' \"${r#?}\"");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("got:[3;5R.", 5000)) << s->dump();
    auto st = s->waitExit(5000);
    EXPECT_TRUE(st.exited && st.code == 0) << describe(st);
}

TEST(Harness, TracksAlternateScreenCursorAndTitle) {
    // Three stages, each held by a read until the test has looked at it: the normal screen, the
    // alternate screen with a title and no cursor, and the normal screen again.
    auto s = shell(
        "printf 'before'; read x; printf '\\033[?1049h\\033[?25l\\033]0;hello\\007\\033[5;7Hon alt'; read x; "
        "printf '\\033[?1049l\\033[?25h'; read x");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("before", 5000)) << s->dump();
    EXPECT_FALSE(s->altScreen());
    EXPECT_TRUE(s->cursorVisible());
    s->send("\r");
    ASSERT_TRUE(s->waitForText("on alt", 5000)) << s->dump();
    EXPECT_TRUE(s->altScreen());
    EXPECT_FALSE(s->cursorVisible());
    EXPECT_EQ(s->title(), "hello");
    EXPECT_EQ(s->cursorRow(), 4);
    // The text starts at row 5, column 7 in the 1-based escape sequence, which is (4, 6) here. Its
    // six characters move the cursor on to column 12.
    EXPECT_EQ(s->cursorCol(), 12);
    EXPECT_EQ(s->find("on alt"), std::make_pair(4, 6));
    s->send("\r");
    // Going back prints no new text to wait for, so the wait is on the screen state itself.
    ASSERT_TRUE(s->waitFor([](const TermSession& t) { return !t.altScreen(); }, 5000)) << s->dump();
    EXPECT_TRUE(s->cursorVisible());
    EXPECT_TRUE(s->contains("before")) << "the normal screen comes back as it was\n" << s->dump();
    EXPECT_FALSE(s->contains("on alt"));
    s->send("\r");
    EXPECT_TRUE(s->waitExit(5000).exited);
}

TEST(Harness, SeesTheChildsTerminalModes) {
    auto s = shell("printf 'ready'; read x; stty -icanon -echo -ixon; printf 'raw'; read x");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("ready", 5000)) << s->dump();
    termios before = s->termiosOfSlave();
    EXPECT_TRUE(before.c_lflag & ICANON);
    // Two readings with no change between them must compare as equal, or the differences found
    // below would prove nothing.
    EXPECT_EQ(termiosDifference(before, s->termiosOfSlave()), "");
    s->send("\r");
    ASSERT_TRUE(s->waitForText("raw", 5000)) << s->dump();
    std::string diff = termiosDifference(before, s->termiosOfSlave());
    EXPECT_NE(diff.find("ICANON was on, now off"), std::string::npos) << diff;
    EXPECT_NE(diff.find("ECHO was on, now off"), std::string::npos) << diff;
    EXPECT_NE(diff.find("IXON was on, now off"), std::string::npos) << diff;
    // stty was not asked to change ISIG, so the difference must not list it.
    EXPECT_EQ(diff.find("ISIG"), std::string::npos) << diff;
    s->send("x\n");
    EXPECT_TRUE(s->waitExit(5000).exited);
}

TEST(Harness, EncodesKeysForTheCurrentCursorKeyMode) {
    // With application cursor keys on, Up is SS3 A, as xterm would send it.
    auto s = shell(
        "stty raw -echo; printf '\\033[?1h'; k=$(dd bs=1 count=3 2>/dev/null | od -An -c); "
        "printf '\\033[?1l\\033[2;1Hkey:%s.' \"$k\"");
    ASSERT_TRUE(s);
    // The mode switch shows nothing on the screen, so the raw output is searched for it. A key
    // sent before the emulator has seen the switch would be encoded for normal mode, as ESC [ A.
    ASSERT_TRUE(s->waitFor(
        [](const TermSession& t) { return t.rawOutput().find("\x1b[?1h") != std::string::npos; }, 5000));
    ASSERT_TRUE(s->sendKey(VTERM_KEY_UP));
    ASSERT_TRUE(s->waitForText("key:", 5000)) << s->dump();
    // This is how od -c prints the three bytes: ESC in octal, then O and A.
    EXPECT_TRUE(s->contains("033   O   A")) << s->dump();
    EXPECT_TRUE(s->waitExit(5000).ended);
}

struct EndCase {
    const char* script;
    int signalToSend;
    bool exited;
    // The exit code when exited is true, otherwise the number of the signal that ended the child.
    int codeOrSignal;
};

TEST(Harness, ReportsHowTheChildEnded) {
    const EndCase cases[] = {
        {"exit 3", 0, true, 3},
        {"printf go; sleep 30", SIGTERM, false, SIGTERM},
        {"trap '' TERM; printf go; sleep 30", SIGKILL, false, SIGKILL},
    };
    for (const EndCase& c : cases) {
        auto s = shell(c.script);
        ASSERT_TRUE(s);
        if (c.signalToSend) {
            // The text shows that the shell is running and, in the SIGKILL case, that its trap for
            // TERM is already set. A signal sent earlier could arrive before the trap.
            ASSERT_TRUE(s->waitForText("go", 5000)) << s->dump();
            s->kill(c.signalToSend);
        }
        ExitStatus st = s->waitExit(5000);
        ASSERT_TRUE(st.ended) << c.script;
        EXPECT_EQ(st.exited, c.exited) << c.script << ": " << describe(st);
        EXPECT_EQ(c.exited ? st.code : st.signal, c.codeOrSignal) << c.script << ": " << describe(st);
    }
}

TEST(Harness, WaitsAreBounded) {
    auto s = shell("sleep 30");
    ASSERT_TRUE(s);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(s->waitExit(200).ended);
    EXPECT_FALSE(s->waitForText("never", 200));
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(3));
    // The two waits run one after the other, so together they take at least 2 * 200 ms. The upper
    // bound, far below the child's 30 s sleep, shows that neither waited for it to end.
    EXPECT_GE(took, std::chrono::milliseconds(400));
}

TEST(Harness, StartFailsCleanly) {
    std::string error;
    // A failed start gives a null pointer and puts the reason in error. This case names a path
    // directly; the next one gives a bare name that has to be looked up in PATH.
    EXPECT_FALSE(TermSession::start({"/nonexistent/program"}, defaultEnvironment(), {}, &error));
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;
    EXPECT_FALSE(TermSession::start({"no-such-program-here"}, with(defaultEnvironment(), "PATH=/nonexistent"),
                                    {}, &error));
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
}

TEST(Harness, EnvironmentIsExactlyWhatWasGiven) {
    // "NAME=value" adds a variable or replaces its value, as with TERM here; a name alone, as with
    // LANG below, removes it.
    Environment env = with(with(defaultEnvironment(), "NO_COLOR=1"), "TERM=vt100");
    env = with(env, "LANG");
    auto s = shell(
        "printf '[%s|%s|%s|%s]' \"$TERM\" \"$NO_COLOR\" \"${LANG-unset}\" \"${HOME-nohome}\"; read x", env);
    // ${LANG-unset}, without a colon, prints its fallback only if the variable does not exist, so
    // an empty LANG would not pass as removed. The nohome fallback shows that HOME does not reach
    // the child from the test's own environment.
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->waitForText("[vt100|1|unset|nohome]", 5000)) << s->dump();
    s->send("\r");
    EXPECT_TRUE(s->waitExit(5000).ended);
}

TEST(Harness, DetachedRunHasNoTerminal) {
    // Opening /dev/tty fails without a controlling terminal. The parentheses keep that failed exec
    // from ending the main shell, and the redirection hides its error message, so that only "oops"
    // is left on standard error.
    DetachedRun r = runDetached({"/bin/sh", "-c",
                                 "test -t 0 || echo stdin-not-tty; test -t 1 || echo stdout-not-tty; "
                                 "(exec 3</dev/tty) 2>/dev/null || echo no-ctty; echo oops >&2; exit 4"},
                                defaultEnvironment(), 5000);
    // ended is checked first because the other status fields say nothing about a child that has
    // not finished.
    ASSERT_TRUE(r.status.ended);
    EXPECT_TRUE(r.status.exited);
    EXPECT_EQ(r.status.code, 4);
    EXPECT_EQ(r.out, "stdin-not-tty\nstdout-not-tty\nno-ctty\n");
    EXPECT_EQ(r.err, "oops\n");
}

}  // namespace
