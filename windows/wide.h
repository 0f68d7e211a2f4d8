// The one crossing between the byte strings used everywhere inside (file
// names, words, search texts) and the UTF-16 of the Windows API.
//
// Bytes that are valid UTF-8 become their characters; every other byte b
// becomes the lone surrogate U+DC00+b. narrow undoes exactly that, so any
// byte string survives widen and narrow unchanged: a CP437 search text
// reaches a child byte for byte, and a name read from the file system opens
// again. Other UTF-16 that is not well formed (a lone surrogate outside
// DC80-DCFF) goes to its three-byte WTF-8 form.
#pragma once

#include <string>
#include <string_view>

namespace windows {

std::wstring widen(std::string_view bytes);
std::string narrow(std::wstring_view text);

}  // namespace windows
