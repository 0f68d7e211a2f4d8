// The program's arguments as byte strings: argv itself on POSIX; on
// Windows the UTF-16 command line split by CommandLineToArgvW and narrowed
// (windows/wide.h), since the ANSI argv loses every character outside the
// code page.
#pragma once

#include <string>
#include <vector>

namespace posix {

// argv[0] first, as main gets it.
std::vector<std::string> programArguments(int argc, char** argv);

// Pointers into `arguments`, ended by a null, for code written for argv.
inline std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    std::vector<char*> out;
    for (std::string& a : arguments) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace posix
