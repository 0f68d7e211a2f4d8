/*
 * Checks how the text of a grep list becomes file names and how the macro and tool commands are
 * built from the dialog's fields. The list tests go from raw bytes to lines, from a line to a
 * name, and from a name to its shortened display form. The later tests fill the global state and
 * program before calling the writer, then look at the macro file or at the commands recorded by
 * pc::fake, so no real compiler or editor runs.
 */
#include <cstring>

#include "app_fixture.h"

namespace app {
namespace {

using MatchList = AppTest;

// Goes through a real file because readGrepLine takes a handle. A zero return ends the loop, so
// lines after a zero return would be missing from the result.
std::vector<std::string> readAllLines(const std::string& bytes) {
    AppTest::writeFile("list", bytes);
    int handle = pc::fileOpen("list");
    std::vector<std::string> lines;
    // Room for the longest line that is delivered, listLineSize - 1 characters, and its closing
    // NUL.
    std::vector<char> line(listLineSize);
    while (readGrepLine(handle, line.data())) lines.push_back(line.data());
    pc::fileClose(handle);
    return lines;
}

// Only the line feed ends a line: a carriage return before it stays in the text, and a 1Ah byte is
// ordinary data, not the end of the file.
TEST_F(MatchList, LinesEndAtLineFeeds) {
    struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"File a.txt:\r\nFile b.txt:\r\n", {"File a.txt:\r", "File b.txt:\r"}},
        {"one\ntwo", {"one"}},  // an unfinished last line is not delivered
        {"\x1a\n\n", {"\x1a", ""}},
        {"", {}},
        // A line as long as a file name can make it is read whole; one that
        // no name fits in is skipped whole.
        {std::string(listLineSize - 1, 'x') + "\nFile c:\r\n",
         {std::string(listLineSize - 1, 'x'), "File c:\r"}},
        {std::string(listLineSize, 'x') + "\nFile c:\r\n", {"File c:\r"}},
        {"File a:\nFile b:\r\n", {"File a:", "File b:\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAllLines(c.bytes), c.lines) << c.bytes.substr(0, 20);
}

// Opening a list that is not there still marks it open, and the first read reports the end, so a
// caller's read loop simply runs zero times.
TEST_F(MatchList, AMissingListYieldsNoLine) {
    openGrepList();
    EXPECT_TRUE(state.grepListOpen);
    EXPECT_TRUE(state.tempFilesMade);
    char line[256];
    EXPECT_EQ(readGrepLine(state.grepListHandle, line), 0);
}

// Only zero or nonzero is compared for the return value. An empty name still counts as found, as
// in "File :", while a line without a name must leave the caller's buffer alone.
TEST_F(MatchList, FileNamesFromLines) {
    struct {
        const char* line;
        int names;
        const char* name;
    } cases[] = {
        {"File D:\\DOCS\\LETTER.TXT:\r", 1, "D:\\DOCS\\LETTER.TXT"},
        {"File my letter.txt:\r", 1, "my letter.txt"},
        {"File src/a b/c d.txt:\r", 1, "src/a b/c d.txt"},
        {"File :\r", 1, ""},
        {"File lf only.txt:", 1, "lf only.txt"},  // a search program that ends lines in LF alone
        {"File :", 1, ""},
        {"no such word: here\r", 0, "unchanged"},
        {"File without colon\r", 0, "unchanged"},
        {"File:x", 1, ""},       // no blank
        {"xx File: ab", 1, ""},  // the blank among the last three
        {"Found in File here: abcd", 1, "ab"},
    };
    for (const auto& c : cases) {
        char name[256] = "unchanged";
        EXPECT_EQ(takeFileName(c.line, name) != 0, c.names != 0) << c.line;
        EXPECT_STREQ(name, c.name) << c.line;
    }
}

// At most 64 characters are shown. The 82 characters of the slashes case leave a tail that starts
// among the d's, so the display moves on to the next separator and shows 21. In the last case the
// separator lies before the final 64 characters, too far left to help, and the name is cut in
// mid-word.
TEST_F(MatchList, LongNamesAreShownFromASeparator) {
    std::string tail64 = "\\" + std::string(63, 'b');
    std::string name70 = "c:" + std::string(4, 'a') + tail64;  // the separator is character 7
    std::string noSeparator = std::string(80, 'z');
    std::string slashes = "/home/user/" + std::string(50, 'd') + "/" + std::string(20, 'f');
    struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {std::string(64, 'q'), std::string(64, 'q')},
        {name70, tail64},
        {noSeparator, std::string(64, 'z')},
        {slashes, "/" + std::string(20, 'f')},
        {"x\\" + std::string(70, 'e'), std::string(64, 'e')},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a missing terminator or an appended name would show up in the
        // comparison.
        char shown[256] = "previous name";
        shortenForDisplay(c.name.c_str(), shown);
        EXPECT_EQ(std::string(shown), c.shown) << c.name;
    }
}

TEST_F(MatchList, MacroLinesOfBothPrograms) {
    std::strcpy(state.searchText, "old");
    std::strcpy(state.replaceText, "new");
    std::strcpy(state.optionText, "wi");
    writeMacroFile();
    const std::string text = pc::tempFilePath("$q.txt");
    EXPECT_EQ(readFile(text), "@0  MacroBegin FindReplace \"old\" Return \"new\" Return \"wi\" Return");
    EXPECT_TRUE(state.macroTextMade);
    EXPECT_TRUE(state.tempFilesMade);

    program = &tvseekProgram;
    state.optionText[0] = 0;
    std::strcpy(state.searchText, "say \"hi\"");
    // Without this, the text of the first macro could be read again if the second write did
    // nothing.
    std::filesystem::remove(text);
    writeMacroFile();
    // The finder's macro has no replacement field, an empty option still gets its pair of quotes,
    // and quotes inside the search text are copied as they are.
    EXPECT_EQ(readFile(text), "@0  MacroBegin Find \"say \"hi\"\" Return \"\" Return");
}

TEST_F(MatchList, CompilerAndEditorCommands) {
    pc::fake::scriptResult("qmac", 0);
    EXPECT_EQ(compileMacro(), 0);
    pc::fake::scriptResult("q", 7);
    EXPECT_EQ(runEditorOnTerminal("-my file; $(x).txt"), 7);
    // An empty name has to stay a word of its own; if it were dropped, the -e word would move into
    // the place of the file.
    EXPECT_EQ(runEditorOnTerminal(""), 7);
    const auto& commands = pc::fake::commands();
    const std::string folder = pc::fake::tempFolder();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].program, "qmac");
    // The compiled macro is named first and its source text second; the editor is later given the
    // first of the two.
    EXPECT_EQ(commands[0].words, (std::vector<std::string>{support::pathIn(folder, "$q.mac"),
                                                           support::pathIn(folder, "$q.txt"), "/b", "/a-"}));
    EXPECT_FALSE(commands[0].onTerminal);
    EXPECT_EQ(commands[1].program, "q");
    EXPECT_EQ(commands[1].words,
              (std::vector<std::string>{"-my file; $(x).txt", "-e" + support::pathIn(folder, "$q.mac")}));
    EXPECT_EQ(commands[2].words, (std::vector<std::string>{"", "-e" + support::pathIn(folder, "$q.mac")}));
    EXPECT_EQ(commands[1].outputFile, "");
    EXPECT_TRUE(commands[1].onTerminal) << "the editor works on the terminal itself";
}

}  // namespace
}  // namespace app
