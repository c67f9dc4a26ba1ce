/*
 * Checks how environment variables are read as a clamped integer and as an on/off flag, with
 * ScopedEnv setting or unsetting the variable for each case.
 */
#include "core/utils/env.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using quorvex::core::getenv_int;
using quorvex::core::getenvFlag;
using quorvex::test::ScopedEnv;

TEST(GetenvInt, ParsesClampsAndFallsBack) {
    // Digits are read up to the first other character, so "12ab" gives 12, while "ab" has none and
    // gives the default 7. 2000 is clamped to 1024 and -5 to 0.
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 7}, {"", 7},     {"2000", 1024}, {"-5", 0},
                 {"12ab", 12}, {"ab", 7},   {"0", 0},       {" 3", 3}};
    for (const auto& c : cases) {
        ScopedEnv env("QUORVEX_TEST_INT", c.value);
        EXPECT_EQ(getenv_int("QUORVEX_TEST_INT", 7), c.expected) << (c.value ? c.value : "(unset)");
    }
    EXPECT_EQ(getenv_int(nullptr, 9), 9);
}

TEST(GetenvFlag, OffOnlyForTheListedSpellings) {
    // The whole string has to match in all lower or all upper case, so "Off", "False" and "00"
    // count as on.
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {{nullptr, false}, {"", false},    {"0", false},    {"off", false},
                 {"OFF", false},   {"Off", true},  {"false", false}, {"FALSE", false},
                 {"False", true},  {"00", true},   {"no", true},     {"1", true}};
    for (const auto& c : cases) {
        ScopedEnv env("QUORVEX_TEST_FLAG", c.value);
        EXPECT_EQ(getenvFlag("QUORVEX_TEST_FLAG"), c.expected) << (c.value ? c.value : "(unset)");
    }
}
