// q.exe with stand-in editors: small scripts named like the real editors
// that record the arguments they get (and vim's start-up script).
#include "terminal_fixture.h"

#include <csignal>
#include <functional>

namespace macrotest {
namespace {

std::vector<std::string> splitNul(const std::string& bytes) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') {
            parts.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

class QStandinTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        cat = onPath("cat");
        ASSERT_FALSE(cat.empty());
        fs::create_directory(dir / "bin");
        env = tvterm::defaultEnvironment();
        env = tvterm::with(env, "PATH=" + (dir / "bin").string());
        env = tvterm::with(env, "VISUAL");
        env = tvterm::with(env, "EDITOR");
        env = tvterm::with(env, "RECORD=" + (dir / "record").string());
    }

    // A stand-in editor: writes its own path and its arguments, each ended
    // by a zero byte, to $RECORD, copies the file after -S to $RECORD.script,
    // then exits with $STANDIN_STATUS (or kills itself with $STANDIN_SIGNAL).
    void standin(const std::string& name) {
        fs::path p = dir / "bin" / name;
        // clang-format off
        writeExecutable(p, "#!/bin/sh\n"
                            "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$RECORD\"\n"
                            "prev=\n"
                            "for a in \"$@\"; do\n"
                            "  if [ \"$prev\" = -S ]; then " + cat + " \"$a\" > \"$RECORD.script\"; fi\n"
                            "  prev=$a\n"
                            "done\n"
                            "if [ -n \"$STANDIN_SIGNAL\" ]; then kill -s \"$STANDIN_SIGNAL\" $$; fi\n"
                            "exit ${STANDIN_STATUS:-0}\n");
        // clang-format on
    }

    void link(const std::string& name, const std::string& target) {
        fs::create_symlink(target, dir / "bin" / name);
    }

    struct Launch {
        tvterm::DetachedRun run;
        std::string editor;             // the stand-in that ran ("" when none)
        std::vector<std::string> args;  // its arguments
        std::string script;             // vim's start-up script
    };

    Launch launch(const std::string& file, const tvterm::Environment& e) {
        std::error_code ec;
        fs::remove(dir / "record", ec);
        fs::remove(dir / "record.script", ec);
        Launch l;
        l.run = run({Q_EXE, file, "-e$q.mac"}, e);
        if (fs::exists(dir / "record")) {
            std::vector<std::string> parts = splitNul(readFile(dir / "record"));
            if (!parts.empty()) {
                l.editor = fs::path(parts[0]).filename().string();
                l.args.assign(parts.begin() + 1, parts.end());
            }
        }
        l.script = readFile(dir / "record.script");
        return l;
    }
    Launch launch(const std::string& file) { return launch(file, env); }

    std::string cat;
    tvterm::Environment env;
};

using Args = std::vector<std::string>;

