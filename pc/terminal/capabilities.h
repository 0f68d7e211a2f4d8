// What the terminal can do, from the environment and terminfo.
#pragma once

#include <string>

#include "pc/terminal/presenter.h"

namespace pc::terminal {

struct Capabilities {
    TerminalFeatures features;
    std::string enterScreen;  // alternate screen (smcup)
    std::string leaveScreen;  // normal screen (rmcup)
    std::string keypadOn;     // smkx
    std::string keypadOff;    // rmkx
};

// The inputs of the decision, so it can be made without a terminal.
struct Environment {
    const char* noColor = nullptr;    // NO_COLOR
    const char* colorTerm = nullptr;  // COLORTERM
    const char* locale = nullptr;     // the first set of LC_ALL, LC_CTYPE, LANG
    int colours = -1;                 // terminfo "colors"; -1 unknown
};

ColourModel chooseColourModel(const Environment& environment);
bool localeIsUtf8(const char* locale);

// Reads terminfo for $TERM (nothing is written to the terminal); without a
// terminfo entry, the ANSI sequences every terminal of today knows.
Capabilities detectCapabilities(int terminalFd);

}  // namespace pc::terminal
