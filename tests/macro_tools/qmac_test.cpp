// qmac.exe as the front end runs it: the source in $q.txt, the compiled
// macro read back with the format reader q.exe uses.
#include "tool_fixture.h"

#include "tests/support/system.h"

#include "macro_format.h"

namespace macrotest {
namespace {

using tvmacro::Command;
using tvmacro::Macro;

// The 128 bytes 80h to FFh in order. The counter is an int because an eight-bit one could not pass
// FFh and the loop would not end.
std::string highBytes() {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
    return s;
}

// The 31 bytes 01h to 1Fh, tab, line feed and carriage return among them. NUL is left out.
std::string controlBytes() {
    std::string s;
    for (int b = 0x01; b < 0x20; ++b) s += static_cast<char>(b);
    return s;
}

// The members of expected follow the order command, search, replace, options, so a Find row gives
// "" for the replacement.
struct RoundTrip {
    const char* name;
    std::string source;
    Macro expected;
};

// Source and macro have the same two names in every compile of a test, so a test that loops must
// rule out a macro left by the case before.
class QmacTest : public ScratchTest {
protected:
    // Compiles `source`; the compiled macro's bytes, or "" on failure.
    tvterm::DetachedRun compileRaw(const std::string& source,
                                   const std::vector<std::string>& extra = {"/b", "/a-"}) {
        // Returns how the run ended and what it printed; a test that wants the macro reads $q.mac
        // itself. The names in argv are relative, so the tool has to run in the scratch folder.
        writeFile(dir / "$q.txt", source);
        std::vector<std::string> argv = {QMAC_EXE, "$q.mac", "$q.txt"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return run(argv, tvterm::defaultEnvironment());
    }
};

TEST_F(QmacTest, RoundTripsEveryTextUnchanged) {
    // clang-format off
    std::vector<RoundTrip> cases = {
        {"plain", findReplaceSource("old", "new", "wi"), {Command::FindReplace, "old", "new", "wi"}},
        {"find form", findSource("needle", "i"), {Command::Find, "needle", "", "i"}},
        {"empty replacement and options", findReplaceSource("x", "", ""), {Command::FindReplace, "x", "", ""}},
        {"quotes inside", findReplaceSource("say \"hi\"", "\"", "w"), {Command::FindReplace, "say \"hi\"", "\"", "w"}},
        {"quote-only texts", findReplaceSource("\"\"", "\"\"\"", ""), {Command::FindReplace, "\"\"", "\"\"\"", ""}},
        {"shell and vim metacharacters",
         findReplaceSource("C:\\dir\\$(rm -rf ~)`id`;|>%", "\\1&~/\\\\", "i"),
         {Command::FindReplace, "C:\\dir\\$(rm -rf ~)`id`;|>%", "\\1&~/\\\\", "i"}},
        {"bytes 80h-FFh", findReplaceSource(highBytes(), "\xDB\xB0", "w"),
         {Command::FindReplace, highBytes(), "\xDB\xB0", "w"}},
        {"control bytes", findSource(controlBytes(), ""), {Command::Find, controlBytes(), "", ""}},
        // Find has one text before the options, so a separator inside it is
        // still unambiguous.
        {"find text holding the separator", findSource("a\" Return \"b", "w"),
         {Command::Find, "a\" Return \"b", "", "w"}},
        {"replacement ending like a field", findReplaceSource("s", "x\" Return", "wi"),
         {Command::FindReplace, "s", "x\" Return", "wi"}},
        {"option text with a quote", findReplaceSource("a", "b", "w\""), {Command::FindReplace, "a", "b", "w\""}},
        {"line end after the source", findSource("a", "") + "\r\n", {Command::Find, "a", "", ""}},
        {"blanks and tabs in the head", "@0 \t MacroBegin\tFind  \"a b\" Return \"\" Return",
         {Command::Find, "a b", "", ""}},
    };
    // clang-format on
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a compile that wrote nothing could pass on the macro of the case before.
        // The first case has none to remove, which is no error.
        std::error_code ec;
        fs::remove(dir / "$q.mac", ec);
        auto r = compileRaw(c.source);
        // An exit code means something only when the process exited by itself, so this stops the
        // test before the code is looked at.
        ASSERT_TRUE(r.status.exited) << tvterm::describe(r.status);
        EXPECT_EQ(r.status.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");  // the front end shows whatever a companion prints
        Macro got;
        std::string error;
        ASSERT_TRUE(tvmacro::decodeMacro(readFile(dir / "$q.mac"), got, error)) << error;
        EXPECT_EQ(got.command, c.expected.command);
        EXPECT_EQ(got.search, c.expected.search);
        EXPECT_EQ(got.replace, c.expected.replace);
        EXPECT_EQ(got.options, c.expected.options);
    }
    // One look after the loop is enough: a temporary left by any case would still be listed here.
    EXPECT_EQ(listing(), (std::vector<std::string>{"$q.mac", "$q.txt"}));
}

TEST_F(QmacTest, CompiledLayoutIsTheVersionedFormat) {
    auto r = compileRaw(findReplaceSource("ab", "", "w"));
    ASSERT_EQ(r.status.code, 0) << r.err;
    // Eight bytes of head, then each text as a four-byte length, low byte first, and its bytes:
    // "ab" takes 6, the empty replacement 4, "w" 5, so 23 in all. The size is passed because the
    // literal holds NULs, at the first of which a plain C string would end.
    EXPECT_EQ(readFile(dir / "$q.mac"), std::string("TVQMAC\x01\x01"
                                                    "\x02\0\0\0ab"
                                                    "\0\0\0\0"
                                                    "\x01\0\0\0w",
                                                    8 + 6 + 4 + 5));
}

// Offsets count from 0, and where something is missing at the end they equal the source's length,
// as 3 for three blanks. "@0MacroBegin" is one word, a key name of 12 bytes, so MacroBegin is
// looked for at 13. A wrong number of texts is reported at a closing quote: 29 is the one after a,
// 40 the one after b, where the second separator starts.
TEST_F(QmacTest, RefusesMalformedSourcesNamingTheByte) {
    struct Bad {
        std::string source;
        size_t offset;
        const char* says;
    };
    const std::vector<Bad> cases = {
        {"", 0, "empty"},
        {"   ", 3, "empty"},
        {"0  MacroBegin Find \"a\" Return \"\" Return", 0, "key name"},
        {"@0  MacroEnd Find \"a\" Return \"\" Return", 4, "MacroBegin"},
        {"@0MacroBegin Find \"a\" Return \"\" Return", 13, "MacroBegin"},
        {"@0  MacroBegin Replace \"a\" Return \"\" Return", 15, "unknown command \"Replace\""},
        {"@0  MacroBegin Find\" Return \"\" Return", 15, "unknown command"},
        {"@0  MacroBegin", 14, "command"},
        {"@0  MacroBegin Find a\" Return \"\" Return", 20, "expected \""},
        {"@0  MacroBegin Find \"a\" Return \"\"", 33, "does not end with"},
        {"@0  MacroBegin Find \" Return", 28, "does not end with"},
        {"@0  MacroBegin Find \"a\" Return", 22, "option letters are missing"},
        {"@0  MacroBegin FindReplace \"a\" Return \"w\" Return", 29, "three texts"},
        {"@0  MacroBegin FindReplace \"a\" Return \"b\" Return \"c\" Return \"\" Return", 40, "ambiguous"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = compileRaw(c.source);
        ASSERT_TRUE(r.status.exited) << tvterm::describe(r.status);
        EXPECT_EQ(r.status.code, 1);
        // The word before the number and the colon after it make the match exact: 4 is not found
        // in 40 or in 14.
        EXPECT_NE(r.err.find("byte " + std::to_string(c.offset) + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The first line feed must also be the last byte. An empty message would pass this line,
        // but not the two searches above.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(listing(), std::vector<std::string>{"$q.txt"}) << "no compiled file, no temporary left";
    }
}

TEST_F(QmacTest, FailedCompileLeavesAnEarlierMacroAlone) {
    // The old content is no valid macro, just a mark that shows whether the file was touched.
    writeFile(dir / "$q.mac", "earlier");
    auto r = compileRaw("@0  MacroBegin Nonsense");
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(readFile(dir / "$q.mac"), "earlier");
}

TEST_F(QmacTest, CommandLine) {
    // Names first, then any switches; an absolute name is a name, not a switch.
    writeFile(dir / "src", findSource("a", ""));
    // The absolute name starts with a slash as switches do, so its place before them has to
    // decide. The run below also passes /x, and an unfamiliar switch must not fail it.
    std::string absolute = (dir / "out.mac").string();
    auto r = run({QMAC_EXE, absolute, "src", "/b", "/a-", "/x"}, tvterm::defaultEnvironment());
    EXPECT_EQ(r.status.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(absolute));

    // No name, one name, three names and an empty output name: wrong usage ends with 2, while a
    // file that cannot be read or written ends with 1. The sizes 1, 2, 4 and 3 differ, so the size
    // printed tells which row failed.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{QMAC_EXE},
                                                 {QMAC_EXE, "out"},
                                                 {QMAC_EXE, "out", "src", "extra"},
                                                 {QMAC_EXE, "", "src"}}) {
        auto bad = run(argv, tvterm::defaultEnvironment());
        EXPECT_EQ(bad.status.code, 2) << argv.size();
        EXPECT_NE(bad.err.find("usage: qmac.exe"), std::string::npos) << bad.err;
    }

    auto missing = run({QMAC_EXE, "m.mac", "absent.txt"}, tvterm::defaultEnvironment());
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_NE(missing.err.find("absent.txt: cannot read"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "m.mac"));

    // A FIFO as the source is refused at once rather than waited on.
    ASSERT_TRUE(support::makeSpecialFile(dir / "fifo"));
    auto fifo = run({QMAC_EXE, "m.mac", "fifo"}, tvterm::defaultEnvironment());
    // Opening a FIFO for reading blocks while nobody has it open for writing, so a tool that
    // simply opened it would hang here.
    EXPECT_TRUE(fifo.status.ended);
    EXPECT_EQ(fifo.status.code, 1) << fifo.err;
    EXPECT_NE(fifo.err.find("fifo: cannot read: not a regular file"), std::string::npos) << fifo.err;

    // One byte more than the 1,048,576 the message names.
    writeFile(dir / "long.txt", std::string((1u << 20) + 1, 'x'));
    auto tooLong = run({QMAC_EXE, "m.mac", "long.txt"}, tvterm::defaultEnvironment());
    EXPECT_EQ(tooLong.status.code, 1);
    EXPECT_NE(tooLong.err.find("long.txt: cannot read: longer than 1048576 bytes"), std::string::npos)
        << tooLong.err;
    // Covers the FIFO and the long source together, as both were to write m.mac.
    EXPECT_FALSE(fs::exists(dir / "m.mac"));

    // The source is the valid one from above, so the failure can come only from the output's
    // missing folder.
    auto unwritable = run({QMAC_EXE, "no/such/dir/m.mac", "src"}, tvterm::defaultEnvironment());
    EXPECT_EQ(unwritable.status.code, 1);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

}  // namespace
}  // namespace macrotest
