// Runs of the application module on the in-memory PC, in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/job.h"
#include "app/match_list.h"
#include "app/program_flow.h"
#include "app/search_dialog.h"
#include "pc/fake/fake.h"
#include "tests/support/files.h"

namespace app {

class AppTest : public ::testing::Test {
public:
    void SetUp() override {
        pc::fake::reset();
        std::memset(&state, 0, sizeof state);
        program = &tvreplProgram;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
    }
    void TearDown() override {
        pc::fake::reset();  // the private folder goes with the machine
        std::filesystem::current_path(previous);
    }

    // argv as a C program gets it: writable words.
    struct Args {
        std::vector<std::string> words;
        std::vector<char*> pointers;
        explicit Args(std::vector<std::string> given) : words(std::move(given)) {
            for (std::string& w : words) pointers.push_back(w.data());
            pointers.push_back(nullptr);
        }
        int argc() const { return static_cast<int>(words.size()); }
        char** argv() { return pointers.data(); }
    };

    static void writeFile(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(support::writeFile(name, bytes)) << name;
    }
    static std::string readFile(const std::string& name) { return support::readFile(name, "<missing>"); }

    support::ScratchFolder scratch{"tvrepl-app"};
    std::filesystem::path previous;
};

}  // namespace app
