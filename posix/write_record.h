// A record, kept where a power loss does not empty it, of each copy q.exe
// makes while it writes a user's file, so that a run that was killed can be
// cleaned up after, or its user told where the old content is.
//
// The record lives in a per-user folder: $XDG_STATE_HOME/tvrepl (by default
// ~/.local/state/tvrepl), else /var/tmp/tvrepl-<uid>; made 0700, used only
// when it is a folder of our own and no symbolic link. Either place survives
// a reboot, which TMPDIR often does not.
#pragma once

#include <string>
#include <vector>

namespace posix {

// The per-user folder, made when missing: its path, or "" with a reason.
std::string stateFolder(std::string& error);

// A name of fixed length (".tvrepl-" and six random letters) for a file
// beside another, whatever that one's name.
std::string besideName(const std::string& folder);

class WriteRecord {
public:
    enum class Copy : char {
        // The new content, to be renamed over the file: the file itself is
        // untouched, so a left copy is only in the way.
        replacement = 'n',
        // The old content being copied: the file is not yet touched either.
        copying = 'c',
        // The old content, whole and synced, while the file is rewritten in
        // place: the only sure copy of it until the new content is synced.
        oldContent = 'o',
    };

    WriteRecord() = default;
    WriteRecord(const WriteRecord&) = delete;
    WriteRecord& operator=(const WriteRecord&) = delete;
    // A record still open when this goes is removed (the copy is gone).
    ~WriteRecord() { end(); }

    // Writes and syncs the record that `copy` (not yet made) belongs to
    // `target`; false with a reason.
    bool begin(Copy kind, const std::string& copy, const std::string& target, std::string& error);
    // The same record now names another copy (the first name was taken).
    bool rename(const std::string& copy, std::string& error);
    // From now on the copy is what must not be lost.
    bool mark(Copy kind, std::string& error);
    // The copy is gone: the record goes too.
    void end();
    // The copy stays for the user: so does the record, for the next run.
    void leave();
    bool active() const { return fd_ >= 0; }

private:
    bool write(std::string& error);
    int fd_ = -1;
    Copy kind_ = Copy::replacement;
    std::string path_, copy_, target_;
};

// What a killed run of q.exe left behind, dealt with: copies holding
// nothing anyone needs are removed with their records; a copy of old
// content is never removed: one line each, naming it and its file, comes
// back for the caller to show (every run shows it again until the user
// removes the copy). Then the private temporary folders (see
// temp_folder.h) of runs that are gone are removed.
std::vector<std::string> tidyAfterDeadRuns();

}  // namespace posix
