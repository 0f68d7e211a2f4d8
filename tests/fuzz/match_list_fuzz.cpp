// The list reader, the name taken from each line and the name as shown.
//
// The input is the list file as the search program might leave it, or
// anything else. The buffers are exactly listLineSize bytes on the heap, so a write
// past one is caught. Checked for every input:
//   - readGrepLine delivers exactly the lines ended by a line feed that fit
//     the buffer, in order, and never the unfinished last one;
//   - takeFileName answers nonzero only for a line holding "File" and a
//     colon, and the name is a piece of the line;
//   - a line of the search program's own form, "File <name>:" CR, gives back
//     exactly <name>, whatever bytes it holds;
//   - shortenForDisplay shows the whole name up to 64 characters; past that
//     a tail of at most 64 characters, from the earliest separator that
//     allows it when there is one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/match_list.h"
#include "pc/fake/fake.h"
#include "pc/pc.h"
#include "tests/support/files.h"

using app::listLineSize;
using app::readGrepLine;
using app::shortenForDisplay;
using app::shownNameLimit;
using app::takeFileName;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "match list: %s [%s]\n", what, detail.c_str());
    std::abort();
}

// A scratch folder of our own for the list file, removed at exit.
const std::string& listPath() {
    static support::ScratchFolder folder("tvrepl-fuzz-list");
    static std::string path = folder / "$grep.lst";
    return path;
}

struct Buffer {
    std::unique_ptr<char[]> bytes{new char[listLineSize]};
    char* get() { return bytes.get(); }
};

// Lines as the reader should deliver them: each up to its line feed, cut at a
// zero byte (the buffer is a zero-terminated text); lines too long for the
// buffer left out, as the reader skips them whole.
std::vector<std::string> expectedLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') continue;
        size_t length = i - start;
        if (length <= listLineSize - 1) {
            std::string line(reinterpret_cast<const char*>(data + start), length);
            lines.push_back(line.substr(0, std::strlen(line.c_str())));
        }
        start = i + 1;
    }
    return lines;
}

void checkName(const char* line) {
    Buffer name;
    std::memset(name.get(), 0x5A, listLineSize);
    name.get()[listLineSize - 1] = 0;
    std::string before(name.get());
    uint16_t named = takeFileName(line, name.get());
    bool mayName = std::strstr(line, "File") && std::strchr(line, ':');
    if (!mayName) {
        if (named) fail("a name from a line without File and a colon", line);
        if (before != name.get()) fail("the name buffer changed for a line that names nothing", line);
        return;
    }
    if (!named) fail("a line with File and a colon named nothing", line);
    size_t length = strnlen(name.get(), listLineSize);
    if (length == listLineSize) fail("name not terminated", line);
    if (length > 0 && !std::strstr(line, name.get())) fail("the name is no piece of the line", line);

    std::string ownForm = line;
    size_t n = ownForm.size();
    if (n >= 7 && ownForm.compare(0, 5, "File ") == 0 && ownForm[n - 2] == ':' && ownForm[n - 1] == '\r') {
        std::string expected = ownForm.substr(5, n - 7);
        if (expected != name.get()) fail("the search program's own line gave another name", line);
    }
}

void checkShown(const char* name) {
    Buffer shown;
    std::memset(shown.get(), 0, listLineSize);
    shortenForDisplay(name, shown.get());
    std::string full = name;
    std::string tail = shown.get();
    if (full.size() <= shownNameLimit) {
        if (tail != full) fail("a short name not shown whole", full);
        return;
    }
    if (tail.size() > shownNameLimit) fail("shown name longer than the review window allows", full);
    if (full.compare(full.size() - tail.size(), tail.size(), tail) != 0) fail("shown name is no tail", full);
    size_t from = full.size() - shownNameLimit;
    size_t separator = full.find_first_of("\\/", from);
    if (separator != std::string::npos && tail != full.substr(separator))
        fail("not the longest tail from a separator", full);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The name functions on the input itself, as one line.
    {
        std::string asLine(reinterpret_cast<const char*>(data), size);
        asLine = asLine.substr(0, std::strlen(asLine.c_str()));
        if (asLine.size() < listLineSize) {
            checkName(asLine.c_str());
            checkShown(asLine.c_str());
            // The same bytes in the search program's own form.
            std::string own = "File " + asLine + ":\r";
            if (own.size() < listLineSize) checkName(own.c_str());
        }
    }

    FILE* file = std::fopen(listPath().c_str(), "wb");
    if (!file) fail("cannot write the list");
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    pc::fake::reset();
    int handle = pc::fileOpen(listPath().c_str());
    if (handle < 0) fail("cannot open the list");
    std::vector<std::string> expected = expectedLines(data, size);
    size_t index = 0;
    Buffer line;
    while (readGrepLine(handle, line.get())) {
        if (strnlen(line.get(), listLineSize) == listLineSize) fail("line not terminated");
        if (index >= expected.size()) fail("more lines than the list holds", line.get());
        if (expected[index] != line.get()) fail("a line differs from the list", line.get());
        ++index;
        checkName(line.get());
        Buffer name;
        if (takeFileName(line.get(), name.get())) checkShown(name.get());
    }
    if (index != expected.size()) fail("lines lost");
    pc::fileClose(handle);
    return 0;
}