TEST_F(QStandinTest, EachFamilyIsOpenedAtTheFirstMatch) {
    writeFile(dir / "notes.txt", "first line\nxx old yy old\n");
    compile(findSource("old", ""));
    struct Case {
        const char* editor;
        Args args;
    };
    const std::vector<Case> cases = {
        {"nano", {"+2,4", "notes.txt"}},
        {"micro", {"+2:4", "notes.txt"}},
        {"kak", {"+2:4", "notes.txt"}},
        {"hx", {"notes.txt:2:4"}},
        {"code", {"--goto", "notes.txt:2:4", "--wait"}},
        {"codium", {"--goto", "notes.txt:2:4", "--wait"}},
        {"gedit", {"notes.txt"}},
        {"nvi", {"notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        standin(c.editor);
        Launch l = launch("notes.txt", tvterm::with(env, std::string("EDITOR=") + c.editor));
        EXPECT_EQ(l.run.status.code, 0) << l.run.err;
        EXPECT_EQ(l.editor, c.editor);
        EXPECT_EQ(l.args, c.args);
    }
}

TEST_F(QStandinTest, NoMatchOpensAtTheTop) {
    writeFile(dir / "notes.txt", "nothing here\n");
    for (const std::string& source : {findSource("absent", ""), findReplaceSource("absent", "x", "")}) {
        compile(source);
        for (auto [editor, args] : std::vector<std::pair<std::string, Args>>{
                 {"nano", {"notes.txt"}}, {"hx", {"notes.txt"}}, {"code", {"notes.txt", "--wait"}}}) {
            SCOPED_TRACE(editor + " " + source);
            standin(editor);
            Launch l = launch("notes.txt", tvterm::with(env, "VISUAL=" + editor));
            EXPECT_EQ(l.editor, editor);
            EXPECT_EQ(l.args, args);
        }
    }
}

TEST_F(QStandinTest, PositionFollowsCaseWordsAndCodePage) {
    struct Case {
        const char* what;
        std::string content, search, options, position;
    };
    const std::vector<Case> cases = {
        {"case kept", "Old bold old\n", "old", "", "+1,6"},
        {"ignore case", "xOLD old\n", "old", "i", "+1,2"},
        {"whole word", "Old bold old\n", "old", "w", "+1,10"},
        {"whole word, ignore case", "bold Old old\n", "old", "wi", "+1,6"},
        {"word edge against a byte from 80h", "\xC3\xA9old old\n", "old", "w", "+1,6"},
        {"text starting with a non-word character", "a-x -x\n", "-x", "w", "+1,5"},
        // CP437 82h is U+00E9: found in its UTF-8 form, columns in characters.
        {"UTF-8 form of a CP437 text", "\xC3\xA9 caf\xC3\xA9\n", "caf\x82", "", "+1,3"},
        {"raw CP437 bytes", "\x82 caf\x82\n", "caf\x82", "", "+1,3"},
        {"second line, a tab to the next stop", "a\n\tb old\n", "old", "", "+2,11"},
    };
    standin("nano");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "f.txt", c.content);
        compile(findSource(c.search, c.options));
        Launch l = launch("f.txt", tvterm::with(env, "EDITOR=nano"));
        EXPECT_EQ(l.args, (Args{c.position, "f.txt"}));
    }
}

// Each editor counts columns its own way; these are the ways the real
// editors were seen to count (nano and emacs: screen columns, tabs to the
// next multiple of 8 and CJK two wide; micro: characters; kakoune: bytes).
// Without a terminal q.exe cannot ask: it says so and runs no editor.
TEST_F(QStandinTest, ConfirmingNeedsATerminal) {
    writeFile(dir / "f.txt", "old\n");
    compile(findReplaceSource("old", "new", ""));
    standin("nano");
    Launch l = launch("f.txt", tvterm::with(env, "EDITOR=nano"));
    EXPECT_EQ(l.run.status.code, 126);
    EXPECT_NE(l.run.err.find("terminal"), std::string::npos) << l.run.err;
    EXPECT_EQ(l.editor, "");
    EXPECT_EQ(readFile(dir / "f.txt"), "old\n");
}

TEST_F(QStandinTest, ColumnsAreCountedAsEachEditorCountsThem) {
    struct Line {
        const char* what;
        std::string text;
        size_t bytes, chars, screen, utf16;  // columns of "old", from 1
    };
    const std::vector<Line> lines = {
        {"tabs", "\t\tx = old;", 7, 7, 21, 7},
        {"e acute", "caf\xC3\xA9 old", 7, 6, 6, 6},
        {"CJK", "\xE4\xB8\xAD\xE6\x96\x87 old", 8, 4, 6, 4},
        {"outside the BMP", "\xF0\x9F\x98\x80 old", 6, 3, 4, 4},
    };
    struct Editor {
        const char* name;
        std::function<Args(const Line&)> args;
    };
    auto n = [](size_t v) { return std::to_string(v); };
    // clang-format off
    const std::vector<Editor> editors = {
        {"nano", [&](const Line& l) { return Args{"+2," + n(l.screen), "f.txt"}; }},
        {"micro", [&](const Line& l) { return Args{"+2:" + n(l.chars), "f.txt"}; }},
        {"kak", [&](const Line& l) { return Args{"+2:" + n(l.bytes), "f.txt"}; }},
        {"hx", [&](const Line& l) { return Args{"f.txt:2:" + n(l.chars)}; }},
        {"code", [&](const Line& l) { return Args{"--goto", "f.txt:2:" + n(l.utf16), "--wait"}; }},
    };
    // clang-format on
    compile(findSource("old", ""));
    for (const Editor& e : editors) {
        standin(e.name);
        for (const Line& l : lines) {
            SCOPED_TRACE(std::string(e.name) + ", " + l.what);
            writeFile(dir / "f.txt", "x\n" + l.text + "\n");
            Launch r = launch("f.txt", tvterm::with(env, std::string("EDITOR=") + e.name));
            EXPECT_EQ(r.args, e.args(l)) << r.run.err;
        }
    }
}

