#pragma once

#include <cstdint>

// The platform's colour value: red in bits 0-7, green in bits 8-15, blue in bits 16-23,
// bits 24-31 zero.
using TColor = std::uint32_t;
