// The real vim, neovim and emacs and q.exe's own screen under every locale a
// user may have (none at all, C, POSIX, C.UTF-8, Latin-1, and a vimrc that
// sets vim's encoding itself): the same occurrences offered and the same
// bytes written. Then the files an editor could get wrong: no final
// newline in emacs, and one that holds both the UTF-8 form of the text and
// its raw CP437 bytes.
#include "terminal_fixture.h"
#include "tests/support/table.h"

namespace macrotest {
namespace {

constexpr int waitMs = 15000;

// A Latin-1 locale of our own, so that no system-wide locale need be
// generated: glibc finds it through LOCPATH.
class Latin1Locale {
public:
    Latin1Locale() {
        std::string localedef = onPath("localedef");
        if (localedef.empty()) {
            error_ = "localedef is not installed";
            return;
        }
        auto r =
            tvterm::runDetached({localedef, "-i", "en_US", "-f", "ISO-8859-1", (folder_ / name).string()},
                                tvterm::defaultEnvironment(), 60000, folder_.path().string());
        if (!r.status.exited || r.status.code != 0 || !fs::is_directory(folder_ / name))
            error_ =
                "localedef -i en_US -f ISO-8859-1 failed (the locales package has its sources): " + r.err;
    }
    const std::string& error() const { return error_; }
    std::string path() const { return folder_.path().string(); }
    static constexpr const char* name = "en_US.ISO-8859-1";

private:
    support::ScratchFolder folder_{"latin1-locale"};
    std::string error_;
};

const Latin1Locale& latin1() {
    static const Latin1Locale locale;
    return locale;
}

struct Locale {
    const char* what;
    std::vector<std::string> settings;  // on top of an environment with no locale setting at all
    bool utf8;                          // the terminal's character set
    std::string vimrc;
};

std::vector<Locale> locales() {
    return {
        {"no locale setting", {}, false, ""},
        {"C", {"LANG=C"}, false, ""},
        {"POSIX", {"LC_ALL=POSIX", "LANG=C.UTF-8"}, false, ""},
        {"C.UTF-8", {"LANG=C.UTF-8"}, true, ""},
        {"Latin-1", {std::string("LANG=") + Latin1Locale::name, "LOCPATH=" + latin1().path()}, false, ""},
        // vim only reads .vimrc; each of these would have vim read the
        // file, or the script, in some other way.
        {"C.UTF-8, a vimrc with encoding latin1",
         {"LANG=C.UTF-8"},
         true,
         "set encoding=latin1 fileencodings=latin1 fileformats=dos\n"},
    };
}

// Non-ASCII words in and next to the occurrences, a byte that is not
// UTF-8 outside them, a CJK neighbour and no line end at the very end.
const std::string fixture =
    "Gr\u00fc\u00dfe caf\u00e9 Caf\u00e9 CAF\u00c9 caf\u00e9s\n\xE9t\xE9 \u4e2d caf\u00e9\nend caf\u00e9";
const std::string search = "caf\x82";  // CP437 for "café"
const std::string replace = "th\x82";  // "thé"

struct Options {
    const char* letters;
    size_t occurrences;
    std::string expected;
};

const std::vector<Options> optionCases = {
    {"w", 3,
     "Gr\u00fc\u00dfe th\u00e9 Caf\u00e9 CAF\u00c9 caf\u00e9s\n\xE9t\xE9 \u4e2d th\u00e9\nend th\u00e9"},
    {"i", 6, "Gr\u00fc\u00dfe th\u00e9 th\u00e9 th\u00e9 th\u00e9s\n\xE9t\xE9 \u4e2d th\u00e9\nend th\u00e9"},
};

enum class Asker { Vim, Emacs, QScreen };

struct Editor {
    const char* name;
    std::string setting;  // EDITOR
    std::string program;  // what must be installed
    Asker asker;
};

std::string PrintToString(const Editor& e) { return e.name; }

const std::vector<Editor> editors = {
    {"vim", "vim", "vim", Asker::Vim},
    {"neovim", "nvim", "nvim", Asker::Vim},
    {"emacs", "emacs -nw -Q", "emacs", Asker::Emacs},
    {"q_screen", "nano", "", Asker::QScreen},
};

class QLocaleTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        useOwnBin();
        writeExecutable(dir / "bin" / "nano", "#!/bin/sh\nexit 0\n");
        for (const char* unset : {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE", "LOCPATH"})
            env = tvterm::with(env, unset);
    }

    tvterm::Environment environmentFor(const Editor& e, const Locale& l) {
        tvterm::Environment en = tvterm::with(env, "EDITOR=" + e.setting);
        if (e.asker == Asker::QScreen) en = tvterm::with(en, "TVREPL_CONFIRM=q");
        for (const std::string& s : l.settings) en = tvterm::with(en, s);
        std::error_code ec;
        fs::remove(dir / "home" / ".vimrc", ec);
        if (!l.vimrc.empty()) writeFile(dir / "home" / ".vimrc", l.vimrc);
        return en;
    }

    // Accepts every occurrence offered, one key each where the asker says
    // which occurrence it is, and saves: `count` questions expected.
    void acceptEach(tvterm::TermSession& s, Asker asker, size_t count) {
        switch (asker) {
        case Asker::Vim:
            for (size_t i = 0; i < count; ++i) {
                ASSERT_TRUE(s.waitForText("replace with", waitMs)) << "question " << i + 1 << s.dump();
                ASSERT_TRUE(s.sendAfter(100, "y"));
            }
            // No question more than there are occurrences.
            ASSERT_TRUE(
                s.waitFor([](const tvterm::TermSession& t) { return !t.contains("replace with"); }, waitMs))
                << s.dump();
            ASSERT_TRUE(s.send("\x1b:wq\r"));
            break;
        case Asker::Emacs:
            ASSERT_TRUE(s.waitForText("Query replacing", waitMs)) << s.dump();
            for (size_t i = 0; i < count; ++i) ASSERT_TRUE(s.sendAfter(300, "y"));
            s.pump(300);
            EXPECT_FALSE(s.contains("Query replacing")) << "no question more" << s.dump();
            for (const char* keys : {"\x18\x13", "\x18\x03"}) ASSERT_TRUE(s.sendAfter(300, keys));
            break;
        case Asker::QScreen:
            for (size_t i = 0; i < count; ++i) {
                std::string question = "occurrence " + std::to_string(i + 1) + " of " + std::to_string(count);
                ASSERT_TRUE(s.waitFor(
                    [&](const tvterm::TermSession& t) {
                        return t.contains(question) && t.contains("Replace?");
                    },
                    waitMs))
                    << s.dump();
                ASSERT_TRUE(s.send("y"));
            }
            break;
        }
        expectExitZero(s, waitMs);
        EXPECT_EQ(tvterm::notGivenBack(s), "") << s.dump();
    }
};

class QLocaleEditorTest : public QLocaleTest, public ::testing::WithParamInterface<Editor> {
protected:
    void SetUp() override {
        QLocaleTest::SetUp();
        if (!GetParam().program.empty() && onPath(GetParam().program).empty())
            GTEST_SKIP() << GetParam().program << " is not installed (scripts/install-deps installs it)";
    }
};

TEST_P(QLocaleEditorTest, EveryLocaleOffersTheSameOccurrencesAndWritesTheSameBytes) {
    const Editor& e = GetParam();
    for (const Locale& l : locales()) {
        if (!l.vimrc.empty() && e.program != "vim") continue;
        if (std::string(l.what) == "Latin-1" && !latin1().error().empty()) {
            ADD_FAILURE() << latin1().error();
            continue;
        }
        for (const Options& o : optionCases) {
            SCOPED_TRACE(std::string(l.what) + ", options " + o.letters);
            writeFile(dir / "f.txt", fixture);
            compile(findReplaceSource(search, replace, o.letters));
            auto s = start("f.txt", environmentFor(e, l));
            ASSERT_TRUE(s);
            acceptEach(*s, e.asker, o.occurrences);
            EXPECT_EQ(readFile(dir / "f.txt"), o.expected);
        }
    }
}

// A BOM, CR LF line ends and no line end at the very end: every byte not
// replaced stays, in a UTF-8 locale and in none.
TEST_P(QLocaleEditorTest, EveryOtherByteStays) {
    const std::string content =
        "\xEF\xBB\xBF"
        "caf\u00e9 x\r\n\tcaf\u00e9\r\nend";
    const std::string expected =
        "\xEF\xBB\xBF"
        "th\u00e9 x\r\n\tth\u00e9\r\nend";
    for (const Locale& l : locales()) {
        const std::string what = l.what;
        if (what != "no locale setting" && what != "C.UTF-8") continue;
        SCOPED_TRACE(l.what);
        writeFile(dir / "f.txt", content);
        compile(findReplaceSource(search, replace, "w"));
        auto s = start("f.txt", environmentFor(GetParam(), l));
        ASSERT_TRUE(s);
        acceptEach(*s, GetParam().asker, 2);
        EXPECT_EQ(readFile(dir / "f.txt"), expected);
    }
}

// tvseek's find: each editor's own next key reaches the second whole-word
// occurrence in every locale (q.exe's screen: its own next key).
TEST_P(QLocaleEditorTest, EveryLocaleFindsTheSameOccurrences) {
    const Editor& e = GetParam();
    // What the keys below leave in the file: the first two occurrences
    // marked where the cursor was.
    std::vector<std::string> keys;
    std::string expected;
    switch (e.asker) {
    case Asker::Vim:
        keys = {"x", "n", "x", "\x1b:wq\r"};
        expected =
            "Gr\u00fc\u00dfe af\u00e9 Caf\u00e9 CAF\u00c9 caf\u00e9s\n\xE9t\xE9 \u4e2d af\u00e9\nend "
            "caf\u00e9";
        break;
    case Asker::Emacs:
        // The search is still on: C-s the next, Enter ends it at its end.
        keys = {"\x13", "\r", "Z", "\x18\x13", "\x18\x03"};
        expected =
            "Gr\u00fc\u00dfe caf\u00e9 Caf\u00e9 CAF\u00c9 caf\u00e9s\n\xE9t\xE9 \u4e2d caf\u00e9Z\nend "
            "caf\u00e9";
        break;
    case Asker::QScreen: break;
    }
    for (const Locale& l : locales()) {
        if (!l.vimrc.empty() && e.program != "vim") continue;
        if (std::string(l.what) == "Latin-1" && !latin1().error().empty()) {
            ADD_FAILURE() << latin1().error();
            continue;
        }
        SCOPED_TRACE(l.what);
        writeFile(dir / "f.txt", fixture);
        compile(findSource(search, "w"));
        auto s = start("f.txt", environmentFor(e, l));
        ASSERT_TRUE(s);
        if (e.asker == Asker::QScreen) {
            for (const char* header :
                 {"Line 1, occurrence 1 of 3", "Line 2, occurrence 2 of 3", "Line 3, occurrence 3 of 3"}) {
                ASSERT_TRUE(s->waitForText(header, waitMs)) << s->dump();
                ASSERT_TRUE(s->send("n"));
            }
            ASSERT_TRUE(s->send("q"));
            expectExitZero(*s, waitMs);
            EXPECT_EQ(readFile(dir / "f.txt"), fixture);
            continue;
        }
        ASSERT_TRUE(s->waitForText("end", waitMs)) << s->dump();
        s->pump(700);  // the editor may still be setting up after its first paint
        for (const std::string& k : keys) ASSERT_TRUE(s->sendAfter(300, k));
        expectExitZero(*s, waitMs);
        EXPECT_EQ(readFile(dir / "f.txt"), expected) << s->dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, QLocaleEditorTest, ::testing::ValuesIn(editors),
                         support::RowName{});

// q.exe's screen shows UTF-8 only where the locale's character set is
// UTF-8; elsewhere ASCII, '?' for each character past it.
TEST_F(QLocaleTest, TheScreenShowsWhatTheTerminalCanShow) {
    const Editor q = editors.back();
    for (const Locale& l : locales()) {
        if (!l.vimrc.empty()) continue;
        if (std::string(l.what) == "Latin-1" && !latin1().error().empty()) {
            ADD_FAILURE() << latin1().error();
            continue;
        }
        SCOPED_TRACE(l.what);
        writeFile(dir / "f.txt", fixture);
        compile(findReplaceSource(search, replace, "w"));
        auto s = start("f.txt", environmentFor(q, l));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
        const std::string shown = l.utf8 ? "Gr\u00fc\u00dfe caf\u00e9 Caf\u00e9" : "Gr??e caf? Caf?";
        EXPECT_TRUE(s->contains(shown)) << s->dump();
        bool onlyAscii = true;
        for (unsigned char c : s->rawOutput()) onlyAscii = onlyAscii && c < 0x80;
        EXPECT_EQ(onlyAscii, !l.utf8) << s->dump();
        ASSERT_TRUE(s->send("\x03"));
        expectExitZero(*s, waitMs);
        EXPECT_EQ(readFile(dir / "f.txt"), fixture);
    }
}

// emacs saves what it replaced and nothing more: text and C modes both want
// a final newline and get none.
TEST_F(QLocaleTest, EmacsAddsNoFinalNewline) {
    if (onPath("emacs").empty()) GTEST_SKIP() << "emacs is not installed (scripts/install-deps installs it)";
    for (const char* name : {"f.txt", "f.c"}) {
        SCOPED_TRACE(name);
        writeFile(dir / name, "x foo");
        compile(findReplaceSource("foo", "BAR", ""));
        auto s = start(name, tvterm::with(env, "EDITOR=emacs -nw -Q"));
        ASSERT_TRUE(s);
        acceptEach(*s, Asker::Emacs, 1);
        EXPECT_EQ(readFile(dir / name), "x BAR");
    }
}

// "ü" as UTF-8 in a word and as the raw CP437 byte 81h: grep.com, emacs,
// vim (through q.exe's screen, which says why) and q.exe's screen all
// take both.
TEST_F(QLocaleTest, AFileWithBothFormsGetsBothEverywhere) {
    const std::string mixed = "M\xC3\xBCller \x81\n";
    const std::string expected = "M\xC3\x9Cller \x9A\n";  // CP437 9Ah is "Ü"
    writeFile(dir / "f.txt", mixed);
    auto listed = run({GREP_COM, "-l", "\x81", "f.txt"}, tvterm::defaultEnvironment());
    EXPECT_EQ(listed.out, "File f.txt:\r\n");
    const std::string note = "UTF-8 and raw CP437 occurrences here";
    for (const Editor& e : editors) {
        if (!e.program.empty() && onPath(e.program).empty()) continue;
        SCOPED_TRACE(e.name);
        writeFile(dir / "f.txt", mixed);
        compile(findReplaceSource("\x81", "\x9A", ""));
        tvterm::Environment en = tvterm::with(tvterm::with(env, "EDITOR=" + e.setting), "LANG=C.UTF-8");
        if (e.asker == Asker::QScreen) en = tvterm::with(en, "TVREPL_CONFIRM=q");
        auto s = start("f.txt", en);
        ASSERT_TRUE(s);
        Asker asker = e.asker == Asker::Vim ? Asker::QScreen : e.asker;
        if (e.asker == Asker::Vim) {
            ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
            EXPECT_TRUE(s->contains(note)) << s->dump();
        }
        acceptEach(*s, asker, 2);
        EXPECT_EQ(readFile(dir / "f.txt"), expected);
    }
    // A find in vim and emacs, whose searches would reach one kind: the
    // same screen, both occurrences one key apart.
    compile(findSource("\x81", ""));
    for (const Editor& e : editors) {
        if (e.asker == Asker::QScreen || onPath(e.program).empty()) continue;
        SCOPED_TRACE(std::string(e.name) + ", find");
        writeFile(dir / "f.txt", mixed);
        auto s = start("f.txt", tvterm::with(tvterm::with(env, "EDITOR=" + e.setting), "LANG=C.UTF-8"));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("occurrence 1 of 2", waitMs)) << s->dump();
        EXPECT_TRUE(s->contains(note)) << s->dump();
        ASSERT_TRUE(s->send("n"));
        ASSERT_TRUE(s->waitForText("occurrence 2 of 2", waitMs)) << s->dump();
        ASSERT_TRUE(s->send("q"));
        expectExitZero(*s, waitMs);
    }
}

// Whole words where vim would judge an edge otherwise than the search: a
// byte that is not UTF-8 beside a UTF-8 occurrence (C0h is a box piece in
// CP437, a letter in Latin-1), a UTF-8 letter beside a raw CP437 one (vim
// reads that file as CP437). q.exe's screen, with the search's occurrences.
TEST_F(QLocaleTest, WordEdgesVimWouldJudgeOtherwiseGoToTheScreen) {
    const struct {
        const char* what;
        std::string content;
        size_t occurrences;
        std::string expected;
    } cases[] = {
        {"stray byte beside a UTF-8 occurrence", "caf\xC3\xA9\xC0 x caf\xC3\xA9\n", 2,
         "th\xC3\xA9\xC0 x th\xC3\xA9\n"},
        {"UTF-8 letter beside a raw CP437 one", "caf\x82\xC3\xA9 caf\x82\n", 1, "caf\x82\xC3\xA9 th\x82\n"},
    };
    compile(findReplaceSource(search, replace, "w"));
    for (const Editor& e : editors) {
        if (e.asker != Asker::Vim || onPath(e.program).empty()) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", " + c.what);
            writeFile(dir / "f.txt", c.content);
            auto s = start("f.txt", tvterm::with(tvterm::with(env, "EDITOR=" + e.setting), "LANG=C.UTF-8"));
            ASSERT_TRUE(s);
            ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
            EXPECT_TRUE(s->contains("vim would see a word edge here otherwise")) << s->dump();
            acceptEach(*s, Asker::QScreen, c.occurrences);
            EXPECT_EQ(readFile(dir / "f.txt"), c.expected);
        }
    }
}

}  // namespace
}  // namespace macrotest
