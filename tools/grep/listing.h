// What grep.com prints: the "File x:" lines of the files that matched and the
// messages about the rest.
#pragma once
#include <string>
#include <vector>

namespace grep {

// The system's text for an errno value.
std::string errorText(int err);

// Matches and problems as one worker finds them; merged and put in order at the end.
struct Listing {
    std::vector<std::string> matches;   // names as reached from here
    std::vector<std::string> problems;  // one line each, without the line end

    // A line feed would end the list line early and let the rest of the name pass
    // for a line of its own: such a name is reported instead of listed.
    void match(std::string name);
    void problem(const std::string& name, int err);  // "" is the current folder

    void take(Listing&& other);
    // Sorted, each once: the order does not depend on the workers.
    void finish();
};

// Writes the list to fd as grep.com gives it, a piece at a time: a long list
// needs no second copy in memory. False when a write failed (errno says why).
bool writeLines(int fd, const std::vector<std::string>& matches);

}  // namespace grep
