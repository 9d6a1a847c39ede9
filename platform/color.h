#pragma once

#include <cstdint>

// The platform's colour value: red in bits 0-7, green in bits 8-15, blue in bits 16-23,
// bits 24-31 zero.
using TColor = std::uint32_t;

constexpr TColor MakeColor(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue) {
  return TColor{Red} | TColor{Green} << 8 | TColor{Blue} << 16;
}

constexpr std::uint8_t RedOf(TColor Color) {
  return static_cast<std::uint8_t>(Color);
}

constexpr std::uint8_t GreenOf(TColor Color) {
  return static_cast<std::uint8_t>(Color >> 8);
}

constexpr std::uint8_t BlueOf(TColor Color) {
  return static_cast<std::uint8_t>(Color >> 16);
}
