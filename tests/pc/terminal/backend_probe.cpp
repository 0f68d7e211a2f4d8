// A small program straight over the PC services, for the session tests:
// each mode exercises one part of the terminal backend.
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "tests/support/video_text.h"

namespace {

using support::putText;

int child(const char* program, bool redirect) {
    putText(0, 1, "PAGE", 0x17);
    pc::readKeystroke();
    const char* words[] = {"arg one", "$(touch planted)"};
    pc::Command command{program, words, 2, redirect ? "out.txt" : nullptr};
    int result = pc::runCommand(command);
    putText(0, 2, "result " + std::to_string(result), 0x17);
    pc::Keystroke key = pc::readKeystroke();
    putText(0, 3, std::string("key ") + static_cast<char>(key.character), 0x17);
    pc::readKeystroke();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    pc::setProgramName(argv[0]);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "usage") {
        pc::consoleLine("usage line");
        pc::exitProgram(0);
    }
    if (mode == "console") {
        putText(0, 0, "ABC", 0x17);
        pc::setCursorPosition(3, 5);
        pc::consoleLine("Searching......");
        pc::consoleWrite("x", 1);
        pc::readKeystroke();
        pc::exitProgram(0);
    }
    if (mode == "fail") {
        putText(0, 0, "ABC", 0x17);
        pc::consoleLine("before the key");
        pc::readKeystroke();
        pc::consoleLine("\aERROR in String object: memory allocation failure");
        pc::exitProgram(1);
    }
    if (mode == "child" && argc > 3) pc::exitProgram(child(argv[2], std::strcmp(argv[3], "redirect") == 0));
    if (mode == "terminate" && argc > 2) {
        // A temporary file as the programs make theirs: it must go with
        // its folder however the run ends.
        const char* path = pc::tempFilePath("temp.txt");
        std::FILE* temp = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (temp == nullptr) pc::exitProgram(3);
        std::fclose(temp);
        putText(0, 0, "WAITING", 0x17);
        pc::Command command{argv[2], nullptr, 0, "out.txt"};
        pc::runCommand(command);
        pc::readKeystroke();
        pc::exitProgram(0);
    }
    if (mode == "beep") {
        putText(0, 0, "BEEP", 0x17);
        pc::portOut(0x61, pc::portIn(0x61) | 3);
        pc::idleUntil(pc::clockHundredths() + 3);
        pc::portOut(0x61, pc::portIn(0x61) & 0xFC);
        pc::portOut(0x61, 1);  // only one of the two bits: silent
        pc::portOut(0x61, 3);
        pc::portOut(0x61, 3);  // already on: no second beep
        pc::readKeystroke();
        pc::exitProgram(0);
    }
    return 2;
}
