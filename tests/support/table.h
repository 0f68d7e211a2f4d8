// Table tests with a fresh fixture per row: a TEST_P over an array of rows,
// each row a struct with a `name`, instantiated with
//
//     INSTANTIATE_TEST_SUITE_P(Rows, Fixture, ::testing::ValuesIn(rows), support::RowName{});
//
// so each row is a test of its own, named after the row, and nothing one row
// leaves behind reaches the next.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace support {

// gtest takes only letters, digits and '_' in a test's name.
inline std::string testName(std::string_view text) {
    std::string name;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name.push_back(plain ? c : '_');
    }
    return name;
}

struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return testName(info.param.name);
    }
};

}  // namespace support
