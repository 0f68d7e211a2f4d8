// The editor scripts as the editors themselves read them: every form q.exe
// can give vim loads in `vim -es` without an error, and every form it gives
// emacs byte-compiles with no warning. And the template filler they come from.
#include <stdexcept>

#include "text/chars.h"
#include "text/cp437.h"

#include "emacs_script.h"
#include "script_template.h"
#include "terminal_fixture.h"
#include "vim_script.h"

namespace {

using namespace macrotest;
using tvmacro::Command;
using tvmacro::Macro;

// What a script must survive: quotes of both kinds and every character the
// pattern or the replacement escapes, CP437 bytes, both commands, all options.
const std::vector<Macro> macros = {
    {Command::FindReplace, "colour", "color", ""},
    {Command::FindReplace, "it's a/b\\c", "x&y~z%'\"\nw", "wi"},
    {Command::FindReplace, "\x81\xe1r \"q\"", "\x9a", "W"},
    {Command::Find, "colour", "", ""},
    {Command::Find, "it's \x84 \"q\"", "", "iw"},
};

class ScriptFilesTest : public ScratchTest {
protected:
    tvterm::Environment env = tvterm::with(tvterm::defaultEnvironment(), "HOME=" + dir.string());

    // vim sources `script` on the file `text` (which holds no match, so no
    // question is asked) and writes where the cursor ended to `pos`.
    tvterm::DetachedRun vimSources(const std::string& script, const std::string& text = "no such text\n") {
        writeFile(dir / "f.txt", text);
        writeFile(dir / "macro.vim", script);
        return run({"vim", "-Nu", "NONE", "-i", "NONE", "-es", "f.txt", "-c", "source macro.vim", "-c",
                    "call writefile([line('.') . ':' . col('.')], 'pos')", "-c", "qa!"},
                   env);
    }

    tvterm::DetachedRun emacsCompiles(const std::string& script) {
        writeFile(dir / "macro.el", script);
        return run({"emacs", "-Q", "--batch", "--eval", "(setq byte-compile-error-on-warn t)", "-f",
                    "batch-byte-compile", "macro.el"},
                   env);
    }

