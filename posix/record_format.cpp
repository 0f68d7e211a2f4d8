/*
 * Turns a write record into bytes and back. Each field, the last included, ends in a zero byte,
 * which helps parse tell a complete record from one cut short.
 */
#include "posix/record_format.h"

#include <cstdlib>
#include <vector>

namespace posix::record {

std::string format(const Fields& f) {
    std::string data;
    data += f.kind;
    data += '\0';
    data += std::to_string(f.pid) + '\0';
    data += std::to_string(f.start) + '\0';
    data += f.copy + '\0';
    data += f.target + '\0';
    return data;
}

bool parse(const std::string& data, Fields& f) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < data.size()) {
        size_t zero = data.find('\0', start);
        if (zero == std::string::npos) return false;
        fields.push_back(data.substr(start, zero - start));
        start = zero + 1;
    }
    // A zero byte inside a path would make a sixth field and fail here.
    if (fields.size() != 5 || fields[0].size() != 1) return false;
    f.kind = fields[0][0];
    f.pid = static_cast<pid_t>(std::strtol(fields[1].c_str(), nullptr, 10));
    f.start = std::strtoull(fields[2].c_str(), nullptr, 10);
    f.copy = fields[3];
    f.target = fields[4];
    // f is already overwritten when this check fails.
    return f.pid > 0 && !f.copy.empty() && !f.target.empty();
}

std::string stoppedWrite(const Fields& f) {
    return "a write of " + f.target + " was stopped; its old content is kept in " + f.copy;
}

}  // namespace posix::record
