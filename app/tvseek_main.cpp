#include <string>
#include <vector>

#include "app/app.h"
#include "app/program_flow.h"
#include "posix/arguments.h"

// The arguments as bytes (on Windows from the UTF-16 command line, which
// the ANSI argv would lose).
int main(int argc, char** argv) {
    std::vector<std::string> arguments = posix::programArguments(argc, argv);
    std::vector<char*> words = posix::argvOf(arguments);
    app::runApplication(static_cast<int>(arguments.size()), words.data(), app::tvseekProgram);
}
