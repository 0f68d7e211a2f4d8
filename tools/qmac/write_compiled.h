// The compiled macro written beside its name under a temporary one and
// renamed over it, so it is either the whole new one or not there at all.
// The system's own part of qmac.exe.
#pragma once

#include <string>
#include <string_view>

namespace qmac {

bool writeCompiled(const std::string& name, std::string_view data, std::string& error);

}  // namespace qmac
