// The theme file: what it reads, and each refusal with the line it names and its reason.
#include "cursor/theme_file.h"

#include <gtest/gtest.h>

#include <string>

#include "cursor/pointer_names.h"

namespace {

// A theme file of `Theme` lines under [theme] (after a name) and `Rest` after them.
std::string File(const std::string& Theme, const std::string& Rest = "") {
  return "[theme]\nname = \"Snowy\"\n" + Theme + "\n[cursors.default]\nshape = \"Mouse.SHP\"\n" +
         Rest;
}

TEST(ThemeFile, ReadsEveryKey) {
  const ThemeFile file = ParseThemeFile(
      "[theme]\n"
      "name = \"Snowy\"\n"
      "comment = \"Snow cursors\"\n"
      "inherits = \"Adwaita\"\n"
      "palette = \"Snow.Pal\"\n"
      "scales = [3, 1, 2]\n"
      "delay_ms = 70\n"
      "\n"
      "[cursors.pointer]\n"
      "shape = \"Hand.SHP\"\n"
      "palette = \"Hand.Pal\"\n"
      "hotspot = [8, 1]\n"
      "delay_ms = [100, 100, 400]\n"
      "\n"
      "[cursors.default]\n"
      "shape = \"Mouse.SHP\"\n");
  EXPECT_EQ(file.Name, "Snowy");
  EXPECT_EQ(file.Comment, "Snow cursors");
  EXPECT_EQ(file.Inherits, "Adwaita");
  // The file gives 3, 1, 2; the parser hands the scales back in ascending order.
  EXPECT_EQ(file.Scales, (std::vector<int>{1, 2, 3}));
  // ASSERT rather than EXPECT, since the lines below index both pointers and must not run on a
  // shorter list.
  ASSERT_EQ(file.Pointers.size(), 2u);
  // In the order of the pointer names, not of the file.
  const ThemeFilePointer& arrow = file.Pointers[0];
  EXPECT_EQ(arrow.Name, "default");
  // default sets only a shape, so its palette and delay come from [theme]. PaletteLine is then 5,
  // the line of the theme's palette, so a message about that palette can point to where it was
  // written. A single delay_ms gives a list of one with DelayPerFrame false.
  EXPECT_EQ((std::tuple{arrow.Shape, *arrow.Palette, arrow.PaletteLine, arrow.Hotspot.X,
                        arrow.Hotspot.Y, arrow.DelaysMs, arrow.DelayPerFrame, arrow.ShapeLine}),
            (std::tuple{std::string("Mouse.SHP"), std::string("Snow.Pal"), 5, 0, 0,
                        std::vector<int>{70}, false, 16}));
  const ThemeFilePointer& hand = file.Pointers[1];
  EXPECT_EQ(hand.Name, "pointer");
  // The pointer's own palette and delays replace the theme's, and their lines are those in its own
  // table: 11, 12 and 13. A list of delays sets DelayPerFrame, which tells it from one delay meant
  // for all frames.
  EXPECT_EQ((std::tuple{hand.Shape, *hand.Palette, hand.PaletteLine, hand.Hotspot.X, hand.Hotspot.Y,
                        hand.HotspotLine, hand.DelaysMs, hand.DelayPerFrame, hand.DelayLine}),
            (std::tuple{std::string("Hand.SHP"), std::string("Hand.Pal"), 11, 8, 1, 12,
                        std::vector<int>{100, 100, 400}, true, 13}));
}

// Only a name and one shape are given, so each value checked here is what the parser fills in for
// an absent key.
TEST(ThemeFile, Defaults) {
  const ThemeFile file = ParseThemeFile(File(""));
  EXPECT_EQ(file.Comment, "");
  EXPECT_EQ(file.Inherits, "");
  EXPECT_EQ(file.Scales, std::vector<int>{1});
  ASSERT_EQ(file.Pointers.size(), 1u);
  // With no palette in either table the optional stays empty; no default file name is put in.
  EXPECT_FALSE(file.Pointers[0].Palette);
  // The default delay has the same form as a written one: a list with a single entry.
  EXPECT_EQ(file.Pointers[0].DelaysMs, std::vector<int>{kDefaultThemeDelayMs});
}

TEST(ThemeFile, EveryPointerNameIsTaken) {
  std::string text = "[theme]\nname = \"All\"\n";
  // Names with a hyphen, such as ns-resize, need no quotes in the header, because TOML allows
  // hyphens in bare keys.
  for (const std::string_view name : kPointerNames)
    text += "[cursors." + std::string(name) + "]\nshape = \"" + std::string(name) + ".SHP\"\n";
  EXPECT_EQ(ParseThemeFile(text).Pointers.size(), std::size(kPointerNames));
}

// Each text must be refused with a ThemeFileError. Both the line and the wording are pinned, so
// rewording a message in the parser means changing its case here.
TEST(ThemeFile, Refusals) {
  struct Case {
    std::string Text;
    int Line;
    std::string Reason;  // the whole reason, or its start where it ends in "..."
  };
  const Case cases[] = {
      {"[theme\nname = \"x\"\n", 1, "..."},
      {"6000\xd0\xa5\nme.", 1, "..."},  // a character toml++ 3.3 took for no case at all
      {File("name = \"Other\""), 3, "..."},  // a key given twice
      {File("colour = \"red\""), 3,
       "unknown key \"colour\" in [theme] (it takes name, comment, inherits, palette, scales, "
       "delay_ms)"},
      {File("", "hotspt = [0, 0]\n"), 6,
       "unknown key \"hotspt\" in [cursors.default] (it takes shape, palette, hotspot, delay_ms)"},
      {File("", "[cursors.arrow]\nshape = \"A.SHP\"\n"), 6, "unknown pointer \"arrow\" ..."},
      {File("", "[extra]\n"), 6, "unknown key \"extra\" in the file (it takes theme, cursors)"},
      {"[cursors.default]\nshape = \"A.SHP\"\n", 1, "the file has no [theme] table"},
      {"[theme]\ncomment = \"x\"\n[cursors.default]\nshape = \"A\"\n", 1, "[theme] has no name"},
      {"[theme]\nname = \"x\"\n", 1,
       "the file has no [cursors.NAME] table: a theme needs a pointer"},
      {"[theme]\nname = \"x\"\n[cursors.default]\npalette = \"P\"\n", 3,
       "[cursors.default] has no shape"},
      {"[theme]\nname = \"x\"\n[cursors.default]\nshape = 3\n", 4,
       "shape of [cursors.default] is a string in quotes"},
      {File("scales = [0]"), 3, "scale 0 is not in 1 to 8"},
      {File("scales = [1, 9]"), 3, "scale 9 is not in 1 to 8"},
      {File("scales = [2, 2]"), 3, "scale 2 is given twice"},
      {File("scales = [1.5]"), 3, "a scale is a whole number 1 to 8"},
      {File("scales = []"), 3, "scales is a list of whole numbers 1 to 8, such as [1, 2, 3]"},
      {File("scales = 2"), 3, "scales is a list of whole numbers 1 to 8, such as [1, 2, 3]"},
      {File("delay_ms = 0"), 3, "delay_ms is 0; it is 1 to 60000"},
      {File("delay_ms = 60001"), 3, "delay_ms is 60001; it is 1 to 60000"},
      {File("delay_ms = \"100\""), 3, "delay_ms is a whole number, 1 to 60000"},
      {File("", "delay_ms = []\n"), 6, "delay_ms of [cursors.default] is an empty list"},
      {File("", "delay_ms = [100, 0]\n"), 6, "a delay of [cursors.default] is 0; it is 1 to 60000"},
      {File("", "hotspot = [1]\n"), 6, "hotspot of [cursors.default] is two whole numbers [X, Y]"},
      {File("", "hotspot = [-1, 0]\n"), 6,
       "hotspot of [cursors.default]: X is -1; it is 0 to 2147483647"},
      {File("comment = \"a\\nb\""), 3, "comment holds a control character"},
      {File("inherits = \"a/b\""), 3, "inherits \"a/b\" holds '/'; ..."},
      {"[theme]\nname = \"CON\"\n", 2, "name \"CON\" is a name Windows keeps for a device"},
  };
  for (const Case& c : cases) {
    try {
      ParseThemeFile(c.Text);
      // Reached only when the parser accepted the text, which is a failure for every case here.
      ADD_FAILURE() << "read: " << c.Text;
    } catch (const ThemeFileError& error) {
      // Only ThemeFileError is caught. Another exception type would leave the loop and fail the
      // test, with the remaining cases not run.
      EXPECT_EQ(error.Line(), c.Line) << c.Text;
      const std::string what = error.what();
      // what() carries the line as well, so the full message for scales = [0] is "3: scale 0 is
      // not in 1 to 8".
      const std::string prefix = std::to_string(c.Line) + ": ";
      if (c.Reason.ends_with("...")) {
        // Compares only the start, without the three dots. The case for "arrow" has a reason of 27
        // characters, so 3 + 27 - 3 = 27 characters of what() are compared. A reason of just "..."
        // leaves the line prefix alone to be checked. substr stops at the end of a shorter
        // message, which then fails the comparison instead of throwing.
        EXPECT_EQ(what.substr(0, prefix.size() + c.Reason.size() - 3),
                  prefix + c.Reason.substr(0, c.Reason.size() - 3))
            << c.Text;
      } else {
        EXPECT_EQ(what, prefix + c.Reason) << c.Text;
      }
    }
  }
}

// ThemeNameProblem returns an empty string for a good name. Otherwise it returns the rest of a
// sentence that the caller begins, as in the refusal: name "CON" is a name Windows keeps for a
// device.
TEST(ThemeName, TheRule) {
  // The two long names hold 64 and 65 characters, either side of the limit. A byte outside
  // printable ASCII is given by number: the o with two dots is two bytes in UTF-8 and the first,
  // 0xC3, is reported as 195. Device names are matched in any letter case but only as the whole
  // name, so CONSOLE and COM10 pass, and COM0 passes while COM1 does not.
  const std::pair<const char*, const char*> cases[] = {
      {"Snowy", ""},
      {"Snow cursors-2_b.x", ""},
      {"", "has 0 characters; a name has 1 to 64"},
      {"0123456789012345678901234567890123456789012345678901234567890123", ""},
      {"01234567890123456789012345678901234567890123456789012345678901234",
       "has 65 characters; a name has 1 to 64"},
      {"a/b", "holds '/'; a name holds letters, digits, spaces, '-', '_' and '.'"},
      {"a\\b", "holds '\\'; a name holds letters, digits, spaces, '-', '_' and '.'"},
      {"a\nb", "holds byte 10; a name holds letters, digits, spaces, '-', '_' and '.'"},
      {"Sn\xc3\xb6wy", "holds byte 195; a name holds letters, digits, spaces, '-', '_' and '.'"},
      {".", "starts with a space or a dot"},
      {"..", "starts with a space or a dot"},
      {".hidden", "starts with a space or a dot"},
      {" x", "starts with a space or a dot"},
      {"x ", "ends with a space or a dot"},
      {"x.", "ends with a space or a dot"},
      {"CON", "is a name Windows keeps for a device"},
      {"nul", "is a name Windows keeps for a device"},
      {"Aux", "is a name Windows keeps for a device"},
      {"prn", "is a name Windows keeps for a device"},
      {"COM1", "is a name Windows keeps for a device"},
      {"lpt9", "is a name Windows keeps for a device"},
      {"COM0", ""},
      {"COM10", ""},
      {"CONSOLE", ""},
  };
  for (const auto& [name, problem] : cases)
    EXPECT_EQ(ThemeNameProblem(name), problem) << name;
}

}  // namespace
