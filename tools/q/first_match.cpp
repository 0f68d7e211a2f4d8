#include "first_match.h"

#include "occurrences.h"
#include "posix/files.h"
#include "text/utf8.h"

namespace q {

namespace {

// Larger files are opened at the top: hunting through them costs more than
// it gives.
constexpr size_t maxSearched = size_t{256} << 20;

}  // namespace

Position positionOf(std::string_view content, const text::Match& match) {
    Position pos;
    if (!match.found()) return pos;
    Place place = placeOf(content, match.offset);
    pos.found = true;
    pos.line = place.line;
    pos.rawCp437 = match.rawCp437;
    pos.utf8File = !match.rawCp437 && text::isValidUtf8(content);
    pos.column = match.rawCp437 ? place.byteColumn : place.charColumn;
    return pos;
}

std::string readForSearch(const std::string& name) {
    std::string data;
    // A read that fails part way leaves what came before: a first match
    // there is still worth opening at.
    posix::readRegularFile(name.c_str(), maxSearched, data);
    return data;
}

}  // namespace q