TEST_F(QStandinTest, VimGetsAStartupScriptAndTheNameAfterDashes) {
    standin("vim");
    writeFile(dir / "-rf x.txt", "x a/b\\\n");
    compile(findReplaceSource("a/b\\", "&~\\/", "wi"));
    Launch l = launch("-rf x.txt", tvterm::with(env, "EDITOR=vim"));
    ASSERT_EQ(l.args.size(), 4u) << l.run.err;
    EXPECT_EQ(l.args[0], "-S");
    EXPECT_EQ(l.args[2], "--");
    EXPECT_EQ(l.args[3], "-rf x.txt");
    // Case variants and word edges spelt out, the replacement taken literally.
    EXPECT_NE(l.script.find("\n%smagic/\\V\\C\\%(\\[0-9A-Z_a-z"), std::string::npos) << l.script;
    EXPECT_NE(l.script.find("]\\)\\@4<!\\[Aa]\\/\\[Bb]\\\\\\%(\\[0-9A-Z_a-z"), std::string::npos) << l.script;
    EXPECT_NE(l.script.find("]\\)\\@!/\\&\\~\\\\\\//gce\n"), std::string::npos) << l.script;
    // The script lives only as long as the editor runs.
    EXPECT_FALSE(fs::exists(l.args[1]));

    // Other editors get the name made safe with "./".
    standin("nano");
    compile(findSource("a/b\\", "wi"));
    Launch n = launch("-rf x.txt", tvterm::with(env, "EDITOR=nano"));
    EXPECT_EQ(n.args, (Args{"+1,3", "./-rf x.txt"}));
}

// vim gets the script by an absolute name that cannot read as an option: a
// TMPDIR that is relative, or cannot hold the script, is passed over for /tmp.
TEST_F(QStandinTest, VimScriptFolderIsAbsoluteAndUsable) {
    standin("vim");
    writeFile(dir / "f.txt", "a b\n");
    compile(findSource("a", ""));
    fs::create_directory(dir / "-x");
    fs::create_directory(dir / "tmp");
    const struct {
        std::string tmpdir;
        std::string folder;
    } cases[] = {
        {"-x", "/tmp"},
        {"tmp", "/tmp"},
        {(dir / "missing").string(), "/tmp"},
        {(dir / "tmp").string(), (dir / "tmp").string()},
    };
    for (const auto& c : cases) {
        Launch l = launch("f.txt", tvterm::with(tvterm::with(env, "EDITOR=vim"), "TMPDIR=" + c.tmpdir));
        ASSERT_EQ(l.args.size(), 4u) << c.tmpdir << l.run.err;
        EXPECT_EQ(fs::path(l.args[1]).parent_path().string(), c.folder) << c.tmpdir;
        EXPECT_NE(l.script.find("smagic"), std::string::npos) << c.tmpdir << l.script;
    }
}

TEST_F(QStandinTest, FindScriptSetsTheSearchAndHonoursCase) {
    standin("vim");
    writeFile(dir / "f.txt", "x\n");
    compile(findSource("a b", ""));
    Launch l = launch("f.txt", tvterm::with(env, "EDITOR=vim"));
    EXPECT_NE(l.script.find("\nsilent! %smagic/\\V\\Ca b//gne\n"), std::string::npos) << l.script;
    EXPECT_NE(l.script.find("call search(@/, 'cW')"), std::string::npos) << l.script;
}

