/*
 * Feeds words to readCommandLine and checks what lands in the shared `state`: option letters in
 * optionText, path words in pathSpec. Later tests start from those two fields and check the words
 * handed to the search program, then what becomes of its output files. The in-memory PC records
 * console text, commands and deletions. The fixture resets it and `state` before each test, but
 * loops over cases must clear what they use again. Ending the program shows up as a thrown
 * ExitCalled.
 */
#include <cstring>

#include "app/command_words.h"
#include "app_fixture.h"

namespace app {
namespace {

using CommandLine = AppTest;

const char* const usageText =
    "\nUsage: \n   tvrepl  -searchOptions  searchPath\n"
    "   searchOptions -> -wid   Word, Ignore Case, subDirectory search \n\n";

struct WordsCase {
    std::vector<std::string> words;
    const char* options;
    std::string path;  // as read, before the entry trims it
};

// Each path word is added after a blank, hence the blank that starts every path expected here. A
// later option word replaces an earlier one, so "-w" then "-i" leaves "i", and capitals come out
// as small letters.
TEST_F(CommandLine, OptionAndPathWords) {
    const std::string longPath = "src/" + std::string(196, 'p');  // 200 characters
    const WordsCase cases[] = {
        {{"-WI", "LETTER.TXT"}, "wi", " LETTER.TXT"},
        {{"-w", "-i"}, "i", ""},
        {{"a-b/*.c"}, "", " a-b/*.c"},  // a hyphen inside a word is part of the name
        {{"-d", "/usr/*", "linux-source-6.1/*"}, "d", " /usr/* linux-source-6.1/*"},
        {{"phy/*-core.c"}, "", " phy/*-core.c"},
        {{"/x-y/*"}, "", " /x-y/*"},
        {{"-"}, "", " -"},                                 // a lone hyphen names a file
        {{"-w", "--", "-i", "?", "--"}, "w", " -i ? --"},  // after -- every word is a path word
        {{"my notes.txt", "b"}, "", " \"my notes.txt\" b"},
        // A word holding a quote is already in the field's quoting; one left
        // open is closed so that it cannot swallow the next word.
        {{"\"my notes.txt\"", "b.txt"}, "", " \"my notes.txt\" b.txt"},
        {{"a\"b c", "d e"}, "", " a\"b c\" \"d e\""},
        {{"x\"y", "z"}, "", " x\"y\" z"},
        {{"LETTER.TXT", "memo.txt"}, "", " LETTER.TXT memo.txt"},
        {{"/?"}, "", " /?"},
        {{"\\DOCS\\Letter.txt"}, "", " \\DOCS\\Letter.txt"},
        {{"-xyzw"}, "xyzw", ""},
        {{longPath}, "", " " + longPath},
    };
    for (const WordsCase& c : cases) {
        // `state` is shared by all the cases, so without this the options or path of one case
        // could show up in the next.
        std::memset(&state, 0, sizeof state);
        std::vector<std::string> words{"tvrepl"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Args args(words);
        readCommandLine(args.argc(), args.argv());
        EXPECT_STREQ(state.optionText, c.options) << c.words[0];
        EXPECT_EQ(std::string(state.pathSpec), c.path) << c.words[0];
    }
    // "/?" and a "?" after "--" are path words, so none of the cases may have printed the usage.
    EXPECT_EQ(pc::fake::console(), "");
}

// The field's text splits back into exactly the patterns the words gave.
TEST_F(CommandLine, PathFieldSplitsBackIntoTheWordsPatterns) {
    // For example, the word a"b c goes into the field as a"b c" with its quote closed, and
    // splitting the field drops the quotes to give ab c. A word with a tab must stay one pattern,
    // just like a word with a blank.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> patterns;
    } cases[] = {
        {{"my notes.txt"}, {"my notes.txt"}},
        {{"\"my notes.txt\"", "b.txt"}, {"my notes.txt", "b.txt"}},
        {{"a\"b c", "d e"}, {"ab c", "d e"}},
        {{"x\"y", "z w", "v"}, {"xy", "z w", "v"}},
        {{"tab\there", "*.c"}, {"tab\there", "*.c"}},
    };
    for (const auto& c : cases) {
        std::memset(&state, 0, sizeof state);
        std::vector<std::string> words{"tvseek"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Args args(words);
        readCommandLine(args.argc(), args.argv());
        CommandWords split;
        split.split(state.pathSpec);
        EXPECT_EQ(std::vector<std::string>(split.words, split.words + split.count), c.patterns)
            << state.pathSpec;
    }
}

TEST_F(CommandLine, QuestionMarkPrintsUsageAndEndsWithZero) {
    for (const Program* p : {&tvreplProgram, &tvseekProgram}) {
        pc::fake::clearConsole();
        program = p;
        // The first word is "x", yet the usage expected below names tvrepl or tvseek: the name
        // comes from `program`, not from argv.
        Args args({"x", "?", "-w", "never.txt"});
        // FAIL is reached only if readCommandLine returns, which would mean that the usage let the
        // program go on.
        try {
            readCommandLine(args.argc(), args.argv());
            FAIL() << "usage did not end the program";
        } catch (const pc::fake::ExitCalled& e) {
            EXPECT_EQ(e.status, 0);
        }
        std::string expected = usageText;
        // Both names have six letters, so only the name in the usage line differs and its spacing
        // stays the same.
        if (p == &tvseekProgram) expected.replace(expected.find("tvrepl "), 7, "tvseek ");
        EXPECT_EQ(pc::fake::console(), expected);
        EXPECT_STREQ(state.optionText, "") << "later words are not looked at";
    }
}

TEST_F(CommandLine, HelpAndVersionEndWithZero) {
    struct {
        const char* word;
        std::string output;
    } cases[] = {{"--help", usageText}, {"--version", "Tovik Find and Replace Ver 1.0\n"}};
    for (const auto& c : cases) {
        pc::fake::clearConsole();
        // SetUp left `program` at tvreplProgram, so usageText is expected unchanged.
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
    // Ten names of 7 characters and thirty of 8 make 310, and a blank before each brings the path
    // to 350, well over the 255 allowed.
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
    // With nothing installed the first name in the search order comes back. Adding q.exe before
    // qmac.exe does not change the answer, which shows that qmac.exe is still looked for and named
    // while it is missing.
    EXPECT_STREQ(findMissingTool(), "grep.com");
    pc::fake::addProgram("grep.com");
    EXPECT_STREQ(findMissingTool(), "qmac.exe");
    pc::fake::addProgram("q.exe");
    EXPECT_STREQ(findMissingTool(), "qmac.exe");
    pc::fake::addProgram("qmac.exe");
    EXPECT_EQ(findMissingTool(), nullptr);
    EXPECT_STREQ(missingToolMessage("q.exe"), "Couldn't find Q.exe, Please put it in the computer's path.");
}

// The search always gets the whole text and every pattern, however long
// the path: nothing is cut to fit a command budget.
TEST_F(CommandLine, SearchCommandWords) {
    // The last case joins this text of 59 characters with a path of 250, and both must arrive
    // uncut.
    const std::string text(59, 's');
    const std::string path(250, 'p');
    // The letter l is added after the options, the text stays one word whatever blanks or shell
    // characters it holds, and the path is split into patterns. So b"c d"e becomes the single
    // pattern bc de, and an empty path adds no word at all.
    struct {
        const char* options;
        std::string text;
        std::string path;
        std::vector<std::string> words;
    } cases[] = {
        {"wi", "old", "a.txt b.txt", {"-wil", "old", "a.txt", "b.txt"}},
        {"", "old", "*.c", {"-l", "old", "*.c"}},
        {"wi", "two words", "x  y", {"-wil", "two words", "x", "y"}},
        {"", "\"; rm -rf x; $(touch y) `z` > w", "*", {"-l", "\"; rm -rf x; $(touch y) `z` > w", "*"}},
        {"", "a", "", {"-l", "a"}},
        {"d", "a", "\"my notes/*.txt\" b\"c d\"e", {"-dl", "a", "my notes/*.txt", "bc de"}},
        {"wid", text, path, {"-widl", text, path}},
    };
    for (const auto& c : cases) {
        std::strcpy(state.optionText, c.options);
        std::strcpy(state.pathSpec, c.path.c_str());
        // The list of commands grows through the whole loop, so the count is taken anew for each
        // case and compared before endSearch adds its own.
        size_t before = pc::fake::commands().size();
        pc::fake::scriptResult("grep", 3);
        // The search program's status must come back unchanged.
        EXPECT_EQ(runSearchProgram(c.text.c_str()), 3);
        ASSERT_EQ(pc::fake::commands().size(), before + 1);
        // A copy: the erase commands below add to the record.
        const pc::fake::RecordedCommand command = pc::fake::commands().back();
        EXPECT_EQ(command.program, "grep");
        EXPECT_TRUE(command.stoppable);
        EXPECT_EQ(command.words, c.words);
        // Output and warnings go to new files in the private folder.
        const std::string folder = pc::fake::tempFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(command.outputFile, support::pathIn(folder, "$grep.lst"));
        EXPECT_EQ(command.errorFile, support::pathIn(folder, "$grep.err"));
        // With true the list is erased along with the warnings; the next test passes false and the
        // list stays.
        endSearch(true);
        EXPECT_FALSE(std::filesystem::exists(command.outputFile));
        EXPECT_FALSE(std::filesystem::exists(command.errorFile));
    }
}

// The search program's warnings reach standard error, line by line, and its
// files go.
TEST_F(CommandLine, SearchWarningsAreKeptForStandardError) {
    std::strcpy(state.pathSpec, "*.c");
    // The warnings are written while the scripted command runs, one line ending in CR LF and one
    // in LF; both must be reported with a plain LF.
    pc::fake::scriptResult("grep", 0, [](const pc::fake::RecordedCommand& c) {
        writeFile(c.errorFile, "grep: a: Permission denied\r\ngrep: b: No such file or directory\n");
    });
    ASSERT_EQ(runSearchProgram("x"), 0);
    endSearch(false);
    EXPECT_EQ(pc::fake::laterReports(), "grep: a: Permission denied\ngrep: b: No such file or directory\n");
    const std::string folder = pc::fake::tempFolder();
    EXPECT_TRUE(std::filesystem::exists(support::pathIn(folder, "$grep.lst")))
        << "the list stays for the review";
    EXPECT_FALSE(std::filesystem::exists(support::pathIn(folder, "$grep.err")));
}

TEST_F(CommandLine, TempFilesAreErasedAsTheFlagsSay) {
    // Called before any flag is set, this shows that the flags decide what is deleted.
    removeTempFiles();
    EXPECT_TRUE(pc::fake::deletedFiles().empty()) << "no flag set: nothing deleted";

    const std::string list = pc::tempFilePath("$grep.lst"), text = pc::tempFilePath("$q.txt"), macro = pc::tempFilePath("$q.mac");
    writeFile(list, "x");
    writeFile(text, "x");
    writeFile(macro, "x");
    // With both flags set, exactly two deletions are expected, the macro before the text. The
    // order counts, because the whole list is compared.
    state.tempFilesMade = 1;
    state.macroTextMade = 1;
    removeTempFiles();
    EXPECT_EQ(pc::fake::deletedFiles(), (std::vector<std::string>{macro, text}));
    EXPECT_EQ(readFile(list), "x") << "the list was never opened";
    EXPECT_EQ(readFile(text), "<missing>");
}

}  // namespace
}  // namespace app
