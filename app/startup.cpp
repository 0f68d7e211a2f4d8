#include "app/startup.h"

#include "base/screen.h"
#include "input/form.h"
#include "input/keyboard.h"
#include "pc/pc.h"
#include "window/window.h"

using base::screenModuleFini;
using base::screenModuleInit;
using input::charClassModuleFini;
using input::charClassModuleInit;
using input::formModuleFini;
using input::formModuleInit;
using input::keyboardModuleFini;
using input::keyboardModuleInit;
using wm::windowModuleFini;
using wm::windowModuleInit;

namespace app {

namespace {

ProgramModules appModules;

// End steps, newest first. The String and list classes have nothing to undo.
void finishModules() {
    keyboardModuleFini();
    charClassModuleFini();
    screenModuleFini();
    formModuleFini();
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
    formModuleInit();
    screenModuleInit();
    charClassModuleInit();
    keyboardModuleInit();
    pc::exitProgram(entry(argc, argv));
}

}  // namespace app
