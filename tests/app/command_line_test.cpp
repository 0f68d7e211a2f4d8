#include <cstring>

#include "app_fixture.h"

namespace {

using CommandLine = AppTest;

const char* const usageText =
    "\nUsage: \n   tvrepl  -searchOptions  searchPath\n"
    "   searchOptions -> -wid   Word, Ignore Case, subDirectory search \n\n";

struct WordsCase {
    std::vector<std::string> words;
    const char* options;
    const char* path;  // as read, before the entry trims it
};

TEST_F(CommandLine, OptionAndPathWords) {
    const WordsCase cases[] = {
        {{"-WI", "LETTER.TXT"}, "wi", " LETTER.TXT"},
        {{"-w", "-i"}, "i", ""},
        {{"a-b"}, "-b", ""},
        {{"LETTER.TXT", "memo.txt"}, "", " LETTER.TXT memo.txt"},
        {{"/?"}, "", " /?"},
        {{"\\DOCS\\Letter.txt"}, "", " \\DOCS\\Letter.txt"},
        {{"-xyzw"}, "xyzw", ""},
    };
    for (const WordsCase& c : cases) {
        std::memset(&app, 0, sizeof app);
        std::vector<std::string> words{"tvrepl"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Args args(words);
        readCommandLine(args.argc(), args.argv());
        EXPECT_STREQ(app.optionText, c.options) << c.words[0];
        EXPECT_STREQ(app.pathSpec, c.path) << c.words[0];
    }
    EXPECT_EQ(pc::fake::console(), "");
}

TEST_F(CommandLine, QuestionMarkPrintsUsageAndEndsWithZero) {
    for (const Program* p : {&tvreplProgram, &tvseekProgram}) {
        pc::fake::clearConsole();
        program = p;
        Args args({"x", "?", "-w", "never.txt"});
        try {
            readCommandLine(args.argc(), args.argv());
            FAIL() << "usage did not end the program";
        } catch (const pc::fake::ExitCalled& e) {
            EXPECT_EQ(e.status, 0);
        }
        std::string expected = usageText;
        if (p == &tvseekProgram) expected.replace(expected.find("tvrepl "), 7, "tvseek ");
        EXPECT_EQ(pc::fake::console(), expected);
        EXPECT_STREQ(app.optionText, "") << "later words are not looked at";
    }
}

TEST_F(CommandLine, HelpAndVersionEndWithZero) {
    struct {
        const char* word;
        std::string output;
    } cases[] = {{"--help", usageText}, {"--version", "Tovik Find and Replace Ver 1.0\n"}};
    for (const auto& c : cases) {
        pc::fake::clearConsole();
        Args args({"tvrepl", c.word});
        try {
            readCommandLine(args.argc(), args.argv());
            FAIL() << c.word;
        } catch (const pc::fake::ExitCalled& e) {
            EXPECT_EQ(e.status, 0);
        }
        EXPECT_EQ(pc::fake::console(), c.output);
    }
}

TEST_F(CommandLine, PathWordsBeyondTheBufferEndWithStatusTwo) {
    std::vector<std::string> words{"tvrepl"};
    for (int i = 0; i < 40; ++i) words.push_back("file" + std::to_string(i) + ".c");
    Args args(words);
    try {
        readCommandLine(args.argc(), args.argv());
        FAIL() << "a path that does not fit was accepted";
    } catch (const pc::fake::ExitCalled& e) {
        EXPECT_EQ(e.status, 2);
    }
    EXPECT_EQ(pc::fake::errorOutput(),
              "tvrepl: path longer than 255 characters; quote wildcards, e.g. '*.c'\n");
    EXPECT_EQ(pc::fake::console(), "");
}

TEST_F(CommandLine, MissingToolsAreNamedInOrder) {
    EXPECT_STREQ(findMissingTool(), "grep.com");
    pc::fake::addProgram("grep.com");
    EXPECT_STREQ(findMissingTool(), "qmac.exe");
    pc::fake::addProgram("q.exe");
    EXPECT_STREQ(findMissingTool(), "qmac.exe");
    pc::fake::addProgram("qmac.exe");
    EXPECT_EQ(findMissingTool(), nullptr);
    EXPECT_STREQ(missingToolMessage("q.exe"), "Couldn't find Q.exe, Please put it in the computer's path.");
}

TEST_F(CommandLine, SearchTextFitsTheCommandLimit) {
    struct {
        size_t options, search, path;
        bool fits;
        size_t used;
        bool shortened;
    } cases[] = {
        {2, 48, 50, true, 48, false},  // exactly 100
        {2, 49, 50, true, 48, true},   // 101: one character less
        {3, 59, 96, true, 1, true},    // the dialog's limits leave one
        {3, 10, 97, false, 0, false},  // no room at all
        {0, 5, 100, false, 0, false},
    };
    for (const auto& c : cases) {
        std::memset(&app, 0, sizeof app);
        std::memset(app.optionText, 'w', c.options);
        std::memset(app.searchText, 's', c.search);
        std::memset(app.pathSpec, 'p', c.path);
        char out[256] = "untouched";
        bool shortened = true;
        EXPECT_EQ(fitSearchText(out, shortened), c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(std::strlen(out), c.used);
        EXPECT_EQ(shortened, c.shortened);
        EXPECT_EQ(std::strlen(app.searchText), c.search) << "the whole text stays for the macro";
    }
}

TEST_F(CommandLine, SearchCommandWords) {
    struct {
        const char* options;
        const char* text;
        const char* path;
        std::vector<std::string> words;
    } cases[] = {
        {"wi", "old", "a.txt b.txt", {"-wil", "old", "a.txt", "b.txt"}},
        {"", "old", "*.c", {"-l", "old", "*.c"}},
        {"w i", "two words", "x  y", {"-w", "il", "two words", "x", "y"}},
        {"", "\"; rm -rf x; $(touch y) `z` > w", "*", {"-l", "\"; rm -rf x; $(touch y) `z` > w", "*"}},
        {"", "a", "", {"-l", "a"}},
    };
    for (const auto& c : cases) {
        std::strcpy(app.optionText, c.options);
        std::strcpy(app.pathSpec, c.path);
        size_t before = pc::fake::commands().size();
        pc::fake::scriptResult("grep", 3);
        EXPECT_EQ(runSearch(c.text), 3);
        ASSERT_EQ(pc::fake::commands().size(), before + 1);
        const pc::fake::RecordedCommand& command = pc::fake::commands().back();
        EXPECT_EQ(command.program, "grep");
        EXPECT_EQ(command.words, c.words);
        EXPECT_EQ(command.outputFile, "$grep.lst");
    }
}

TEST_F(CommandLine, TempFilesAreErasedAsTheFlagsSay) {
    removeTempFiles();
    EXPECT_TRUE(pc::fake::commands().empty()) << "no flag set: no command";

    writeFile("$grep.lst", "x");
    writeFile("$q.txt", "x");
    writeFile("$q.mac", "x");
    app.tempFilesMade = 1;
    app.macroTextMade = 1;
    removeTempFiles();
    ASSERT_EQ(pc::fake::commands().size(), 2u);
    EXPECT_EQ(pc::fake::commands()[0].words, std::vector<std::string>{"$q.mac"});
    EXPECT_EQ(pc::fake::commands()[1].words, std::vector<std::string>{"$q.txt"});
    EXPECT_EQ(readFile("$grep.lst"), "x") << "the list was never opened";
    EXPECT_EQ(readFile("$q.txt"), "<missing>");
}

}  // namespace
