// q.exe with the real vim on a pseudo-terminal: the confirmed replace and the
// find, with the file checked byte for byte after :wq.
#include "terminal_fixture.h"

#include "text/cp437.h"

namespace macrotest {
namespace {

constexpr int waitMs = 8000;

// Every character a shell, vim's command line or its :s could take for
// syntax, and a few CP437 letters and box pieces.
const std::string hostileText = "a\"'$(x)`id`;|>%\\/&~\x82\xC4";
const std::string hostileReplacement = "R\"'$(y)`w`;|>%\\/&~\x81\xCD";

// Settings a user may well have, each of which would change a naive :s or
// search: the macro must do the same under them.
const std::string unusualVimrc =
    "set nocompatible\n"
    "set cpoptions+=/l gdefault nomagic ignorecase smartcase nowrapscan\n";

// The user's own vim, but none of this machine's settings.
class QVimTest : public TerminalTest {
protected:
    void SetUp() override {
        if (onPath("vim").empty()) GTEST_SKIP() << "vim is not installed";
        TerminalTest::SetUp();
        env = tvterm::with(env, "EDITOR=vim");
    }

    // Ends vim with :wq and expects q.exe to pass on its status 0.
    void writeAndQuit(tvterm::TermSession& s) {
        ASSERT_TRUE(s.send("\x1b:wq\r"));
        expectExitZero(s, waitMs);
    }

    void useVimrc(const std::string& vimrc) {
        std::error_code ec;
        fs::remove(dir / "home" / ".vimrc", ec);
        if (!vimrc.empty()) writeFile(dir / "home" / ".vimrc", vimrc);
    }
};

std::string utf8(const std::string& cp437) { return text::cp437ToUtf8(cp437); }

// Every byte from 80h up, ascending or descending.
std::string highBytes(bool descending) {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(descending ? 0x17F - b : b);
    return s;
}

TEST_F(QVimTest, ConfirmedReplaceChangesExactlyTheAcceptedMatches) {
    const std::string h = utf8(hostileText), r = utf8(hostileReplacement);
    struct Case {
        const char* what;
        std::string content, search, replace, options, answers, expected;
    };
    const std::vector<Case> cases = {
        {"hostile texts, answers y n y n",
         "1 " + h + " one\n2 " + h + " two\n3 " + h + h + "\n4 a\"'$(x)`id`;|>%\\/&~e\n", hostileText,
         hostileReplacement, "", "ynyn",
         "1 " + r + " one\n2 " + h + " two\n3 " + r + h + "\n4 a\"'$(x)`id`;|>%\\/&~e\n"},
        {"whole word, ignore case", "Cat cat concat CAT cats\n", "cat", "dog", "wi", "a",
         "dog dog concat dog cats\n"},
        {"case kept", "Cat cat CAT\n", "cat", "dog", "", "a", "Cat dog CAT\n"},
        {"word starting with a non-word character", "a-x -x\n", "-x", "Y", "w", "a", "a-x Y\n"},
        {"word of a CP437 letter", "\xC3\xA9 caf\xC3\xA9 \xC3\xA9\n", "\x82", "E", "w", "a",
         "E caf\xC3\xA9 E\n"},
        {"replacement specials stay literal", "x.y\n", ".", "\\0&~\\n\\r/", "", "y", "x\\0&~\\n\\r/y\n"},
        {"line feed in the replacement breaks the line", "abc\n", "b", "p\nq", "", "y", "ap\nqc\n"},
        {"text across a line end, carriage return kept", "1a\nb2\n", "a\nb", "x\ry", "", "y", "1x\ry2\n"},
        {"every CP437 byte from 80h", "<" + utf8(highBytes(false)) + ">\n", highBytes(false), highBytes(true),
         "", "y", "<" + utf8(highBytes(true)) + ">\n"},
        {"a lone percent sign", "a\n", "a", "%", "", "y", "%\n"},
        {"no final newline, and none added", "a b\nend", "a", "c", "", "y", "c b\nend"},
        {"control bytes stay literal", "<\x01\x16\x1b>\n", "\x01\x16\x1b", "\x1b\x16\x02", "", "y",
         "<\x1b\x16\x02>\n"},
    };
    for (const std::string& vimrc : {std::string(), unusualVimrc}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + std::string(vimrc.empty() ? "" : " (unusual settings)"));
            useVimrc(vimrc);
            writeFile(dir / "f.txt", c.content);
            compile(findReplaceSource(c.search, c.replace, c.options));
            auto s = start("f.txt");
            ASSERT_TRUE(s);
            ASSERT_TRUE(s->waitForText("replace with", waitMs)) << s->dump();
            // vim reads the answers one per match, in order.
            ASSERT_TRUE(s->send(c.answers));
            EXPECT_TRUE(
                s->waitFor([](const tvterm::TermSession& t) { return !t.contains("replace with"); }, waitMs))
                << s->dump();
            writeAndQuit(*s);
            EXPECT_EQ(readFile(dir / "f.txt"), c.expected);
        }
    }
}

