/*
 * Works out what the terminal can show and which strings switch its modes, without sending it
 * anything. detectCapabilities gathers the environment variables and the terminfo entry, leaves
 * the colour decision to chooseColourModel, and falls back to fixed ANSI strings where terminfo
 * has none. The resulting strings are finally searched for queries the terminal would answer.
 */
#include "pc/terminal/capabilities.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

#include "text/chars.h"

// term.h defines macros for every capability name; keep them out of the way.
#undef columns
#undef lines

namespace pc::terminal {

namespace {

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

const char* firstLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, so an empty LC_ALL still lets LC_CTYPE or LANG
        // decide.
        if (isSet(value)) return value;
    }
    return nullptr;
}

// A terminfo string without its padding delays ($<5>), or the
// fallback when the terminal has no such capability.
std::string capability(bool haveTerminfo, const char* name, const char* fallback) {
    if (!haveTerminfo) return fallback;
    char* value = tigetstr(const_cast<char*>(name));
    // tigetstr returns null for an absent capability and -1 cast to a pointer for a name that is
    // no string capability; neither may be dereferenced.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return fallback;
    std::string result;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                // Stops on the '>' itself, which the loop's increment then steps over. A "$<" with
                // no closing '>' is copied as ordinary text.
                p = end;
                continue;
            }
        }
        result += *p;
    }
    return result;
}

}  // namespace

bool asksForReply(const std::string& sequences) {
    for (size_t i = 0; i < sequences.size(); ++i) {
        const char c = sequences[i];
        if (c == '\x05') return true;
        if (c != '\x1b' || i + 1 >= sequences.size()) continue;
        if (sequences[i + 1] == 'Z') return true;
        if (sequences[i + 1] != '[') continue;
        size_t j = i + 2;
        // In ESC [ ? 0 c this skips "?0" and stops at the final byte c, which makes it a query;
        // ESC [ ? 25 h ends in h and is passed over.
        while (j < sequences.size() && static_cast<unsigned char>(sequences[j]) >= 0x20 &&
               static_cast<unsigned char>(sequences[j]) < 0x40)
            ++j;  // parameters and intermediates
        if (j < sequences.size() && (sequences[j] == 'c' || sequences[j] == 'n')) return true;
        i = j;
    }
    return false;
}

bool localeIsUtf8(const char* locale) {
    if (locale == nullptr) return false;
    std::string lower;
    for (const char* p = locale; *p != '\0'; ++p) {
        lower += text::lowerAscii(*p);
    }
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

ColourModel chooseColourModel(const Environment& environment) {
    if (isSet(environment.noColor)) return ColourModel::monochrome;
    // A known count below 8 wins over COLORTERM, while -1 (unknown) passes through and ends as 8
    // colours unless COLORTERM says more. A count of 256 without COLORTERM gives the 16-colour
    // model.
    if (environment.colours >= 0 && environment.colours < 8) return ColourModel::monochrome;
    if (environment.colorTerm != nullptr && (std::strcmp(environment.colorTerm, "truecolor") == 0 ||
                                             std::strcmp(environment.colorTerm, "24bit") == 0)) {
        return ColourModel::trueColour;
    }
    if (environment.colours >= 16) return ColourModel::colours16;
    return ColourModel::colours8;
}

Capabilities detectCapabilities(int terminalFd) {
    int error = 0;
    const char* term = std::getenv("TERM");
    // Passing an error pointer makes setupterm return on an unknown terminal; with a null one it
    // would print a message and end the program.
    bool haveTerminfo = isSet(term) && setupterm(term, terminalFd, &error) == OK;

    Environment environment;
    environment.noColor = std::getenv("NO_COLOR");
    environment.colorTerm = std::getenv("COLORTERM");
    environment.locale = firstLocale();
    if (haveTerminfo) {
        environment.colours = tigetnum(const_cast<char*>("colors"));
        // A negative count from an entry that was found means no colour, so it must not stay at
        // -1, which chooseColourModel takes as unknown.
        if (environment.colours < 0) environment.colours = 0;  // no colour capability at all
    } else if (isSet(term) && std::strcmp(term, "dumb") == 0) {
        environment.colours = 0;
    }

    Capabilities caps;
    caps.features.colours = chooseColourModel(environment);
    caps.features.utf8 = localeIsUtf8(environment.locale);
    // tigetflag gives -1 for a name that is no boolean capability, so only a positive result
    // counts.
    caps.features.backgroundColourErase = haveTerminfo ? tigetflag(const_cast<char*>("bce")) > 0 : false;
    if (haveTerminfo) {
        char* repeat = tigetstr(const_cast<char*>("rep"));
        // Only the ANSI form (CSI n b) is what the presenter sends.
        caps.features.repeat = repeat != nullptr && repeat != reinterpret_cast<char*>(-1) &&
                               std::strstr(repeat, "\x1b[") != nullptr &&
                               std::strstr(repeat, "%db") != nullptr;
    }
    caps.features.cursorInvisible = capability(haveTerminfo, "civis", "\x1b[?25l");
    caps.features.cursorNormal = capability(haveTerminfo, "cnorm", "\x1b[?25h");
    caps.enterScreen = capability(haveTerminfo, "smcup", "\x1b[?1049h");
    caps.leaveScreen = capability(haveTerminfo, "rmcup", "\x1b[?1049l");
    // The keypad strings have no fallback: without the capability they stay empty and nothing is
    // sent.
    caps.keypadOn = capability(haveTerminfo, "smkx", "");
    caps.keypadOff = capability(haveTerminfo, "rmkx", "");
    caps.repliesPossible = asksForReply(caps.features.cursorInvisible + caps.features.cursorNormal +
                                        caps.enterScreen + caps.leaveScreen + caps.keypadOn + caps.keypadOff);
    // Comes last because tigetstr's pointers belong to this terminal entry; by now capability has
    // copied the strings and the repeat string has been tested.
    if (haveTerminfo) del_curterm(cur_term);
    return caps;
}

}  // namespace pc::terminal
