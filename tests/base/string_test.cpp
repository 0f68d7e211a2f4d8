/*
 * Checks how String sizes its buffer, copies it, bounds its reads and reports errors. Failures are
 * injected with base::failNextAllocations; an error then goes through the static
 * String::stringErrorHandler, normally stringError, which prints a message and leaves through
 * pc::exitProgram. In the fake that call throws ExitCalled, and exitStatusOf turns it into a
 * number a test can compare. The handler and the pending failure count are global, so the fixture
 * puts both back before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/allocation.h"
#include "base/string_object.h"
#include "pc/fake/fake.h"

namespace base {
namespace {

class StringTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::fake::reset();
        base::failNextAllocations(0);
        String::stringErrorHandler = stringError;
    }
    // A test that stops early can leave a failure armed or its own handler installed, and both
    // would act on whatever test runs next.
    void TearDown() override {
        base::failNextAllocations(0);
        String::stringErrorHandler = stringError;
    }
};

TEST_F(StringTest, CapacityRoundsUpPastTheLength) {
    struct {
        const char* text;
        // Capacity is the smallest multiple of 8 greater than the length, which leaves room for
        // the terminating zero: 7 characters fit in 8 bytes, but 8 characters need 16.
        uint16_t length, capacity;
    } const cases[] = {
        {nullptr, 0, 8},
        {"", 0, 8},
        {"a", 1, 8},
        {"abcdefg", 7, 8},
        {"abcdefgh", 8, 16},
        {"abcdefghijklmno", 15, 16},
        {"abcdefghijklmnop", 16, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        String s(c.text);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.capacity, c.capacity);
        // A null source gives an empty string with a real buffer, so text can be read without a
        // null check.
        EXPECT_STREQ(s.text, c.text ? c.text : "");
    }
    String empty;
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.capacity, 8);
    EXPECT_STREQ(empty.text, "");
}

TEST_F(StringTest, LongestTextThatFits) {
    // 65527 characters and the terminator fill 65528 bytes, the largest multiple of 8 that a
    // 16-bit capacity can hold.
    std::string longest(65527, 'x');
    String s(longest.c_str());
    EXPECT_EQ(s.length, 65527);
    EXPECT_EQ(s.capacity, 65528);
    EXPECT_EQ(s.text[65527], 0);
    EXPECT_EQ(s.charAt(65526), 'x');
}

TEST_F(StringTest, CopiesHaveTheirOwnBuffer) {
    long before = base::outstandingAllocations();
    {
        // On the heap so that it can be destroyed before its copies.
        auto original = new String("Replace");
        String copy(*original);
        EXPECT_NE(copy.text, original->text);
        EXPECT_EQ(copy.length, original->length);
        EXPECT_EQ(copy.capacity, original->capacity);

        String assigned("a title that is long");
        assigned = *original;
        EXPECT_NE(assigned.text, original->text);
        // The 20-character title had a capacity of 24, so 8 shows that the capacity came from the
        // source.
        EXPECT_EQ(assigned.capacity, 8);  // taken over, not kept
        EXPECT_EQ(assigned.length, 7);

        // Changing the buffer and then freeing it exposes sharing: a copy that pointed to the same
        // memory would show the X or read freed memory.
        original->text[0] = 'X';
        delete original;
        EXPECT_STREQ(copy.text, "Replace");
        EXPECT_STREQ(assigned.text, "Replace");

        copy = assigned;
        // The temporary dies at the end of this statement, so assigned needs a buffer of its own
        // here too.
        assigned = String("other");
        EXPECT_STREQ(copy.text, "Replace");
    }
    // The inner block has ended, so all its Strings are gone. A higher count would mean a leak,
    // for instance an assignment that dropped its old buffer without freeing it.
    EXPECT_EQ(base::outstandingAllocations(), before);
}

TEST_F(StringTest, CopyKeepsTheCapacityOfItsSource) {
    String wide("abcdefghijklmnop");  // capacity 24
    String narrow("ab");
    narrow = wide;
    String shortened(narrow);
    EXPECT_EQ(narrow.capacity, 24);
    EXPECT_EQ(shortened.capacity, 24);
    EXPECT_STREQ(shortened.text, "abcdefghijklmnop");
}

TEST_F(StringTest, SelfAssignmentChangesNothing) {
    String s("Search");
    char* buffer = s.text;
    String& alias = s;
    s = alias;
    // The same pointer shows that nothing was reallocated. Freeing the old buffer before copying
    // would destroy the source, as both are one object.
    EXPECT_EQ(s.text, buffer);
    EXPECT_STREQ(s.text, "Search");
    EXPECT_EQ(s.length, 6);
    EXPECT_EQ(s.capacity, 8);
}

TEST_F(StringTest, CharAtGivesZeroFromTheLengthOn) {
    String s("abc");
    EXPECT_EQ(s.charAt(0), 'a');
    EXPECT_EQ(s.charAt(2), 'c');
    // The limit is the length, not the capacity: 3 is the terminator, 4 and 7 lie inside the
    // 8-byte buffer but past the text, and 8 is the first byte beyond the buffer.
    for (uint16_t index : {3, 4, 7, 8, 65535}) EXPECT_EQ(s.charAt(index), 0) << index;
    String empty;
    for (uint16_t index : {0, 1, 65535}) EXPECT_EQ(empty.charAt(index), 0) << index;
}

// Status of pc::exitProgram, or -1 when the action returned normally.
int exitStatusOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const pc::fake::ExitCalled& exit) {
        return exit.status;
    }
    return -1;
}

// At namespace scope so that the hook, a lambda without captures, can count in it.
int exitHookRuns = 0;

TEST_F(StringTest, AllocationFailureEndsTheProgramWithItsMessage) {
    String source("source text");
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"default",
         [] {
             base::failNextAllocations(1);
             String s;
         }},
        {"from text",
         [] {
             base::failNextAllocations(1);
             String s("hello");
         }},
        {"copy",
         [&] {
             base::failNextAllocations(1);
             String s(source);
         }},
        {"assignment",
         [&] {
             String s("x");
             // Armed only after s exists; otherwise the failure would hit its constructor and the
             // assignment would never run.
             base::failNextAllocations(1);
             s = source;
         }},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        // Empties the console text as well, so each row compares a single message.
        pc::fake::reset();
        exitHookRuns = 0;
        pc::setExitHook([] { ++exitHookRuns; });
        EXPECT_EQ(exitStatusOf(action), 1);
        EXPECT_EQ(pc::fake::console(), "\aERROR in String object: memory allocation failure\n");
        EXPECT_EQ(exitHookRuns, 1);
        // If an action made no allocation, its failure would still be pending and would hit the
        // next row.
        base::failNextAllocations(0);
    }
}

TEST_F(StringTest, TextTooLongForTheCapacityIsCodeOne) {
    // One character over the limit: with the terminator the size rounds up to 65536, which 16 bits
    // cannot hold.
    std::string tooLong(65528, 'y');
    EXPECT_EQ(exitStatusOf([&] { String s(tooLong.c_str()); }), 1);
    EXPECT_EQ(pc::fake::console(), "\aERROR in String object: exceeded 65535 character limit\n");

    pc::fake::reset();
    // 70000 - 65536 = 4464, which looks like a valid length, so the check has to come before the
    // length is narrowed to 16 bits.
    std::string farTooLong(70000, 'y');  // would wrap to a short length in 16 bits
    EXPECT_EQ(exitStatusOf([&] { String s(farTooLong.c_str()); }), 1);
    EXPECT_EQ(pc::fake::console(), "\aERROR in String object: exceeded 65535 character limit\n");
}

struct HandlerCalled {
    uint16_t code;
};

TEST_F(StringTest, ErrorsGoThroughTheClassHandler) {
    // Throwing carries the code out of the handler and skips the default message and exit, which
    // is why the console stays empty. Code 0 is a failed allocation and code 1 a text that is too
    // long.
    String::stringErrorHandler = [](uint16_t code) { throw HandlerCalled{code}; };
    std::string tooLong(65528, 'z');
    const std::pair<uint16_t, std::function<void()>> cases[] = {
        {0,
         [] {
             base::failNextAllocations(1);
             String s("abc");
         }},
        {1, [&] { String s(tooLong.c_str()); }},
    };
    for (const auto& [code, action] : cases) {
        try {
            action();
            ADD_FAILURE() << "no handler call for code " << code;
        } catch (const HandlerCalled& called) {
            EXPECT_EQ(called.code, code);
        }
    }
    EXPECT_EQ(pc::fake::console(), "");
}

TEST_F(StringTest, AHandlerThatReturnsStillEndsTheProgram) {
    // Once the handler returns, there is still no buffer to work with, so the String must not be
    // used. The program ends with the same message and status as under the default handler.
    String::stringErrorHandler = [](uint16_t) {};
    base::failNextAllocations(1);
    EXPECT_EQ(exitStatusOf([] { String s("abc"); }), 1);
    EXPECT_EQ(pc::fake::console(), "\aERROR in String object: memory allocation failure\n");
}

TEST_F(StringTest, UnknownCodePrintsOnlyThePrefix) {
    // A code without a message of its own still prints the line end and exits with status 1.
    EXPECT_EQ(exitStatusOf([] { stringError(7); }), 1);
    EXPECT_EQ(pc::fake::console(), "\aERROR in String object: \n");
}

}  // namespace
}  // namespace base