    static bool succeeded(const tvterm::DetachedRun& r) { return r.status.exited && r.status.code == 0; }
};

TEST_F(ScriptFilesTest, EveryVimScriptLoadsWithoutAnError) {
    if (onPath("vim").empty()) GTEST_SKIP() << "vim is not installed";
    q::Position found;
    found.found = true;
    found.line = 1;
    found.column = 4;
    for (const Macro& m : macros)
        for (bool cp437 : {false, true})
            for (bool dos : {false, true}) {
                SCOPED_TRACE(m.search + " cp437=" + std::to_string(cp437) + " dos=" + std::to_string(dos));
                auto r = vimSources(q::vimScript(m, found, q::VimReading{cp437, dos}));
                EXPECT_TRUE(succeeded(r)) << tvterm::describe(r.status) << r.out << r.err;
                EXPECT_EQ(readFile(dir / "pos"), "1:1\n");
            }
}

// The find script runs to its end: the cursor on the first match.
TEST_F(ScriptFilesTest, VimFindScriptPutsTheCursorOnTheFirstMatch) {
    if (onPath("vim").empty()) GTEST_SKIP() << "vim is not installed";
    auto r = vimSources(q::vimScript(macros[3], q::Position{}, q::VimReading{}), "a\nthe colour\n");
    ASSERT_TRUE(succeeded(r)) << tvterm::describe(r.status) << r.err;
    EXPECT_EQ(readFile(dir / "pos"), "2:5\n");
}

TEST_F(ScriptFilesTest, EveryEmacsScriptByteCompilesWithoutAWarning) {
    if (onPath("emacs").empty()) GTEST_SKIP() << "emacs is not installed";
    for (const Macro& m : macros) {
        SCOPED_TRACE(m.search);
        auto r = emacsCompiles(q::emacsScript(m, (dir / "f\xff.txt").string()));
        EXPECT_TRUE(succeeded(r)) << tvterm::describe(r.status) << r.out << r.err;
    }
}

// emacs judges a character beside a match by the search's own word rule,
// raw CP437 bytes by the character they stand for, whatever Unicode data this
// emacs has (U+11F00 is newer than some).
TEST_F(ScriptFilesTest, EmacsWordRuleIsTheSearchOne) {
    if (onPath("emacs").empty()) GTEST_SKIP() << "emacs is not installed";
    const char32_t unicode[] = {U'a', U'Z', U'5', U'_', U'-', U' ', U'\u00E9', U'\u0301', U'\u00A0',
                                U'\u2019', U'\u00B2', U'\u3001', U'\U00011F00', U'\U00020000'};
    const uint8_t raw[] = {0x82, 0x9A, 0xE1, 0xB0, 0xFA};
    std::string chars, expected;
    for (char32_t c : unicode) {
        chars += " " + std::to_string(static_cast<uint32_t>(c));
        expected += text::isWordChar(c) ? '1' : '0';
    }
    for (uint8_t b : raw) {
        chars += " (+ #x3fff00 " + std::to_string(b) + ")";
        expected += text::isWordChar(text::cp437ToUnicode(b)) ? '1' : '0';
    }
    ASSERT_NE(expected.find('1'), std::string::npos);
    ASSERT_NE(expected.find('0'), std::string::npos);
    writeFile(dir / "macro.el", q::emacsScript(macros[3], (dir / "f.txt").string()));
    auto r = run({"emacs", "-Q", "--batch", "-l", "./macro.el", "--eval",
                  "(princ (mapconcat (lambda (c) (if (tvrepl--word-char-p c) \"1\" \"0\")) (list" + chars +
                      ") \"\"))"},
                 env);
    ASSERT_TRUE(succeeded(r)) << tvterm::describe(r.status) << r.err;
    EXPECT_EQ(r.out, expected);
}

// The checks above would pass on an editor that reports nothing: these show
// that a fault in a script does make them fail.
TEST_F(ScriptFilesTest, AFaultInAScriptIsSeen) {
    if (!onPath("vim").empty()) {
        auto r = vimSources(q::vimScript(macros[0], q::Position{}, q::VimReading{}) + "call NoSuchFunction()\n");
        EXPECT_FALSE(succeeded(r));
    }
    if (!onPath("emacs").empty()) {
        auto r = emacsCompiles(q::emacsScript(macros[3], "f.txt") + "(defun tvrepl--x () (setq tvrepl--y 1))\n");
        EXPECT_FALSE(succeeded(r));
    }
}

TEST(ScriptTemplateTest, FillsFieldsAndKeepsTheSectionsThatAreOn) {
    q::TemplateValues v;
    v.fields = {{"a", "{{b}}"}, {"b", "B"}};
    v.sections = {{"on", true}, {"off", false}};
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view expected;  // unused where it throws
        bool throws = false;
    };
    const Case cases[] = {
        {"fields, a value never read for fields", "x {{a}} {{b}}{{b}}\n", "x {{b}} BB\n"},
        {"notes dropped", "{{! a note {{a}} }}\nkept\n", "kept\n"},
        {"sections", "{{#on}}\n1\n{{/on}}\n{{#off}}\n2\n{{/off}}\n3", "1\n3"},
        {"nothing in an off section, nested ones too", "{{#off}}\n{{#on}}\n1\n{{/on}}\n2\n{{/off}}\n3\n", "3\n"},
        {"a mark inside a line is a field", "{{#on}} 1\n", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws)
            EXPECT_THROW(q::fillTemplate(c.text, v), std::logic_error);
        else
            EXPECT_EQ(q::fillTemplate(c.text, v), c.expected);
    }
    for (std::string_view broken : {"{{c}}\n", "{{#c}}\n{{/c}}\n", "{{#on}}\n", "{{/on}}\n", "{{#on}}\n{{/off}}\n"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(q::fillTemplate(broken, v), std::logic_error);
    }
}

}  // namespace
