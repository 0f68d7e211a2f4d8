/*
 * Copies each argument into a string of its own, order kept.
 */
#include "posix/arguments.h"

namespace posix {

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
}

}  // namespace posix