TEST_F(QVimTest, FindPutsTheCursorOnTheMatchAndNFindsTheNext) {
    const std::string h = utf8(hostileText);
    std::string tail = h.substr(1);
    for (const std::string& vimrc : {std::string(), unusualVimrc}) {
        SCOPED_TRACE(vimrc);
        useVimrc(vimrc);
        writeFile(dir / "f.txt", "zero " + h.substr(0, 5) + "\nxx " + h + " yy " + h + "\n" + h + "\n");
        compile(findSource(hostileText, ""));
        auto s = start("f.txt");
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("f.txt", waitMs)) << s->dump();
        // x takes the first character of the match under the cursor.
        ASSERT_TRUE(s->send("xnxnx"));
        writeAndQuit(*s);
        EXPECT_EQ(readFile(dir / "f.txt"),
                  "zero " + h.substr(0, 5) + "\nxx " + tail + " yy " + tail + "\n" + tail + "\n");
    }
}

TEST_F(QVimTest, FindHonoursWordsAndCase) {
    writeFile(dir / "f.txt", "Bold OLD old\n");
    compile(findSource("old", "wi"));
    auto s = start("f.txt");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("f.txt", waitMs)) << s->dump();
    ASSERT_TRUE(s->send("xnx"));
    writeAndQuit(*s);
    EXPECT_EQ(readFile(dir / "f.txt"), "Bold LD ld\n");
}

