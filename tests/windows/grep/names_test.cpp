// What wine cannot show: which reparse tags the walk takes for links (wine
// makes no junctions, and gives no tag), and the names Windows would turn into
// a device or another file. Cross-built, run under wine; no GoogleTest needed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/grep/file_search_windows.h"

namespace {

// Counted by check and by the loop over names in main; it decides the exit status.
int failures = 0;

// Reports a mismatch and goes on, so that one run shows all of them.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    constexpr DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    constexpr DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    // One reparse case: the file's attributes, the tag reported with them, and whether the walk
    // must treat it as a link.
    struct Tag {
        DWORD attributes, tag;
        bool link;
        const char* what;
    };
    // The tag counts only together with the reparse attribute, and only some tags make a link.
    // Cloud, deduplicated and compressed files also carry reparse points, yet they hold the user's
    // own content, so taking them for links would leave them out of a search.
    const Tag tags[] = {
        {folder | reparse, IO_REPARSE_TAG_MOUNT_POINT, true, "a junction is a link"},
        {folder | reparse, IO_REPARSE_TAG_SYMLINK, true, "a folder symlink is a link"},
        {reparse, IO_REPARSE_TAG_SYMLINK, true, "a file symlink is a link"},
        {folder | reparse, 0, true, "wine's untagged reparse point is a link"},
        {folder | reparse, 0x9000601AU /* IO_REPARSE_TAG_CLOUD_6 */, false, "a cloud folder is gone into"},
        {reparse, 0x80000013U /* IO_REPARSE_TAG_DEDUP */, false, "a deduplicated file is searched"},
        {reparse, 0x80000017U /* IO_REPARSE_TAG_WOF */, false, "a compressed system file is searched"},
        {folder, IO_REPARSE_TAG_MOUNT_POINT, false, "a tag without the attribute means nothing"},
        {FILE_ATTRIBUTE_ARCHIVE, 0, false, "a plain file is no link"},
    };
    for (const Tag& t : tags) check(grep::isLink(t.attributes, t.tag) == t.link, t.what);

    // Device names are refused in either case and with an extension, even after a blank: "NUL
    // .txt" is still NUL. The whole part before the first dot must match, so CONSOLE, COM10 and a
    // bare COM are ordinary names. A trailing dot or blank is refused because Windows strips it
    // and would open another file.
    struct Name {
        const wchar_t* name;
        bool openable;
    };
    // clang-format off
    const Name names[] = {
        {L"a.c", true},        {L"CON", false},         {L"con", false},         {L"nul.txt", false},
        {L"NUL .txt", false},  {L"Aux.c.bak", false},   {L"prn", false},         {L"COM1", false},
        {L"lpt9.log", false},  {L"COM\u00B9", false},   {L"conin$", false},      {L"CONOUT$.x", false},
        {L"trail.", false},    {L"blank ", false},      {L"x:y", false},         {L"a\tb", false},
        {L"q?.c", false},      {L"", false},            {L"CONSOLE", true},      {L"COM10", true},
        {L"xcon", true},       {L"nul_x.txt", true},    {L".hidden", true},      {L"f %^&.c", true},
        {L"na\u00EFve.c", true}, {L"COM", true},        {L"LPT", true},
    };
    // clang-format on
    for (const Name& n : names) {
        // Reported here and not through check, because the message has to carry the wide name.
        if (grep::openableName(n.name) != n.openable) {
            std::fprintf(stderr, "FAILED: openableName(\"%ls\") should be %s\n", n.name,
                         n.openable ? "true" : "false");
            ++failures;
        }
    }
    if (failures == 0) std::puts("all names and tags as expected");
    // Any single mismatch makes the run fail for whoever started it.
    return failures == 0 ? 0 : 1;
}
