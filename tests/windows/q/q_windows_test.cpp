// q.exe's parts on Windows, under wine: the command lines vim, gvim, emacs,
// emacsclient and VS Code get (the same builders as on Linux, with Windows
// names; vim and emacs for Windows are not installed here, so their argv
// is checked rather than run), the editor setting split as Windows splits
// a command line, names without their extension, and VS Code's code.cmd
// followed to its Code.exe, any other batch file refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor.h"
#include "launch.h"
#include "windows/wide.h"

namespace {

using Args = std::vector<std::string>;

// The family comes from the path, not from argv, so "GVIM.EXE" with argv {"gvim", "-N"} is Vim by
// its file name. The remaining fields keep their defaults until finishEditor fills them in.
q::Editor editorAt(const std::string& path, Args argv) {
    q::Editor e;
    e.path = path;
    e.argv = std::move(argv);
    e.family = q::familyOfProgram(path);
    return e;
}

// The byte and character columns share one number, as on a line whose text before the place is one
// byte per character.
q::Place placeAt(size_t line, size_t bytes, size_t display, size_t utf16) {
    q::Place p;
    p.found = true;
    p.line = line;
    p.byteColumn = bytes;
    p.charColumn = bytes;
    p.displayColumn = display;
    p.utf16Column = utf16;
    return p;
}

// The space, percent signs, caret and ampersand all mean something to a shell, yet the name must
// come through as one unchanged argument.
const std::string file = "C:\\Users\\Ann Lee\\a %PATH% ^b & c.txt";
// Forward slashes matter once this path stands inside a Lisp string for emacsclient, where a
// backslash would start an escape.
const std::string script = "C:/Users/ANNLEE~1/AppData/Local/Temp/tvrepl-q-1-2-abcdef.vim";

// gvim's -f goes ahead of the user's own -N, and VS Code gets --wait: without them the program may
// return while the file is still being edited.
TEST(QWindowsArguments, EachEditorGetsItsCommandLine) {
    // The three columns differ so that the expected words show which one each editor counts by:
    // vim gets byte 7, emacs display column 9, VS Code UTF-16 column 6.
    const q::Place at = placeAt(3, 7, 9, 6);
    struct Case {
        const char* what;
        q::Editor editor;
        Args open;    // "e" at `at`
        Args script;  // the find and replace run by the editor itself
    } cases[] = {
        {"vim",
         editorAt("C:\\Vim\\vim91\\vim.exe", {"vim"}),
         {"vim", "+call cursor(3,7)", "--", file},
         {"vim", "-S", script, "--", file}},
        {"gvim waits",
         editorAt("C:\\Vim\\vim91\\GVIM.EXE", {"gvim", "-N"}),
         {"gvim", "-f", "-N", "+call cursor(3,7)", "--", file},
         {"gvim", "-f", "-N", "-S", script, "--", file}},
        {"emacs",
         editorAt("C:\\emacs\\bin\\emacs.exe", {"emacs", "-nw"}),
         {"emacs", "-nw", "+3:9", file},
         {"emacs", "-nw", "-l", script, "--file", file}},
        {"emacsclient",
         editorAt("C:\\emacs\\bin\\emacsclient.exe", {"emacsclient"}),
         {"emacsclient", "+3:9", file},
         {"emacsclient", "--eval", "(load \"" + script + "\" nil t t)"}},
        {"VS Code",
         editorAt("C:\\VS Code\\Code.exe", {"code"}),
         {"code", "--goto", file + ":3:6", "--wait"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(q::openArguments(c.editor, file, at), c.open);
        // VS Code falls through both branches, so its empty script list is never compared.
        if (c.editor.family == q::Family::Vim) {
            EXPECT_EQ(q::vimScriptArguments(c.editor, file, script), c.script);
        } else if (c.editor.family == q::Family::Emacs || c.editor.family == q::Family::EmacsClient) {
            // Emacs opens the file itself with --file, while emacsclient gets only the expression
            // to evaluate, with no file argument.
            EXPECT_EQ(q::emacsScriptArguments(c.editor, file, script), c.script);
        }
    }
    // A name that reads as an option is kept from being one.
    EXPECT_EQ(q::openArguments(editorAt("C:\\np\\notepad.exe", {"notepad"}), "-x.txt", q::Place{}),
              (Args{"notepad", "./-x.txt"}));
}

TEST(QWindowsArguments, SettingsSplitAsWindowsSplitsCommandLines) {
    struct Case {
        const char* setting;
        Args words;
    } cases[] = {
        {"C:\\Tools\\vim.exe", {"C:\\Tools\\vim.exe"}},
        {"\"C:\\Program Files\\Vim\\vim91\\gvim.exe\" -N", {"C:\\Program Files\\Vim\\vim91\\gvim.exe", "-N"}},
        {"ed \"%x% ^& y\"  'z'", {"ed", "%x% ^& y", "'z'"}},
        {"ed a\\\\\"b c\" d\\\"e \\\\share\\x", {"ed", "a\\b c", "d\"e", "\\\\share\\x"}},
        {"  ", {}},
    };
    // In the fourth setting, two backslashes before a quote become one and the quote opens, giving
    // a\b c; a backslash and quote give a plain quote, as in d"e; backslashes before anything else
    // stay, as in \\share\x. Single quotes group nothing, and a blank setting succeeds with no
    // words.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Args words;
        std::string error;
        ASSERT_TRUE(q::splitWords(c.setting, words, error)) << error;
        EXPECT_EQ(words, c.words);
    }
    // CommandLineToArgvW would take an unclosed quote as running to the end of the line; here it
    // is an error.
    Args words;
    std::string error;
    EXPECT_FALSE(q::splitWords("\"C:\\Program Files\\vim.exe", words, error));
    EXPECT_EQ(error, "unterminated double quote");
}

TEST(QWindowsArguments, FamiliesGoByTheNameWithoutItsExtension) {
    EXPECT_EQ(q::programName("C:\\Vim\\GVim.exe"), "gvim");
    EXPECT_EQ(q::familyOfProgram("C:\\Vim\\GVim.exe"), q::Family::Vim);
    EXPECT_EQ(q::familyOfProgram("D:/emacs-29.1/bin/emacs.EXE"), q::Family::Emacs);
    EXPECT_EQ(q::familyOfProgram("C:\\VS Code\\Code.exe"), q::Family::Code);
    EXPECT_EQ(q::familyOfProgram("C:\\Windows\\notepad.exe"), q::Family::Other);
    EXPECT_EQ(q::familyOfProgram("C:\\emacs\\bin\\emacsclientw.exe"), q::Family::EmacsClient);
    // The dot in a folder's name must not be taken for the start of an extension.
    EXPECT_EQ(q::programName("C:\\x.y\\vim"), "vim");
}

// A folder laid out as VS Code installs itself, in a fresh temporary folder.
class VsCodeLayout : public ::testing::Test {
protected:
    // Has no trailing backslash, so each name added to it starts with one.
    std::string root;
    // Folders are made parents first. CreateDirectoryW fails on one that exists, and tests in one
    // process share the same name, so each relies on the previous TearDown.
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        // GetTempPathW's result already ends in a backslash; the process id keeps concurrent runs
        // apart.
        root = windows::narrow(temp) + "q-vscode-" + std::to_string(GetCurrentProcessId());
        for (const char* dir : {"", "\\bin", "\\resources", "\\resources\\app", "\\resources\\app\\out"})
            ASSERT_TRUE(CreateDirectoryW(windows::widen(root + dir).c_str(), nullptr)) << root + dir;
        // Code.exe need only start as a Windows program does.
        put("\\Code.exe", "MZ");
        // Empty is enough, since the tests turn on whether this file is there.
        put("\\resources\\app\\out\\cli.js", "");
        // Both batch files hold the same bytes, so only their names can tell them apart.
        put("\\bin\\code.cmd", "@echo off\r\n");
        put("\\bin\\other.cmd", "@echo off\r\n");
    }
    // Results are ignored because a test may have deleted cli.js already.
    void TearDown() override {
        for (const char* f :
             {"\\Code.exe", "\\resources\\app\\out\\cli.js", "\\bin\\code.cmd", "\\bin\\other.cmd"})
            DeleteFileW(windows::widen(root + f).c_str());
        // Deepest first, since RemoveDirectoryW removes only empty folders.
        for (const char* dir : {"\\resources\\app\\out", "\\resources\\app", "\\resources", "\\bin", ""})
            RemoveDirectoryW(windows::widen(root + dir).c_str());
    }
    // Binary mode keeps "\r\n" from becoming "\r\r\n". The temporary stream closes at the end of
    // the statement, so the file is complete on return.
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(windows::widen(root + name).c_str(), std::ios::binary) << bytes;
    }
};

