// The table of pointer names: its X names and Windows roles lead only to pointers, no X name is a
// pointer's own or given twice, and each leads to the first pointer given.
#include "cursor/pointer_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Checks the tables by themselves, before the lookups built on them. A wrong entry shows up here
// under its own name, rather than as an odd result from XcursorLinks or RolePointer.
TEST(PointerNames, TheTableHoldsTogether) {
  EXPECT_EQ(std::size(kPointerNames), 38u);
  // A set drops repeats, so 38 entries in both the array and the set mean that no pointer name is
  // listed twice.
  EXPECT_EQ(std::set<std::string_view>(std::begin(kPointerNames), std::end(kPointerNames)).size(),
            38u);
  std::set<std::string_view> aliases;
  for (const XcursorAlias& alias : kXcursorAliases) {
    // insert reports false in second when the name is already in the set, which catches an X name
    // listed under two entries.
    EXPECT_TRUE(aliases.insert(alias.Name).second) << alias.Name << " given twice";
    EXPECT_FALSE(IsPointerName(alias.Name)) << alias.Name << " is a pointer's own name";
    EXPECT_TRUE(IsPointerName(alias.Pointers[0])) << alias.Name;
    // The second pointer is a fallback and may be empty; the first may not, since an empty name
    // would fail the check above.
    EXPECT_TRUE(alias.Pointers[1].empty() || IsPointerName(alias.Pointers[1])) << alias.Name;
  }
  ASSERT_EQ(std::size(kWindowsRoles), 17u);
  for (const WindowsRole& role : kWindowsRoles) {
    EXPECT_TRUE(IsPointerName(role.Pointers[0])) << role.Value;
    // Empty slots pass here, which is why the first slot has its own check above: a role must have
    // at least one pointer.
    for (const std::string_view pointer : role.Pointers)
      EXPECT_TRUE(pointer.empty() || IsPointerName(pointer)) << role.Value;
  }
}

// The X names of `Given`, as "name>pointer".
std::vector<std::string> Links(std::vector<std::string> Given) {
  // Keeps the order XcursorLinks returns, so tests that compare whole vectors check the order of
  // the links too.
  std::vector<std::string> links;
  for (const auto& [alias, pointer] : XcursorLinks(Given))
    links.push_back(std::string(alias) + ">" + std::string(pointer));
  return links;
}

TEST(PointerNames, XNamesLeadToTheFirstPointerGiven) {
  EXPECT_EQ(Links({"default"}),
            (std::vector<std::string>{"left_ptr>default", "arrow>default", "top_left_arrow>default",
                                      "left_arrow>default"}));
  // vertical-text adds no link of its own: both results come from text.
  EXPECT_EQ(Links({"text", "vertical-text"}),
            (std::vector<std::string>{"xterm>text", "ibeam>text"}));
  // fleur is move's, else all-scroll's; size_all the other way round.
  EXPECT_EQ(Links({"all-scroll"}),
            (std::vector<std::string>{"fleur>all-scroll", "size_all>all-scroll"}));
  // Looked up through a set, so only the presence of each link matters here and not its position.
  const std::vector<std::string> both = Links({"move", "all-scroll"});
  EXPECT_EQ(std::set<std::string>(both.begin(), both.end()).count("fleur>move"), 1u);
  EXPECT_EQ(std::set<std::string>(both.begin(), both.end()).count("size_all>all-scroll"), 1u);
  // A side is its one-way arrow's, else the two-way one's.
  const std::vector<std::string> two = Links({"ns-resize"});
  EXPECT_EQ(std::set<std::string>(two.begin(), two.end()).count("top_side>ns-resize"), 1u);
  // n-resize is given last and still wins top_side, so the preference comes from the table and not
  // from the order of Given.
  const std::vector<std::string> one = Links({"ns-resize", "n-resize"});
  EXPECT_EQ(std::set<std::string>(one.begin(), one.end()).count("top_side>n-resize"), 1u);
  // Pointers without an X name give an empty list, not an error.
  EXPECT_EQ(Links({"zoom-in", "context-menu"}), std::vector<std::string>{});
}

TEST(PointerNames, WindowsRolesTakeTheFirstPointerGiven) {
  // Returns a reference into kWindowsRoles. An unknown role throws, so a misspelt case fails the
  // test instead of being compared with some other role.
  const auto role = [](std::string_view Value) -> const WindowsRole& {
    for (const WindowsRole& r : kWindowsRoles) {
      if (r.Value == Value) return r;
    }
    throw std::out_of_range(std::string(Value));
  };
  struct Case {
    std::string_view Role;
    std::vector<std::string> Given;
    std::string_view Pointer;
  };
  // The order of Given must not matter: No takes not-allowed although no-drop comes first, and
  // SizeAll takes move over all-scroll. A role with none of its pointers given yields an empty
  // name, as Arrow does with only pointer.
  const Case cases[] = {
      {"Arrow", {"default"}, "default"},
      {"Arrow", {"pointer"}, ""},
      {"No", {"no-drop"}, "no-drop"},
      {"No", {"no-drop", "not-allowed"}, "not-allowed"},
      {"SizeNS", {"row-resize", "s-resize"}, "s-resize"},
      {"SizeNS", {"row-resize"}, "row-resize"},
      {"SizeWE", {"w-resize", "ew-resize"}, "ew-resize"},
      {"SizeNWSE", {"se-resize"}, "se-resize"},
      {"SizeNESW", {"ne-resize", "sw-resize"}, "ne-resize"},
      {"SizeAll", {"all-scroll"}, "all-scroll"},
      {"SizeAll", {"all-scroll", "move"}, "move"},
      {"Hand", {"pointer"}, "pointer"},
      {"NWPen", {"pen"}, "pen"},
      {"Person", {}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RolePointer(role(c.Role), c.Given), c.Pointer) << c.Role;
  // Pins each role's position as well as its presence; two swapped entries would pass all the
  // checks above.
  const char* const order[] = {"Arrow",    "Help",     "AppStarting", "Wait",    "Crosshair",
                               "IBeam",    "NWPen",    "No",          "SizeNS",  "SizeWE",
                               "SizeNWSE", "SizeNESW", "SizeAll",     "UpArrow", "Hand",
                               "Pin",      "Person"};
  for (std::size_t i = 0; i < 17; ++i)
    EXPECT_EQ(kWindowsRoles[i].Value, order[i]);
}

}  // namespace
