// q.exe: opens the user's own editor on one file with the compiled macro.
//
//   q.exe <file> -e<compiled macro>
//
// vim and emacs do the find (and replace) themselves; for every other
// editor q.exe asks about each occurrence itself, writes the file, and opens
// the editor only when asked to. The result is 0 whenever the editor ran,
// whatever its own exit status.
//
// TVREPL_CONFIRM=all: every occurrence is replaced without a question and
// without an editor. TVREPL_REPORT names a file that gets one line saying
// how the run ended (report.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "confirm.h"
#include "editor.h"
#include "emacs_script.h"
#include "first_match.h"
#include "input_file.h"
#include "launch.h"
#include "macro_format.h"
#include "occurrences.h"
#include "posix/arguments.h"
#include "posix/process.h"
#include "posix/write_record.h"
#include "report.h"
#include "safe_write.h"
#include "system.h"
#include "temp_files.h"
#include "text/cp437.h"
#include "vim_script.h"

namespace {

constexpr const char* programName = "q.exe";
constexpr size_t largestMacro = 4u << 20;
// The setting that makes q.exe confirm each occurrence itself even for an
// editor that could do it (vim, emacs).
constexpr const char* confirmSetting = "TVREPL_CONFIRM";

// Exit statuses of our own failures; 0 whenever the editor ran.
constexpr int statusFailed = 1;  // the file could not be opened, read or written
constexpr int statusUsage = 2;   // bad command line or setting, missing or malformed macro
constexpr int statusCannotRun = 126;
constexpr int statusNotFound = 127;

// How the run ended, for TVREPL_REPORT: anything that ends before a better
// word is known is a failure.
std::string outcome = "refused failed";

// The outcome word of a file that could not be taken on.
const char* refusal(q::ReadResult r) {
    switch (r) {
    case q::ReadResult::ReadOnly: return "refused read-only";
    case q::ReadResult::Missing: return "refused missing";
    case q::ReadResult::NotRegular: return "refused not-a-regular-file";
    default: return "refused failed";
    }
}

int usage() {
    std::fprintf(stderr, "usage: %s <file> -e<compiled macro>\n", programName);
    return statusUsage;
}

// Runs the editor and waits for it: 0 when it ran and ended by itself,
// whatever its exit status (a user's :cq is still a run of the editor).
int runEditor(const q::Editor& editor, const std::vector<std::string>& args) {
    std::vector<const char*> words, environment;
    for (size_t i = 1; i < args.size(); ++i) words.push_back(args[i].c_str());
    if (words.size() > UINT16_MAX) {
        std::fprintf(stderr, "%s: too many editor arguments\n", programName);
        return statusCannotRun;
    }
    for (const std::string& e : editor.environment) environment.push_back(e.c_str());
    environment.push_back(nullptr);
    int status = 0;
    int result =
        posix::runAndWait(editor.path, words.data(), static_cast<uint16_t>(words.size()), posix::ChildStdio{},
                          &status, editor.environment.empty() ? nullptr : environment.data());
    q::endIfAsked();
    if (result == posix::notStarted) {
        std::fprintf(stderr, "%s: cannot run %s\n", programName, editor.path.c_str());
        return statusCannotRun;
    }
    outcome = "editor";
    if (int signal = q::killingSignal(status); signal != 0) {
        std::fprintf(stderr, "%s: %s was killed by signal %d\n", programName, editor.path.c_str(), signal);
        return 128 + signal;
    }
    return 0;
}

text::Matcher matcherFor(const tvmacro::Macro& macro) {
    tvmacro::MacroOptions o = tvmacro::macroOptions(macro);
    return text::Matcher(macro.search, text::MatchOptions{o.ignoreCase, o.wholeWord});
}

int runWithScript(const q::Editor& editor, const std::string& file, const std::string& script, bool emacs) {
    q::TempFile temp;
    std::string error;
    const std::string suffix = emacs ? ".el" : ".vim";
    // The name says whose run it is, so that one left by a kill can be
    // removed by a later run.
    const std::string name = "tvrepl-q-" + q::runTag() + "-XXXXXX" + suffix;
    const int suffixLength = static_cast<int>(suffix.size());
    bool made = false;
    error = "no folder for it";
    // A TMPDIR that cannot hold the script need not stop the edit.
    for (const std::string& folder : q::scriptFolders()) {
        made = temp.createWith(folder + name, suffixLength, script, error);
        if (made || !temp.path.empty()) break;
    }
    if (!made) {
        std::fprintf(stderr, "%s: cannot write the editor script: %s\n", programName, error.c_str());
        return statusCannotRun;
    }
    return runEditor(editor, emacs ? q::emacsScriptArguments(editor, file, temp.path)
                                   : q::vimScriptArguments(editor, file, temp.path));
}

// What confirmAndReplace gives back for a file too large for its walk,
// when the editor can confirm each occurrence itself.
constexpr int leftToTheEditor = -1;

// q.exe's own confirmation, then the write, then (on `e`) the editor.
// `note`: a line for the screen, why q.exe asks rather than the editor.
int confirmAndReplace(const q::Editor& editor, const std::string& file, const tvmacro::Macro& macro,
                      bool editorConfirms, std::string_view note = {}) {
    q::Snapshot snapshot;
    std::string error;
    q::ReadResult read = q::readSnapshot(file, snapshot, error);
    if (read == q::ReadResult::TooLarge) {
        // Too large to walk here: the editor gets the file, and where it
        // cannot ask about each occurrence the user is told first.
        if (editorConfirms) return leftToTheEditor;
        q::Terminal terminal;
        std::string why;
        if (terminal.open(why))
            q::showNotice(terminal, file + ": over 1 GiB, nothing asked here; the editor opens at the top.");
        return runEditor(editor, q::openArguments(editor, file, q::Place{}));
    }
    if (read != q::ReadResult::Read) {
        outcome = refusal(read);
        std::fprintf(stderr, "%s: %s: %s%s\n", programName, file.c_str(), error.c_str(),
                     read == q::ReadResult::ReadOnly ? ": nothing replaced" : "");
        if (read != q::ReadResult::ReadOnly) return statusFailed;
        // Refused, but not a failure of the run: the review goes on, once
        // the user has seen why.
        q::Terminal terminal;
        std::string why;
        if (terminal.open(why)) q::showNotice(terminal, file + ": " + error + ": nothing replaced.");
        return 0;
    }
    std::vector<text::Match> matches = q::findOccurrences(snapshot.data, matcherFor(macro));
    if (matches.empty()) return runEditor(editor, q::openArguments(editor, file, q::Place{}));

    std::string replaceUtf8 = text::cp437ToUtf8(macro.replace);
    q::Texts texts{macro.replace, replaceUtf8};
    q::Review review;
    q::Place editAt;
    {
        q::Terminal terminal;
        if (!terminal.open(error)) {
            std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
            return statusCannotRun;
        }
        review = q::reviewOccurrences(terminal, file, snapshot.data, matches, texts, note);
        outcome = "kept";
        if (review.abandoned) return 0;
        size_t accepted = 0;
        for (bool a : review.accepted) accepted += a ? 1 : 0;
        bool any = accepted > 0;
        std::string_view after = snapshot.data;
        std::string content;
        if (any) {
            content = q::applyAccepted(snapshot.data, matches, review.accepted, texts.replaceCp437,
                                       texts.replaceUtf8);
            q::WriteResult written;
            {
                // A file rewritten in place must not be left half written:
                // an ending signal waits until the write is done.
                q::EndingHeld held;
                written = q::writeSnapshot(snapshot, content, error);
            }
            switch (written) {
            case q::WriteResult::Written:
                after = content;
                outcome = "replaced " + std::to_string(accepted);
                break;
            case q::WriteResult::ChangedOnDisk:
                outcome = "refused changed-on-disk";
                std::fprintf(stderr, "%s: %s: changed on disk since it was read; not written\n", programName,
                             file.c_str());
                q::showNotice(terminal, file + ": changed on disk since it was read; nothing written.");
                review.accepted.assign(matches.size(), false);
                break;
            case q::WriteResult::Failed:
                outcome = "refused failed";
                std::fprintf(stderr, "%s: cannot write %s\n", programName, error.c_str());
                q::showNotice(terminal, "Cannot write " + error + "; nothing replaced.");
                return statusFailed;
            }
        }
        if (review.edit) {
            size_t offset = q::offsetAfterReplacing(matches, review.accepted, review.editIndex,
                                                    texts.replaceCp437, texts.replaceUtf8);
            editAt = q::placeOf(after, offset);
        }
    }  // the terminal is given back before the editor takes it
    if (!review.edit) return 0;
    std::string written = outcome;
    int status = runEditor(editor, q::openArguments(editor, file, editAt));
    // The editor after a write is still that write; after a refusal the
    // refusal is what the user must hear of.
    if (written.rfind("replaced", 0) == 0)
        outcome = status == 0 ? written + " editor" : written;
    else if (written != "kept")
        outcome = written;
    return status;
}

// TVREPL_CONFIRM=all: every occurrence replaced, no question, no editor,
// no screen; the refusals as on q.exe's own screen, told on stderr.
int replaceAll(const std::string& file, const tvmacro::Macro& macro) {
    outcome = "kept";
    if (macro.command != tvmacro::Command::FindReplace || macro.search.empty()) return 0;
    q::Snapshot snapshot;
    std::string error;
    q::ReadResult read = q::readSnapshot(file, snapshot, error);
    if (read != q::ReadResult::Read) {
        outcome = refusal(read);
        std::fprintf(stderr, "%s: %s: %s: nothing replaced\n", programName, file.c_str(), error.c_str());
        return read == q::ReadResult::ReadOnly ? 0 : statusFailed;
    }
    std::vector<text::Match> matches = q::findOccurrences(snapshot.data, matcherFor(macro));
    if (matches.empty()) return 0;
    std::string replaceUtf8 = text::cp437ToUtf8(macro.replace);
    std::vector<bool> all(matches.size(), true);
    std::string content = q::applyAccepted(snapshot.data, matches, all, macro.replace, replaceUtf8);
    q::WriteResult written;
    {
        q::EndingHeld held;
        written = q::writeSnapshot(snapshot, content, error);
    }
    switch (written) {
    case q::WriteResult::Written: outcome = "replaced " + std::to_string(matches.size()); return 0;
    case q::WriteResult::ChangedOnDisk:
        outcome = "refused changed-on-disk";
        std::fprintf(stderr, "%s: %s: changed on disk since it was read; not written\n", programName,
                     file.c_str());
        return 0;
    case q::WriteResult::Failed: break;
    }
    outcome = "refused failed";
    std::fprintf(stderr, "%s: cannot write %s\n", programName, error.c_str());
    return statusFailed;
}

// What a killed run left: its stray copies go, a copy of old content is
// only told of (the user decides), dead runs' private folders go.
void tidyAfterDeadRuns() {
    for (const std::string& line : posix::tidyAfterDeadRuns())
        std::fprintf(stderr, "%s: %s\n", programName, line.c_str());
}

// q.exe's own occurrence screen for a find, for editors that cannot be
// told to search: the editor opens at the occurrence the user picks, and
// afterwards the screen comes back there (the file read again, as the
// editor may have changed it) until the user is done. Without a terminal
// to show it on, the editor opens at the first occurrence.
int browseAndOpen(const q::Editor& editor, const std::string& file, const tvmacro::Macro& macro,
                  std::string_view note = {}) {
    text::Matcher matcher = matcherFor(macro);
    size_t at = 0;
    for (bool first = true;; first = false) {
        std::string content = q::readForSearch(file);
        std::vector<text::Match> matches = q::findOccurrences(content, matcher);
        if (matches.empty()) return first ? runEditor(editor, q::openArguments(editor, file, q::Place{})) : 0;
        q::Browse browse;
        {
            q::Terminal terminal;
            std::string error;
            if (!terminal.open(error)) {
                if (!first) return 0;
                return runEditor(editor,
                                 q::openArguments(editor, file, q::placeOf(content, matches[0].offset)));
            }
            browse = q::browseOccurrences(terminal, file, content, matches, at, note);
        }  // the terminal is given back before the editor takes it
        if (!browse.edit) return 0;
        at = browse.index;
        int status =
            runEditor(editor, q::openArguments(editor, file, q::placeOf(content, matches[at].offset)));
        if (status != 0) return status;
    }
}

// Whether the occurrences are of both kinds, the text's UTF-8 form and its
// raw CP437 bytes.
bool mixesForms(const std::vector<text::Match>& matches) {
    bool raw = false, utf8 = false;
    for (const text::Match& m : matches) (m.rawCp437 ? raw : utf8) = true;
    return raw && utf8;
}

}  // namespace