TEST_F(VsCodeLayout, CodeCmdRunsCodeExeWithItsCommandLineEntry) {
    q::Editor e = editorAt(root + "\\bin\\code.cmd", {"code", "-n"});
    std::string error;
    ASSERT_TRUE(q::finishEditor(e, error)) << error;
    EXPECT_EQ(e.path, root + "\\bin\\..\\Code.exe");
    // The entry goes between the program's name and the user's options, because Code.exe run as
    // Node takes its first argument as the script.
    EXPECT_EQ(e.argv, (Args{"code", root + "\\bin\\..\\resources\\app\\out\\cli.js", "-n"}));
    EXPECT_EQ(e.environment, (Args{"ELECTRON_RUN_AS_NODE=1", "VSCODE_DEV="}));
    EXPECT_EQ(e.family, q::Family::Code);
}

TEST_F(VsCodeLayout, CodeExeNamedItselfRunsItsCommandLineEntryToo) {
    q::Editor e = editorAt(root + "\\Code.exe", {"Code"});
    std::string error;
    ASSERT_TRUE(q::finishEditor(e, error)) << error;
    // The entry is looked for beside the executable here, so no ".." appears in either path.
    EXPECT_EQ(e.path, root + "\\Code.exe");
    EXPECT_EQ(e.argv, (Args{"Code", root + "\\resources\\app\\out\\cli.js"}));
    EXPECT_EQ(e.environment, (Args{"ELECTRON_RUN_AS_NODE=1", "VSCODE_DEV="}));
    // Without the entry it runs as it is.
    DeleteFileW(windows::widen(root + "\\resources\\app\\out\\cli.js").c_str());
    // A new editor is needed, as finishEditor has already changed the first one's argv and
    // environment.
    q::Editor bare = editorAt(root + "\\Code.exe", {"Code"});
    ASSERT_TRUE(q::finishEditor(bare, error));
    EXPECT_EQ(bare.argv, (Args{"Code"}));
    EXPECT_TRUE(bare.environment.empty());
}

TEST_F(VsCodeLayout, AnyOtherBatchFileIsRefused) {
    // The full VS Code layout surrounds this file, so being in that bin folder is not enough.
    q::Editor e = editorAt(root + "\\bin\\other.cmd", {"other"});
    std::string error;
    EXPECT_FALSE(q::finishEditor(e, error));
    EXPECT_NE(error.find("is a batch file, which only cmd.exe runs"), std::string::npos) << error;
    // Without its cli.js, code.cmd is not taken for VS Code's.
    DeleteFileW(windows::widen(root + "\\resources\\app\\out\\cli.js").c_str());
    // Unlike Code.exe, which still runs without the entry, the batch file has nothing to fall back
    // on.
    q::Editor code = editorAt(root + "\\bin\\code.cmd", {"code"});
    EXPECT_FALSE(q::finishEditor(code, error));
}

}  // namespace
