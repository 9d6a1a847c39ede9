// The "Save all" naming rule: the frame number goes in front of the last four characters.
#include "shape/export_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NumberedFileNameTest, InsertsTheNumberInFrontOfTheLastFourCharacters) {
  const struct Case {
    const char* Chosen;
    int Frame;
    const char* Expected;
  } cases[] = {
      {"cursor.bmp", 0, "cursor0.bmp"},
      {"cursor.bmp", 1, "cursor1.bmp"},
      {"cursor.bmp", 12, "cursor12.bmp"},
      {"cursor.bmp", 65534, "cursor65534.bmp"},
      {"C:\\out\\cursor.bmp", 0, "C:\\out\\cursor0.bmp"},
      {"C:\\out\\cursor.png", 1, "C:\\out\\cursor1.png"},
      {"/tmp/out/cursor.bmp", 3, "/tmp/out/cursor3.bmp"},
      {"C:\\out\\frame", 0, "C:\\out\\f0rame"},  // no extension: still four characters
      {"cursor.jpeg", 2, "cursor.2jpeg"},        // the last four, not the extension
      {"abcd", 5, "5abcd"},                      // position 1: the front
      {"abc", 5, "5abc"},                        // shorter: the front
      {"a", 0, "0a"},
      {"", 7, "7"},
      // Characters, not bytes: the number never lands inside a UTF-8 sequence.
      {"M\xC3\xA4use", 0, "M0\xC3\xA4use"},  // "Mäuse"
      {"Bild \xE2\x82\xAC.bmp", 4,
       "Bild \xE2\x82\xAC"
       "4.bmp"},  // "Bild €.bmp"
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 1,
       "1\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},  // "€€€"
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberedFileName(c.Chosen, c.Frame), c.Expected) << c.Chosen << ", " << c.Frame;
}

}  // namespace
