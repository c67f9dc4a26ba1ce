// Checks that a call throws std::runtime_error with exactly the given text.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorvex::test {

template <typename Call>
void expectThrowText(Call&& call, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no throw, expected: " << text;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), text);
    }
}

}  // namespace quorvex::test