// The one word rule and the one case rule, through grep.com's list, q.exe's own
// first match and a real vim replace of every occurrence, under settings and a
// file type that would each change vim's idea of a word or of case.
TEST_F(QVimTest, SearchListAndEditorAgreeOnWordsAndCase) {
    struct Case {
        const char* what;
        const char* name;
        std::string content, search, options, expected;  // search in CP437; expected: all replaced by X
    };
    const std::vector<Case> cases = {
        {"curly quotes are edges", "f.txt", "say \u201chello\u201d now\n", "hello", "w",
         "say \u201cX\u201d now\n"},
        {"em dash is an edge", "f.txt", "one\u2014hello\u2014two\n", "hello", "w", "one\u2014X\u2014two\n"},
        {"NBSP is an edge", "f.txt", "a\u00a0hello\u00a0b\n", "hello", "w", "a\u00a0X\u00a0b\n"},
        {"full-width brackets are edges", "f.txt", "\uff08static\uff09\n", "static", "w", "\uff08X\uff09\n"},
        {"hiragana is a word character", "f.txt", "\u3042static\n", "static", "w", "\u3042static\n"},
        {"e acute is a word character", "f.txt", "un caf\u00e9 caf\n", "caf", "w", "un caf\u00e9 X\n"},
        {"a CP437 letter in the text", "f.txt", "un caf\u00e9, caf\u00e9s\n", "caf\x82", "w",
         "un X, caf\u00e9s\n"},
        {"underscore joins", "f.txt", "x_hello hello_x\n", "hello", "w", "x_hello hello_x\n"},
        {"digits join", "f.txt", "hello2 2hello\n", "hello", "w", "hello2 2hello\n"},
        {"MUELLER for mueller", "f.txt", "Herr M\u00dcLLER und M\u00fcller.\n", "m\x81ller", "wi",
         "Herr X und X.\n"},
        {"mueller for MUELLER", "f.txt", "m\u00fcller\n", "M\x9aLLER", "i", "X\n"},
        {"no fold without ignore case", "f.txt", "M\u00dcLLER\n", "m\x81ller", "w", "M\u00dcLLER\n"},
        {"a hyphen is an edge in CSS too", "style.css", "a { color-x: x; }\n", "x", "w",
         "a { color-X: X; }\n"},
        {"raw CP437 e acute, the rest of the bytes kept", "f.txt",
         "un caf\x82 noir \x9a\xe1\xff\x01 caf\x82s\n", "caf\x82", "w",
         "un X noir \x9a\xe1\xff\x01 caf\x82s\n"},
        {"raw CP437 without a final newline gains none", "f.txt", "caf\x82 x\r\nend\x80", "caf\x82", "w",
         "X x\r\nend\x80"},
        {"UTF-8 e acute in a file that is not all UTF-8", "f.txt", "un caf\u00e9 \x82\x90 caf\u00e9s \xff\n",
         "caf\x82", "w", "un X \x82\x90 caf\u00e9s \xff\n"},
    };
    // The CSS file type adds '-' to 'iskeyword'; so does this vimrc, for every file.
    const std::string vimrc = unusualVimrc + "filetype plugin indent on\nsyntax on\nset iskeyword+=-\n";
    useVimrc(vimrc);
    fs::create_directory(dir / "bin");
    writeExecutable(dir / "bin" / "nano", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORD\"\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool changes = c.expected != c.content;
        std::error_code ec;
        fs::remove(dir / "f.txt", ec);
        fs::remove(dir / "style.css", ec);
        writeFile(dir / c.name, c.content);

        // grep.com's list.
        auto listed = run({GREP_COM, "-" + c.options + "l", c.search, c.name}, tvterm::defaultEnvironment());
        ASSERT_TRUE(listed.status.exited && listed.status.code == 0) << listed.err;
        EXPECT_EQ(listed.out, changes ? "File " + std::string(c.name) + ":\r\n" : "");

        // q.exe's first match, as an editor that takes a line and column gets it
        // (to find: to replace, q.exe asks about each occurrence itself).
        compile(findSource(c.search, c.options));
        tvterm::Environment standin = tvterm::with(
            tvterm::with(tvterm::with(tvterm::defaultEnvironment(), "PATH=" + (dir / "bin").string()),
                         "EDITOR=nano"),
            "RECORD=" + (dir / "record").string());
        fs::remove(dir / "record", ec);
        auto q = run({Q_EXE, c.name, "-e$q.mac"}, standin);
        ASSERT_TRUE(q.status.exited && q.status.code == 0) << q.err;
        EXPECT_EQ(readFile(dir / "record").rfind("+", 0) == 0, changes) << readFile(dir / "record");

        // vim, replacing every occurrence it offers.
        compile(findReplaceSource(c.search, "X", c.options));
        auto s = start(c.name);
        ASSERT_TRUE(s);
        if (changes) {
            // A file read again as CP437 takes vim longer on a loaded machine.
            ASSERT_TRUE(s->waitForText("replace with", 3 * waitMs)) << s->dump();
            ASSERT_TRUE(s->send("a"));
            EXPECT_TRUE(
                s->waitFor([](const tvterm::TermSession& t) { return !t.contains("replace with"); }, waitMs))
                << s->dump();
        } else {
            ASSERT_TRUE(s->waitForText(c.name, waitMs)) << s->dump();
            s->pump(200);
            EXPECT_FALSE(s->contains("replace with")) << s->dump();
        }
        writeAndQuit(*s);
        EXPECT_EQ(readFile(dir / c.name), c.expected);
    }
}

TEST_F(QVimTest, NoMatchOpensQuietly) {
    for (const std::string& source : {findReplaceSource("absent", "x", ""), findSource("absent", "w")}) {
        SCOPED_TRACE(source);
        writeFile(dir / "f.txt", "line one\nline two\n");
        compile(source);
        auto s = start("f.txt");
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("f.txt", waitMs)) << s->dump();
        s->pump(200);
        EXPECT_FALSE(s->contains("E486")) << s->dump();
        EXPECT_FALSE(s->contains("Press ENTER")) << s->dump();
        // At the top: an edit lands on the first line.
        ASSERT_TRUE(s->send("x"));
        writeAndQuit(*s);
        EXPECT_EQ(readFile(dir / "f.txt"), "ine one\nline two\n");
    }
}

}  // namespace
}  // namespace macrotest
