// DOS services of the in-memory PC: environment, programs, console, files, exit.
#include <unistd.h>

#include <cstring>

#include "pc/fake/machine.h"
#include "posix/files.h"
#include "posix/process.h"
#include "posix/temp_folder.h"

namespace pc::fake {

// findProgram() answers from this set alone. Running a command does not look here, so a program
// can be scripted without being found.
void addProgram(const std::string& fileName) { machine().programs.insert(fileName); }

// Replaces the result and the effect but carries over the run time, so this and scriptRunTime()
// may be called in either order.
void scriptResult(const std::string& program, int result,
                  std::function<void(const RecordedCommand&)> effect) {
    uint32_t runTime = machine().scripts[program].runTime;
    machine().scripts[program] = Script{result, std::move(effect), runTime};
}

void scriptRunTime(const std::string& program, uint32_t hundredths) {
    machine().scripts[program].runTime = hundredths;
}

const std::vector<RecordedCommand>& commands() { return machine().commands; }
const std::vector<std::string>& deletedFiles() { return machine().deletedFiles; }

void setEnvironment(const std::string& name, const std::string& value) {
    machine().environment[name] = value;
}

const std::string& console() { return machine().console; }

void clearConsole() {
    machine().console.clear();
    machine().consoleWrites.clear();
}

const std::vector<ConsoleWrite>& consoleWrites() { return machine().consoleWrites; }

const std::string& errorOutput() { return machine().errorOutput; }

std::string tempFolder() { return machine().tempFolder; }

const std::string& laterReports() { return machine().laterReports; }

}  // namespace pc::fake

namespace pc {

using fake::machine;

// The pointer leads into the machine's own string, so it holds only until that name is set again
// or erased.
const char* getEnvironment(const char* name) {
    if (!name) return nullptr;
    auto found = machine().environment.find(name);
    return found == machine().environment.end() ? nullptr : found->second.c_str();
}

void setEnvironment(const char* name, const char* value) {
    if (!name) return;
    // Null erases the name, while an empty string stays as a value that getEnvironment() finds.
    if (value)
        machine().environment[name] = value;
    else
        machine().environment.erase(name);
}

bool findProgram(const char* fileName) { return fileName && machine().programs.count(fileName) != 0; }

namespace {

// Copies each string, since the command's pointers belong to the caller. A null word becomes an
// empty one, so the recorded words still number wordCount and keep their places.
fake::RecordedCommand record(const Command& command, bool stoppable) {
    fake::RecordedCommand recorded;
    recorded.program = command.program ? command.program : "";
    for (uint16_t i = 0; i < command.wordCount; ++i) {
        recorded.words.push_back(command.words && command.words[i] ? command.words[i] : "");
    }
    recorded.outputFile = command.outputFile ? command.outputFile : "";
    recorded.errorFile = command.errorFile ? command.errorFile : "";
    recorded.onTerminal = command.onTerminal;
    recorded.keepsScreen = command.keepsScreen;
    recorded.stoppable = stoppable;
    // The environment list ends with a null pointer; a null list counts as empty.
    for (const char* const* e = command.environment; e && *e; ++e) recorded.environment.push_back(*e);
    machine().commands.push_back(recorded);
    return recorded;
}

// Redirections make new files before the program starts, as the terminal's do.
bool makeRedirections(const Command& command) {
    // A null name means no redirection. The files are closed at once, left for the scripted effect
    // to fill. If the second cannot be made, the first stays.
    for (const char* file : {command.outputFile, command.errorFile}) {
        if (!file) continue;
        int handle = posix::fileCreateNew(file);
        if (handle < 0) return false;
        posix::fileClose(handle);
    }
    return true;
}

int runScripted(const fake::RecordedCommand& recorded, WhileRunning whileRunning = nullptr) {
    auto found = machine().scripts.find(recorded.program);
    // A program without a script succeeds at once: result 0, and the clock stands still.
    if (found == machine().scripts.end()) return 0;
    // A copy: the effect may script this program anew.
    fake::Script script = found->second;
    if (script.effect) script.effect(recorded);
    // The effect has already happened when time starts to pass. Time moves in whole steps of 10: a
    // run time of 25 gives steps at 10 and 20, and one below 10 gives none. In each step onIdle
    // sees the clock before it moves, and whileRunning gets the time run so far.
    for (uint32_t t = 10; t <= script.runTime; t += 10) {
        if (machine().onIdle) machine().onIdle();
        machine().clock += 10;
        if (whileRunning) whileRunning(t);
    }
    return script.result;
}

}  // namespace

int runCommand(const Command& command) {
    fake::RecordedCommand recorded = record(command, false);
    // The command is already recorded, so a test sees it even though its effect never runs.
    if (!makeRedirections(command)) return 1;
    return runScripted(recorded);
}

// Recorded as well as done, so a test sees which files a run removed.
int fileDelete(const char* name) {
    // Noted before the attempt, so a deletion that fails is listed too.
    machine().deletedFiles.push_back(name);
    return posix::eraseFile(name) ? 0 : 1;
}

int runStoppableCommand(const Command& command, WhileRunning whileRunning) {
    fake::RecordedCommand recorded = record(command, true);
    if (!makeRedirections(command)) return 1;
    return runScripted(recorded, whileRunning);
}

const char* tempFilePath(const char* name) {
    const char* path = posix::tempFilePath("tvrepl-fake", name);
    // Copied into the machine, so a test can still ask for the folder's name after exitProgram()
    // has removed it.
    if (path && posix::tempFolder()) machine().tempFolder = posix::tempFolder();
    return path;
}

bool isTempFile(const char* name) { return posix::isTempFile(name); }

void reportLater(const char* text) {
    machine().laterReports += text ? text : "";
    machine().laterReports += '\n';
}

namespace {

void captureConsole(std::string text) {
    fake::Machine& m = machine();
    // Appended before the text is moved into the list of writes below, which also keeps where the
    // cursor stood.
    m.console += text;
    m.consoleWrites.push_back({std::move(text), m.cursorRow, m.cursorColumn});
}

}  // namespace

void consoleWrite(const char* text, size_t length) {
    if (text) captureConsole(std::string(text, length));
}

void consoleLine(const char* text) { captureConsole(std::string(text ? text : "") + "\n"); }

void errorLine(const char* text) {
    if (text) machine().errorOutput.append(text);
    machine().errorOutput.push_back('\n');
}

// The in-memory PC's names are already in its character set.
void fileNameForDisplay(const char* name, char* out, size_t outSize) {
    if (outSize == 0) return;
    // strncpy writes no final zero when the name fills the space, hence the next line. With
    // outSize 5, "report" comes out as "repo".
    std::strncpy(out, name, outSize - 1);
    out[outSize - 1] = 0;
}

void exitProgram(int status) {
    fake::Machine& m = machine();
    if (m.exitHook && !m.exitHookRan) {
        // Set before the call, so a hook that itself calls exitProgram() is not entered again.
        m.exitHookRan = true;
        m.exitHook();
    }
    posix::removeTempFolder();
    // Thrown in place of ending the process, so the test that ran the program can catch the status
    // and go on.
    throw fake::ExitCalled{status};
}

void setExitHook(void (*hook)()) {
    machine().exitHook = hook;
    // A newly set hook may run even if an earlier one already has.
    machine().exitHookRan = false;
}

void setProgramName(const char* name) { machine().programName = name ? name : ""; }

}  // namespace pc