int run(int argc, char** argv) {
    if (argc != 3 || std::strncmp(argv[2], "-e", 2) != 0 || argv[2][2] == '\0' || argv[1][0] == '\0')
        return usage();
    const std::string file = argv[1];
    const char* macroName = argv[2] + 2;

    std::string data, error;
    if (!tvmacro::readInputFile(macroName, largestMacro, data, error, "too large for a compiled macro")) {
        std::fprintf(stderr, "%s: %s: cannot read the compiled macro: %s\n", programName, macroName,
                     error.c_str());
        return statusUsage;
    }
    tvmacro::Macro macro;
    if (!tvmacro::decodeMacro(data, macro, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", programName, macroName, error.c_str());
        return statusUsage;
    }
    // The front ends' texts end at a zero byte; one inside would reach the
    // editor cut short.
    if (macro.search.find('\0') != std::string::npos || macro.replace.find('\0') != std::string::npos) {
        std::fprintf(stderr, "%s: %s: a text holds a zero byte\n", programName, macroName);
        return statusUsage;
    }
    // No editor is started on a name that is not a file: it would create
    // it, or hang on a FIFO.
    if (q::ReadResult kind = q::checkEditable(file, error); kind != q::ReadResult::Read) {
        outcome = refusal(kind);
        std::fprintf(stderr, "%s: %s: %s\n", programName, file.c_str(), error.c_str());
        return statusFailed;
    }
    const std::string confirmValue = q::setting(confirmSetting).value_or("");
    if (!confirmValue.empty() && confirmValue != "q" && confirmValue != "editor" && confirmValue != "all") {
        std::fprintf(stderr, "%s: %s=%s: say q (q.exe asks), editor (the editor asks) or all (no question)\n",
                     programName, confirmSetting, confirmValue.c_str());
        return statusUsage;
    }
    if (confirmValue == "all") return replaceAll(file, macro);

    q::Editor editor;
    switch (q::chooseEditor(editor, error)) {
    case q::ChoiceResult::Found: break;
    case q::ChoiceResult::NotFound:
        std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
        return statusNotFound;
    case q::ChoiceResult::BadSetting:
        std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
        return statusUsage;
    }

    bool vim = editor.family == q::Family::Vim;
    bool emacs = editor.family == q::Family::Emacs || editor.family == q::Family::EmacsClient;
    bool replacing = macro.command == tvmacro::Command::FindReplace;
    if (macro.search.empty()) return runEditor(editor, q::openArguments(editor, file, q::Place{}));
    if (replacing && (confirmValue == "q" || (!vim && !emacs))) {
        int status = confirmAndReplace(editor, file, macro, vim || emacs);
        if (status != leftToTheEditor) return status;
    }
    if (!replacing && (confirmValue == "q" || (!vim && !emacs))) return browseAndOpen(editor, file, macro);
    // emacs's query-replace takes both forms of the text in turn.
    if (emacs && replacing)
        return runWithScript(editor, file, q::emacsScript(macro, q::absoluteName(file)), true);
    std::string content = q::readForSearch(file);
    text::Matcher matcher = matcherFor(macro);
    // vim holds a file in one encoding, so it finds one of the two forms;
    // emacs's search, left running for C-s, one of them too.
    // A file too large for q.exe's walk (leftToTheEditor) goes to vim all
    // the same: it asks about each occurrence it finds.
    if (mixesForms(q::findOccurrences(content, matcher))) {
        if (!replacing)
            return browseAndOpen(editor, file, macro,
                                 std::string("UTF-8 and raw CP437 occurrences here, ") +
                                     (emacs ? "emacs" : "vim") + " finds one kind: q.exe shows all.");
        int status =
            confirmAndReplace(editor, file, macro, true,
                              "UTF-8 and raw CP437 occurrences here, vim would offer one kind: q.exe asks.");
        if (status != leftToTheEditor) return status;
    }
    if (emacs) return runWithScript(editor, file, q::emacsScript(macro, q::absoluteName(file)), true);
    q::Position first = q::positionOf(content, matcher.find(content));
    q::VimReading reading = q::vimReadingOf(content, first, macro);
    if (q::vimJudgesEdgesOtherwise(content, macro, reading)) {
        if (!replacing)
            return browseAndOpen(
                editor, file, macro,
                "vim would see a word edge here otherwise than the search: q.exe shows all.");
        int status =
            confirmAndReplace(editor, file, macro, true,
                              "vim would see a word edge here otherwise than the search: q.exe asks.");
        if (status != leftToTheEditor) return status;
    }
    return runWithScript(editor, file, q::vimScript(macro, first, reading), false);
}

int q::runQ(int argc, char** argv) {
    tidyAfterDeadRuns();
    int status = run(argc, argv);
    q::appendReport(outcome);
    return status;
}

int main(int argc, char** argv) {
    q::installEndingHandlers();
    // On Windows the UTF-16 command line, not the ANSI argv.
    std::vector<std::string> arguments = posix::programArguments(argc, argv);
    std::vector<char*> words = posix::argvOf(arguments);
    return q::runQ(static_cast<int>(arguments.size()), words.data());
}
