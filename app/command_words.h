// The argument words of an outside program's command.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace app {

struct CommandWords {
    static constexpr uint16_t maxWords = 300;
    static constexpr uint16_t storageSize = 1024;

    const char* words[maxWords];
    uint16_t count = 0;
    char storage[storageSize];
    uint16_t used = 0;

    // One word, exactly as given (a search text or a file name).
    void add(const char* word);
    // The words of a text split at blanks and tabs; a double-quoted part
    // keeps its blanks and loses its quotes ("my notes/*.txt").
    void split(const char* text);
    // Run with the keyboard watched: the user may stop it. `environment` and
    // `whileRunning` as pc::Command and pc::runStoppableCommand take them.
    int runStoppable(const char* programName, const char* outputFile, const char* errorFile,
                     const char* const* environment = nullptr, pc::WhileRunning whileRunning = nullptr) const;
    // Run with our screen kept as it is, to its end: a program that never
    // uses the terminal; its output into `outputFile`, else with its errors
    // into `errorFile`. What is typed meanwhile waits for the next read.
    int runBesideScreen(const char* programName, const char* outputFile, const char* errorFile) const;
    // Run on the terminal itself: a program the user works in.
    int runOnTerminal(const char* programName) const;
};

}  // namespace app
