// A private folder per run for the temporary files: made with mkdtemp
// (mode 0700) under TMPDIR, else (unset, or no folder can be made there)
// /tmp, so no other user, and no other run,
// can plant, read or remove what is in it; removed on every way out.
#pragma once

namespace posix {

// The full path of `name` inside this run's private folder, which is made
// on the first call with `prefix` ("tvrepl") starting its name. The name is
// remembered so removeTempFolder can unlink it. The folder goes under
// TMPDIR (see tempBase), or under `fallbackBase` when it cannot be made
// there. Null when it cannot be made at all (errno tells why, for TMPDIR)
// or the path would be too long. The text stays valid until removeTempFolder.
const char* tempFilePath(const char* prefix, const char* name, const char* fallbackBase = "/tmp");

// The folder made by tempFilePath, or null when none was made.
const char* tempFolder();

// Whether `path` is one of the remembered files as they are now: the same
// file by device and inode, whatever name or link reaches it.
bool isTempFile(const char* path);

// Unlinks every remembered name, then the folder. Async-signal-safe
// (unlink and rmdir of precomputed paths only); a later tempFilePath makes
// a new folder.
void removeTempFolder();

// The folder mkdtemp works in: TMPDIR when set, not empty, and made
// absolute against the current folder when it is relative (so it never
// reads as an option); /tmp otherwise. Exposed for tests.
bool tempBase(const char* tmpdir, char* out, unsigned long outSize);

// Removes the private folders, under TMPDIR and under `fallbackBase`, of
// runs that are gone: only folders whose name starts with one of
// `prefixes` (null-terminated list) and records a pid and start time whose
// process no longer runs, that are ours, mode 0700 and hold only files.
// q.exe's editor scripts, named so too and ending in .vim or .el, go the
// same way when they are files of ours, private, with one name.
void removeFoldersOfDeadRuns(const char* const* prefixes, const char* fallbackBase = "/tmp");

}  // namespace posix
