/*
 * Gathers argument words in call order, from single words and from split text, then hands the same
 * array and count to pc in one of three ways of running a program.
 */
#include "app/command_words.h"

#include <cstring>

namespace app {

void CommandWords::add(const char* word) {
    // Only the pointer is kept, so the caller's string must outlive the run; a word past the 300th
    // is dropped without notice.
    if (count < maxWords) words[count++] = word;
}

void CommandWords::split(const char* text) {
    while (*text) {
        while (*text == ' ' || *text == '\t') ++text;
        if (!*text) break;
        // The texts split here come from 256-byte buffers, so storage never
        // runs out; refuse rather than overflow if it ever would.
        if (count == maxWords) return;
        // Points into this object's own storage, so a copied object's words would still point into
        // the original.
        char* word = storage + used;
        uint16_t length = 0;
        bool quoted = false;
        for (; *text && (quoted || (*text != ' ' && *text != '\t')); ++text) {
            // Quotes may open mid-word: a"b c"d gives the one word ab cd, and "" gives an empty
            // word.
            if (*text == '"') {
                quoted = !quoted;
                continue;
            }
            // Keeps a byte for the ending zero; on refusal the unfinished word is not counted,
            // earlier ones stay.
            if (used + length + 1 >= storageSize) return;
            word[length++] = *text;
        }
        word[length] = 0;
        used = static_cast<uint16_t>(used + length + 1);
        words[count++] = word;
    }
}

int CommandWords::runStoppable(const char* programName, const char* outputFile, const char* errorFile,
                               const char* const* environment, pc::WhileRunning whileRunning) const {
    pc::Command command{programName, words, count, outputFile, errorFile};
    command.environment = environment;
    return pc::runStoppableCommand(command, whileRunning);
}

int CommandWords::runBesideScreen(const char* programName, const char* outputFile, const char* errorFile) const {
    pc::Command command{programName, words, count, outputFile, errorFile};
    command.keepsScreen = true;
    return pc::runCommand(command);
}

int CommandWords::runOnTerminal(const char* programName) const {
    pc::Command command{programName, words, count, nullptr};
    command.onTerminal = true;
    return pc::runCommand(command);
}

}  // namespace app
