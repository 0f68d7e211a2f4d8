// What the review did to the user's files, told on standard error once the
// terminal is given back: how many changed (and, where q.exe did the
// replacing, how many occurrences), what was skipped or refused and why,
// then the changed names.
#include "app/job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "pc/pc.h"

namespace app {

namespace {

// How q.exe's refusals read in the summary; a word not here counts as
// another reason.
struct RefusalName {
    const char* word;
    const char* shown;
};
constexpr RefusalName refusalNames[] = {
    {"read-only", "read-only"},
    {"changed-on-disk", "changed on disk"},
    {"not-a-regular-file", "not a regular file"},
    {"missing", "missing"},
    {"failed", "could not be written"},
};
constexpr uint16_t refusalKinds = sizeof refusalNames / sizeof refusalNames[0];

struct Fingerprint {
    bool read;
    uint64_t length;
    uint64_t hash;
};

struct Job {
    uint32_t changed;
    uint32_t counted;  // changed files whose occurrences q.exe counted
    uint64_t occurrences;
    uint32_t skipped[3];                 // gone, no longer a regular file, a link the search did not follow
    uint32_t refused[refusalKinds + 1];  // the last: a word q.exe has and we do not
    uint32_t leftAlone;
    // The changed names, each ended by a zero byte; a plain allocation, so
    // running out of memory costs the names, never the run.
    char* names;
    size_t namesUsed, namesSize;
    bool namesLost;
    Fingerprint before;
    bool reportMade;
};

Job job;

// FNV-1a over the file's bytes: a file whose bytes differ is told from the
// one before with a negligible chance of a miss. Only regular files are
// read, so an editor that left a FIFO behind cannot hang the run.
Fingerprint fingerprint(const char* name) {
    Fingerprint print{false, 0, 0xcbf29ce484222325ull};
    if (pc::fileKind(name) != pc::FileKind::regular) return print;
    int handle = pc::fileOpenRead(name);
    if (handle < 0) return print;
    uint8_t block[32768];
    for (uint16_t got; (got = pc::fileRead(handle, block, sizeof block)) > 0;) {
        for (uint16_t i = 0; i < got; ++i) print.hash = (print.hash ^ block[i]) * 0x100000001b3ull;
        print.length += got;
    }
    pc::fileClose(handle);
    print.read = true;
    return print;
}

void keepName(const char* name) {
    size_t length = std::strlen(name) + 1;
    if (job.namesUsed + length > job.namesSize) {
        size_t size = job.namesSize ? job.namesSize : 4096;
        while (job.namesUsed + length > size) size *= 2;
        char* grown = static_cast<char*>(std::realloc(job.names, size));
        if (!grown) {
            job.namesLost = true;
            return;
        }
        job.names = grown;
        job.namesSize = size;
    }
    std::memcpy(job.names + job.namesUsed, name, length);
    job.namesUsed += length;
}

void noteChanged(const char* name, bool counted, uint64_t occurrences) {
    ++job.changed;
    if (counted) {
        ++job.counted;
        job.occurrences += occurrences;
    }
    keepName(name);
}

// The one line q.exe appended to the report file for this run, or empty.
void readReport(char* line, size_t size) {
    line[0] = 0;
    const char* path = pc::tempFilePath(reportName);
    int handle = path ? pc::fileOpenRead(path) : -1;
    if (handle < 0) return;
    size_t length = 0;
    uint8_t byte;
    while (length + 1 < size && pc::fileReadByte(handle, &byte) == 1 && byte != '\n')
        line[length++] = static_cast<char>(byte);
    line[length] = 0;
    pc::fileClose(handle);
}

// "replaced N" or "replaced N editor": the count, or false for any other line.
bool replacedCount(const char* line, uint64_t& count) {
    if (std::strncmp(line, "replaced ", 9) != 0) return false;
    const char* digits = line + 9;
    if (*digits < '0' || *digits > '9') return false;
    char* end;
    count = std::strtoull(digits, &end, 10);
    return *end == 0 || std::strcmp(end, " editor") == 0;
}

void noteRefused(const char* reason) {
    for (uint16_t i = 0; i < refusalKinds; ++i) {
        if (std::strcmp(reason, refusalNames[i].word) == 0) {
            ++job.refused[i];
            return;
        }
    }
    ++job.refused[refusalKinds];
}

void line(const char* text) { pc::reportLater(text); }

// A name as the terminal may safely show it: control bytes would move the
// cursor or start an escape sequence, so each stands as '?'.
void reportChangedName(const char* name) {
    char shown[listLineSize];
    size_t length = 0;
    for (; *name && length + 1 < sizeof shown; ++name) {
        unsigned char c = static_cast<unsigned char>(*name);
        shown[length++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    shown[length] = 0;
    line(shown);
}

const char* plural(uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

void noteSkipped(pc::FileKind kind) {
    switch (kind) {
    case pc::FileKind::none: ++job.skipped[0]; break;
    case pc::FileKind::linkToRegular: ++job.skipped[2]; break;
    default: ++job.skipped[1]; break;
    }
}

void noteLeftAlone(uint32_t count) { job.leftAlone += count; }

void beforeEditor(const char* name) {
    if (!program->hasReplacement) return;
    // A new, empty report for this run: q.exe only appends to a file that is there.
    const char* report = pc::tempFilePath(reportName);
    if (report && job.reportMade) pc::fileDelete(report);
    int handle = report ? pc::fileCreateNew(report) : -1;
    job.reportMade = job.reportMade || handle >= 0;
    state.tempFilesMade = 1;
    pc::fileClose(handle);
    pc::setEnvironment("TVREPL_REPORT", handle >= 0 ? report : nullptr);
    job.before = fingerprint(name);
}

void afterEditor(const char* name) {
    if (!program->hasReplacement) return;
    char report[64];
    readReport(report, sizeof report);
    uint64_t count = 0;
    if (replacedCount(report, count)) {
        noteChanged(name, true, count);
    } else if (std::strncmp(report, "refused ", 8) == 0) {
        noteRefused(report + 8);
    } else if (std::strcmp(report, "kept") != 0) {
        // The editor did the work (or q.exe did not say): the bytes tell.
        Fingerprint after = fingerprint(name);
        if (job.before.read &&
            (!after.read || after.length != job.before.length || after.hash != job.before.hash))
            noteChanged(name, false, 0);
    }
}

void removeEditorFiles() {
    if (!job.reportMade) return;
    if (const char* report = pc::tempFilePath(reportName)) pc::fileDelete(report);
}

void reportSummary() {
    if (!program->hasReplacement) return;
    uint32_t refused = 0;
    for (uint32_t n : job.refused) refused += n;
    if (job.changed == 0 && refused == 0) return;

    char text[200];
    int at = std::snprintf(text, sizeof text, "%s: %u %s changed", program->name, job.changed,
                           plural(job.changed, "file", "files"));
    if (job.counted > 0) {
        at += std::snprintf(text + at, sizeof text - at, ", %llu %s replaced",
                            static_cast<unsigned long long>(job.occurrences),
                            plural(job.occurrences, "occurrence", "occurrences"));
        if (job.counted < job.changed)
            std::snprintf(text + at, sizeof text - at, " in %u of them", job.counted);
    }
    line(text);

    static const char* const skipReasons[] = {"gone since the search", "no longer a regular file",
                                              "a symbolic link the search did not follow"};
    for (uint16_t i = 0; i < 3; ++i) {
        if (job.skipped[i] == 0) continue;
        std::snprintf(text, sizeof text, "%s: %u skipped: %s", program->name, job.skipped[i], skipReasons[i]);
        line(text);
    }
    for (uint16_t i = 0; i <= refusalKinds; ++i) {
        if (job.refused[i] == 0) continue;
        std::snprintf(text, sizeof text, "%s: %u refused: %s", program->name, job.refused[i],
                      i < refusalKinds ? refusalNames[i].shown : "for another reason");
        line(text);
    }
    if (job.leftAlone > 0) {
        std::snprintf(text, sizeof text, "%s: %u not reached: stopped with Esc", program->name,
                      job.leftAlone);
        line(text);
    }
    for (size_t next = 0; next < job.namesUsed; next += std::strlen(job.names + next) + 1)
        reportChangedName(job.names + next);
    if (job.namesLost) {
        std::snprintf(text, sizeof text, "%s: not enough memory for every changed name", program->name);
        line(text);
    }
}

void resetJob() {
    std::free(job.names);
    std::memset(&job, 0, sizeof job);
}

}  // namespace app