// A vim without expressions goes to the first match by line and column, in
// characters as vim counts them once the script has reopened the file: a
// stray byte is one character, and in raw CP437 every byte is. The file is
// always read again as the match needs, whatever vim's settings.
TEST_F(QStandinTest, FindScriptPlacesAVimWithoutExpressionsOnTheMatch) {
    standin("vim");
    const struct {
        const char* what;
        std::string content, search, reopen, place;
    } cases[] = {
        {"UTF-8 file", "top\nx \xC3\xA9 caf\xC3\xA9\n", "caf\x82",
         "silent edit ++enc=utf-8 ++bad=keep ++ff=unix\n", "\n2\nnormal! 04l\n"},
        {"UTF-8 match beside a stray byte", "top\nx \xC3\xA9 \xFF ab \xC3\xA9t\n", "\x82t",
         "silent edit ++enc=utf-8 ++bad=keep ++ff=unix\n", "\n2\nnormal! 09l\n"},
        {"raw CP437 match", "top\nx \xC3\xA9 caf\x82\n", "caf\x82", "silent edit ++enc=cp437 ++ff=unix\n",
         "\n2\nnormal! 05l\n"},
        {"CR LF line ends", "top\r\nx caf\x82\r\n", "caf\x82", "silent edit ++enc=cp437 ++ff=dos\n",
         "\n2\nnormal! 02l\n"},
        {"CR LF line ends but one", "top\r\nx old\n", "old", "silent edit ++enc=utf-8 ++bad=keep ++ff=unix\n",
         "\n2\nnormal! 02l\n"},
        {"no match", "top\n", "absent", "silent edit ++enc=utf-8 ++bad=keep ++ff=unix\n", "\n1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "f.txt", c.content);
        compile(findSource(c.search, ""));
        Launch l = launch("f.txt", tvterm::with(env, "EDITOR=vim"));
        ASSERT_EQ(l.run.status.code, 0) << l.run.err;
        EXPECT_NE(l.script.find("\n" + c.reopen), std::string::npos) << l.script;
        EXPECT_TRUE(l.script.size() >= c.place.size() &&
                    l.script.compare(l.script.size() - c.place.size(), c.place.size(), c.place) == 0)
            << l.script;
    }
}

TEST_F(QStandinTest, EditorChoiceOrder) {
    writeFile(dir / "f.txt", "old\n");
    compile(findSource("old", ""));
    for (const char* name : {"vim", "vi", "nano", "emacs"}) standin(name);

    // VISUAL before EDITOR; words split like a shell, without expansion.
    Launch a = launch("f.txt", tvterm::with(tvterm::with(env, "EDITOR=emacs"),
                                            "VISUAL=nano --nohelp 'two words' \"a\\\"b\" $HOME \\$x"));
    EXPECT_EQ(a.editor, "nano");
    EXPECT_EQ(a.args, (Args{"--nohelp", "two words", "a\"b", "$HOME", "$x", "+1,1", "f.txt"}));

    // A blank VISUAL counts as unset.
    Launch b = launch("f.txt", tvterm::with(tvterm::with(env, "EDITOR=emacs -nw"), "VISUAL=  "));
    EXPECT_EQ(b.editor, "emacs");
    ASSERT_EQ(b.args.size(), 5u);
    EXPECT_EQ(b.args[0], "-nw");
    EXPECT_EQ(b.args[1], "-l");
    EXPECT_EQ(b.args[3], "--file");
    EXPECT_EQ(b.args[4], "f.txt");

    // Neither set: vim before vi before nano...
    Launch c = launch("f.txt");
    EXPECT_EQ(c.editor, "vim");
    fs::remove(dir / "bin" / "vim");
    Launch d = launch("f.txt");
    EXPECT_EQ(d.editor, "vi");
    EXPECT_EQ(d.args.at(0), "-S") << "a vi that is no link is taken for vim";
    fs::remove(dir / "bin" / "vi");
    Launch e = launch("f.txt");
    EXPECT_EQ(e.editor, "nano");
    EXPECT_EQ(e.args, (Args{"+1,1", "f.txt"}));

    // ... and `editor` before all of them, treated as what it links to.
    link("editor", "emacs");
    Launch f = launch("f.txt");
    EXPECT_EQ(f.editor, "editor");
    EXPECT_EQ(f.args.at(0), "-l") << "a link to emacs gets emacs's treatment";
    fs::remove(dir / "bin" / "editor");
    standin("vim.basic");
    link("editor", "vim.basic");
    Launch g = launch("f.txt");
    EXPECT_EQ(g.editor, "editor");
    EXPECT_EQ(g.args.at(0), "-S");

    // A vi that is really another program gets just the file.
    standin("busybox");
    link("vi", "busybox");
    fs::remove(dir / "bin" / "editor");
    fs::remove(dir / "bin" / "nano");
    Launch h = launch("f.txt");
    EXPECT_EQ(h.editor, "vi");
    EXPECT_EQ(h.args, (Args{"-c", "1", "f.txt"})) << "busybox vi is told the line only";
}

TEST_F(QStandinTest, EditorProblemsAreOneLineAndNonzero) {
    writeFile(dir / "f.txt", "old\n");
    compile(findSource("old", ""));
    struct Case {
        const char* what;
        tvterm::Environment env;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no editor at all", env, 127, "no editor found"},
        {"VISUAL names nothing", tvterm::with(env, "VISUAL=nosuch-editor -x"), 127, "VISUAL: nosuch-editor"},
        {"unterminated quote", tvterm::with(env, "EDITOR=nano 'oops"), 2, "EDITOR: unterminated"},
        {"unknown confirmation setting", tvterm::with(env, "TVREPL_CONFIRM=yes"), 2, "TVREPL_CONFIRM=yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch l = launch("f.txt", c.env);
        EXPECT_EQ(l.run.status.code, c.status);
        EXPECT_NE(l.run.err.find(c.says), std::string::npos) << l.run.err;
        EXPECT_EQ(l.run.err.find('\n'), l.run.err.size() - 1) << l.run.err;
        EXPECT_EQ(l.editor, "");
    }
}

// 0 whenever the editor ran, whatever it said (a user's :cq); nonzero when
// it was killed.
TEST_F(QStandinTest, ExitStatusSaysWhetherTheEditorRan) {
    writeFile(dir / "f.txt", "old\n");
    compile(findSource("old", ""));
    standin("nano");
    tvterm::Environment e = tvterm::with(env, "EDITOR=nano");
    for (const char* status : {"0", "1", "3", "130"}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(launch("f.txt", tvterm::with(e, std::string("STANDIN_STATUS=") + status)).run.status.code,
                  0);
    }
    Launch killed = launch("f.txt", tvterm::with(e, "STANDIN_SIGNAL=TERM"));
    EXPECT_TRUE(killed.run.status.exited);
    EXPECT_EQ(killed.run.status.code, 128 + SIGTERM);
    EXPECT_NE(killed.run.err.find("signal"), std::string::npos) << killed.run.err;
}

TEST_F(QStandinTest, MissingOrMalformedMacroRunsNoEditor) {
    writeFile(dir / "f.txt", "old\n");
    standin("nano");
    tvterm::Environment e = tvterm::with(env, "EDITOR=nano");
    struct Case {
        const char* what;
        std::string macro;  // "" : no $q.mac at all
        const char* says;
    };
    const std::vector<Case> cases = {
        {"missing", "", "cannot read"},
        {"not a macro", "@0  MacroBegin Find \"old\" Return \"\" Return", "not a compiled macro"},
        {"later version", std::string("TVQMAC\x02\x02\0\0\0\0\0\0\0\0", 16), "version 2"},
        {"unknown command", std::string("TVQMAC\x01\x07\0\0\0\0\0\0\0\0", 16), "unknown macro command"},
        {"truncated", std::string("TVQMAC\x01\x02\x05\0\0\0ol", 14), "runs past the end"},
        {"trailing data", std::string("TVQMAC\x01\x02\0\0\0\0\0\0\0\0x", 17), "unexpected data"},
        {"zero byte in a text", std::string("TVQMAC\x01\x02\x03\0\0\0o\0d\0\0\0\0", 19), "zero byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(dir / "$q.mac", ec);
        if (!c.macro.empty()) writeFile(dir / "$q.mac", c.macro);
        Launch l = launch("f.txt", e);
        EXPECT_NE(l.run.status.code, 0);
        EXPECT_NE(l.run.err.find(c.says), std::string::npos) << l.run.err;
        EXPECT_EQ(l.run.err.find('\n'), l.run.err.size() - 1) << l.run.err;
        EXPECT_EQ(l.editor, "");
    }
    // A macro that is no regular file, or far too large for one, is not read.
    std::error_code ec;
    fs::remove(dir / "$q.mac", ec);
    ASSERT_EQ(::mkfifo((dir / "$q.mac").c_str(), 0600), 0);
    Launch fifo = launch("f.txt", e);
    EXPECT_EQ(fifo.run.status.code, 2);
    EXPECT_NE(fifo.run.err.find("$q.mac: cannot read the compiled macro: not a regular file\n"),
              std::string::npos)
        << fifo.run.err;
    fs::remove(dir / "$q.mac");
    writeFile(dir / "$q.mac", std::string((4u << 20) + 1, 'x'));
    Launch large = launch("f.txt", e);
    EXPECT_EQ(large.run.status.code, 2);
    EXPECT_NE(large.run.err.find("$q.mac: cannot read the compiled macro: too large for a compiled macro\n"),
              std::string::npos)
        << large.run.err;
    EXPECT_EQ(large.editor, "");
    for (const std::vector<std::string>& argv : {std::vector<std::string>{Q_EXE, "f.txt"},
                                                 {Q_EXE, "f.txt", "-e"},
                                                 {Q_EXE, "-e$q.mac", "f.txt"},
                                                 {Q_EXE, "f.txt", "g.txt", "-e$q.mac"}}) {
        auto r = run(argv, e);
        EXPECT_EQ(r.status.code, 2);
        EXPECT_NE(r.err.find("usage: q.exe"), std::string::npos) << r.err;
    }
}

// No editor is started on a name that is no regular file: it would create
// the file or block on the FIFO.
TEST_F(QStandinTest, NameThatIsNoFileIsRefused) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    standin("nano");
    for (const char* source : {"find", "replace"}) {
        compile(std::string(source) == "find" ? findSource("old", "") : findReplaceSource("old", "new", ""));
        for (const char* name : {"pipe", "folder", "missing.txt"}) {
            SCOPED_TRACE(std::string(source) + " " + name);
            Launch l = launch(name, tvterm::with(env, "EDITOR=nano"));
            EXPECT_TRUE(l.run.status.ended);
            EXPECT_NE(l.run.status.code, 0);
            EXPECT_NE(l.run.err.find(name), std::string::npos) << l.run.err;
            EXPECT_EQ(l.editor, "");
        }
    }
    EXPECT_FALSE(fs::exists(dir / "missing.txt"));
}

// Ctrl+C on the terminal reaches the editor, which it ends; q.exe itself
// stays to report that as the editor's result, as system() would.
TEST_F(QStandinTest, InterruptReachesOnlyTheEditor) {
    writeFile(dir / "f.txt", "old\n");
    compile(findSource("old", ""));
    fs::path p = dir / "bin" / "nano";
    writeExecutable(p, "#!/bin/sh\necho waiting\nread line\nexit 5\n");
    std::string error;
    auto s = tvterm::TermSession::start({Q_EXE, "f.txt", "-e$q.mac"}, tvterm::with(env, "EDITOR=nano"),
                                        {80, 25, dir.string()}, &error);
    ASSERT_TRUE(s) << error;
    // q.exe's occurrence screen first: e opens the editor.
    ASSERT_TRUE(s->waitForText("Go to?", 5000)) << s->dump();
    ASSERT_TRUE(s->send("e"));
    ASSERT_TRUE(s->waitForText("waiting", 5000)) << s->dump();
    ASSERT_TRUE(s->send("\x03"));
    tvterm::ExitStatus st = s->waitExit(5000);
    ASSERT_TRUE(st.ended) << s->dump();
    EXPECT_TRUE(st.exited) << tvterm::describe(st);
    EXPECT_EQ(st.code, 128 + SIGINT);
}

}  // namespace
}  // namespace macrotest
