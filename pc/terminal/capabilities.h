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
    // One of the strings above holds a query the terminal answers (the
    // Linux console's cursor shape ESC [ ? 0 c reads as a device-attributes
    // request to st): its late answers must be read before the terminal goes
    // back, or the shell shows them.
    bool repliesPossible = false;
};

// Whether `sequences` hold a query a terminal answers: device attributes
// (CSI ... c), a status report (CSI ... n), DECID (ESC Z) or ENQ.
bool asksForReply(const std::string& sequences);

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
