#include "app/startup.h"

#include "base/screen.h"
#include "pc/pc.h"
#include "window/window.h"

using base::screenModuleFini;
using base::screenModuleInit;
using window::windowModuleFini;
using window::windowModuleInit;

namespace app {

namespace {

ProgramModules appModules;

// End steps, newest first. The form fields, character classes, keyboard,
// String and list classes have nothing to start or undo.
void finishModules() {
    screenModuleFini();
    windowModuleFini();
    if (appModules.appFini) appModules.appFini();
}

}  // namespace

void runProgram(int argc, char** argv, int (*entry)(int, char**), const ProgramModules& modules) {
    appModules = modules;
    if (argc > 0 && argv[0]) pc::setProgramName(argv[0]);
    pc::setExitHook(finishModules);
    if (appModules.appInit) appModules.appInit();
    windowModuleInit();
    screenModuleInit();
    pc::exitProgram(entry(argc, argv));
}

}  // namespace app
