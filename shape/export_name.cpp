#include "shape/export_name.h"

#include <cstddef>

std::string NumberedFileName(std::string_view ChosenName, int FrameNumber) {
  // Count characters, not bytes, so the number never lands inside a UTF-8 sequence: step back
  // over four characters, skipping continuation bytes (10xxxxxx).
  std::size_t at = ChosenName.size();
  for (int chars = 0; chars < 4 && at > 0; ++chars) {
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(ChosenName[at]) & 0xC0) == 0x80);
  }
  std::string name(ChosenName.substr(0, at));
  name += std::to_string(FrameNumber);
  name += ChosenName.substr(at);
  return name;
}
