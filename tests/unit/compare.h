// Comparing a recorded call log with an expected table, printing both side by side on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

inline ::testing::AssertionResult sameCalls(const std::vector<std::string>& expected,
                                            const std::vector<std::string>& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << "calls differ (expected | actual):\n";
    const std::size_t rows = std::max(expected.size(), actual.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string want = i < expected.size() ? expected[i] : "-";
        const std::string got = i < actual.size() ? actual[i] : "-";
        out << (want == got ? "   " : "!! ") << i << ": " << want << " | " << got << "\n";
    }
    return ::testing::AssertionFailure() << out.str();
}
