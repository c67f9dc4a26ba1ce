// An inclusive frame range: start, then end. A clip starts with 0, -1 (nothing chosen yet).
#pragma once

#include <cstdint>

struct MyPoint {
    int32_t start = 0;
    int32_t end = -1;

    bool operator==(const MyPoint&) const = default;
};
