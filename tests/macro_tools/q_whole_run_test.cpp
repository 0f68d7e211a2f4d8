// A whole tvrepl run with the real companions and EDITOR=nano: q.exe asks
// about each occurrence itself, exactly the confirmed ones are replaced,
// and "e" hands the file to the real nano before the review goes on.
#include "terminal_fixture.h"

namespace macrotest {
namespace {

constexpr int waitMs = 15000;

class WholeRunWithNano : public TerminalTest {
protected:
    void SetUp() override {
        if (onPath("nano").empty()) GTEST_SKIP() << "nano is not installed";
        TerminalTest::SetUp();
        env = tvterm::with(env, "PATH=/usr/bin:/bin");
        env = tvterm::with(env, "EDITOR=nano");
        fs::create_directories(dir / "work" / "sub dir");
        writeFile(dir / "work" / "a.txt", "one colour\r\n\ttwo colour colour\r\n");
        writeFile(dir / "work" / "sub dir" / "b.txt", "caf\xC3\xA9 colour \xE9");
        writeFile(dir / "work" / "c.txt", "nothing here\n");
    }
};

TEST_F(WholeRunWithNano, ExactlyTheConfirmedOccurrencesAreReplaced) {
    std::string error;
    auto s = tvterm::TermSession::start({TVREPL_PROGRAM, "-WD", "*.txt"}, env,
                                        {80, 25, (dir / "work").string()}, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->waitForText("Find:", waitMs)) << s->dump();
    s->send("colour\r");
    s->send("color\r");
    s->send("\r\r");
    ASSERT_TRUE(s->waitForText("a.txt", waitMs)) << s->dump();
    s->send("y");
    for (const char* answer : {"y", "n", "y"}) {
        ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
        s->sendAfter(100, answer);
    }
    ASSERT_TRUE(s->waitForText("sub dir/b.txt", waitMs)) << s->dump();
    s->send("y");
    ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
    s->sendAfter(100, "e");
    // The real nano, at the occurrence: a marker there, then leave without
    // saving.
    ASSERT_TRUE(s->waitForText("GNU nano", waitMs)) << s->dump();
    s->sendAfter(500, "Z");
    s->sendAfter(300, "\x18");
    ASSERT_TRUE(s->waitForText("Save modified buffer", waitMs)) << s->dump();
    EXPECT_TRUE(s->contains("caf\xC3\xA9 Zcolour")) << s->dump();
    s->sendAfter(100, "n");
    expectExitZero(*s, waitMs);
    EXPECT_EQ(tvterm::notGivenBack(*s), "") << s->dump();
    EXPECT_EQ(readFile(dir / "work" / "a.txt"), "one color\r\n\ttwo colour color\r\n");
    EXPECT_EQ(readFile(dir / "work" / "sub dir" / "b.txt"), "caf\xC3\xA9 colour \xE9");
    EXPECT_EQ(readFile(dir / "work" / "c.txt"), "nothing here\n");
    for (const char* temp : {"$grep.lst", "$q.txt", "$q.mac"})
        EXPECT_FALSE(fs::exists(dir / "work" / temp)) << temp;
}

// tvseek with nano, which cannot be given a search: q.exe's occurrence
// screen reaches every whole-word occurrence with next and previous, opens
// the real nano at the one on screen, and comes back to it afterwards.
TEST_F(WholeRunWithNano, TvseekShowsEveryOccurrenceOneKeyAway) {
    writeFile(dir / "work" / "a.txt", "colour colours\r\n\tdiscolour colour_x colour.\r\nend colour\r\n");
    std::string error;
    auto s = tvterm::TermSession::start({TVSEEK_PROGRAM, "-WD", "*.txt"}, env,
                                        {80, 25, (dir / "work").string()}, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->waitForText("Find:", waitMs)) << s->dump();
    s->send("colour\r");
    s->send("\r\r");
    ASSERT_TRUE(s->waitForText("a.txt", waitMs)) << s->dump();
    s->send("y");
    for (const char* header :
         {"Line 1, occurrence 1 of 3", "Line 2, occurrence 2 of 3", "Line 3, occurrence 3 of 3"}) {
        ASSERT_TRUE(s->waitForText(header, waitMs)) << s->dump();
        s->send("n");
    }
    s->send("p");
    ASSERT_TRUE(s->waitForText("Line 2, occurrence 2 of 3", waitMs)) << s->dump();
    size_t entries = tvterm::altScreenEntries(*s);
    s->send("e");
    ASSERT_TRUE(s->waitForText("GNU nano", waitMs)) << s->dump();
    s->sendAfter(500, "Z");
    s->sendAfter(300, "\x18");
    ASSERT_TRUE(s->waitForText("Save modified buffer", waitMs)) << s->dump();
    EXPECT_TRUE(s->contains("colour_x Zcolour.")) << s->dump();
    s->sendAfter(100, "n");
    ASSERT_TRUE(s->waitFor(
        [&](const tvterm::TermSession& t) {
            return tvterm::altScreenEntries(t) > entries && t.contains("Line 2, occurrence 2 of 3");
        },
        waitMs))
        << s->dump();
    s->send("n");
    ASSERT_TRUE(s->waitForText("Line 3, occurrence 3 of 3", waitMs)) << s->dump();
    s->send("q");
    ASSERT_TRUE(s->waitForText("sub dir/b.txt", waitMs)) << s->dump();
    s->send("n");
    expectExitZero(*s, waitMs);
    EXPECT_EQ(tvterm::notGivenBack(*s), "") << s->dump();
    EXPECT_EQ(readFile(dir / "work" / "a.txt"),
              "colour colours\r\n\tdiscolour colour_x colour.\r\nend colour\r\n");
}

}  // namespace
}  // namespace macrotest
