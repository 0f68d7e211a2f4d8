#include "app/command_words.h"

#include <cstring>

void CommandWords::add(const char* word) {
    if (count < maxWords) words[count++] = word;
}

void CommandWords::split(const char* text) {
    while (*text) {
        while (*text == ' ' || *text == '\t') ++text;
        if (!*text) break;
        size_t length = std::strcspn(text, " \t");
        // The texts split here come from 256-byte buffers, so storage never
        // runs out; refuse rather than overflow if it ever would.
        if (count == maxWords || used + length + 1 > storageSize) return;
        char* word = storage + used;
        std::memcpy(word, text, length);
        word[length] = 0;
        used = static_cast<uint16_t>(used + length + 1);
        words[count++] = word;
        text += length;
    }
}

int CommandWords::run(const char* programName, const char* outputFile) const {
    pc::Command command{programName, words, count, outputFile};
    return pc::runCommand(command);
}
