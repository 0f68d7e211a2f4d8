// A whole tvrepl run with the real companions and EDITOR=nano: q.exe asks
// about each occurrence itself, exactly the confirmed ones are replaced,
// and "e" hands the file to the real nano before the review goes on.
#include "tool_fixture.h"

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

}  // namespace
}  // namespace macrotest
