// Start and end of a program: the modules' start steps in their fixed order,
// the entry, then the end steps in reverse, also when the program ends with
// an exit status from anywhere.
#pragma once

namespace app {

struct ProgramModules {
    void (*appInit)();  // the application module's own; may be null
    void (*appFini)();
};

// Never returns: ends through pc::exitProgram with the entry's result.
[[noreturn]] void runProgram(int argc, char** argv, int (*entry)(int, char**), const ProgramModules& modules);

}  // namespace app
