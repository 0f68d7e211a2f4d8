// The macro compiler's reader of the one-line macro source, and the compiled
// form it writes.
//
// Raw inputs: any bytes are read without a crash; a refusal names an offset
// inside the source and a reason. Formed inputs: the texts (split at zero
// bytes, as the front end's texts never hold one) are written into the
// source by the front ends' own writer, option letters in lower case as
// theirs always are; the reader must then give back exactly those texts or
// refuse, never a different split. Whatever it reads must survive the
// compiled form unchanged, and any bytes given to the compiled form's reader
// are refused or read without a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "macro_format.h"
#include "macro_source.h"
#include "text/chars.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "macro source: %s\n", what);
    std::abort();
}

void checkCompiled(const tvmacro::Macro& macro) {
    std::string bytes = tvmacro::encodeMacro(macro);
    tvmacro::Macro back;
    std::string error;
    if (!tvmacro::decodeMacro(bytes, back, error)) fail("the compiled form of a macro cannot be read back");
    if (back.command != macro.command || back.search != macro.search || back.options != macro.options ||
        (macro.command == tvmacro::Command::FindReplace && back.replace != macro.replace))
        fail("the compiled form changed a text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    tvmacro::Macro macro;
    tvmacro::SourceError error;
    if (flags & 1) {
        if (tvmacro::parseMacroSource(rest, macro, error)) {
            checkCompiled(macro);
        } else if (error.message.empty() || error.offset > rest.size()) {
            fail("a refusal without a reason or outside the source");
        }
        tvmacro::Macro decoded;
        std::string reason;
        if (!tvmacro::decodeMacro(rest, decoded, reason) && reason.empty())
            fail("compiled form refused silently");
        return 0;
    }

    std::vector<std::string> texts(3);
    size_t which = 0;
    for (char c : rest) {
        if (c == 0) {
            if (++which == texts.size()) break;
            continue;
        }
        texts[which].push_back(c);
    }
    bool find = flags & 2;
    std::string& options = find ? texts[1] : texts[2];
    for (char& c : options) c = text::lowerAscii(c);
    tvmacro::Macro formed;
    formed.command = find ? tvmacro::Command::Find : tvmacro::Command::FindReplace;
    formed.search = texts[0];
    if (!find) formed.replace = texts[1];
    formed.options = options;
    std::string source = tvmacro::formMacroSource(formed);
    if (!tvmacro::parseMacroSource(source, macro, error)) {
        if (error.message.empty()) fail("a refusal without a reason");
        return 0;
    }
    if (macro.command != (find ? tvmacro::Command::Find : tvmacro::Command::FindReplace))
        fail("wrong command");
    if (macro.search != texts[0]) fail("search text read wrong");
    if (find) {
        if (macro.options != texts[1]) fail("option letters read wrong");
    } else {
        if (macro.replace != texts[1]) fail("replacement read wrong");
        if (macro.options != texts[2]) fail("option letters read wrong");
    }
    checkCompiled(macro);
    return 0;
}
