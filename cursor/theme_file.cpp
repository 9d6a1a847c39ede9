/*
 * Turns the TOML text of a theme into a ThemeFile, or throws ThemeFileError with a line number at
 * the first problem. ParseThemeFile reads [theme] first, because its palette and delay are the
 * defaults ReadPointer copies into a pointer, and then the tables under [cursors]. The small
 * readers take a node and a phrase naming it, and return a checked value or refuse. Paths are kept
 * as text with the line they came from; nothing is opened here. ThemeScaleProblem and
 * ThemeNameProblem return their complaint as text instead of throwing, so they need no line.
 */
#include "cursor/theme_file.h"

// toml++ reads these macros while it is being included, so they have to stand before the include.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include "cursor/pointer_names.h"

namespace {

int LineOf(const toml::node& Node) {
  return static_cast<int>(std::max<toml::source_index>(Node.source().begin.line, 1));
}

int LineOf(const toml::key& Key) {
  return static_cast<int>(std::max<toml::source_index>(Key.source().begin.line, 1));
}

// Callers count on this not returning: Text, for one, dereferences its optional right after the
// check.
[[noreturn]] void Refuse(int Line, const std::string& Reason) {
  throw ThemeFileError(Line, Reason);
}

// Refuses every key of `Table` that `Known` does not hold.
template <std::size_t N>
void RefuseUnknownKeys(const toml::table& Table, const std::array<std::string_view, N>& Known,
                       const std::string& Where) {
  // toml++ keeps a table sorted by key, so of several unknown keys the first in that order is
  // reported, not the first in the file.
  for (const auto& [key, node] : Table) {
    if (std::find(Known.begin(), Known.end(), key.str()) == Known.end()) {
      std::string known;
      for (const std::string_view name : Known)
        known += (known.empty() ? "" : ", ") + std::string(name);
      Refuse(LineOf(key), "unknown key \"" + std::string(key.str()) + "\" in " + Where +
                              " (it takes " + known + ")");
    }
  }
}

std::string Text(const toml::node& Node, const std::string& What) {
  // value_exact converts nothing, so a bare number or true is refused rather than turned into
  // text.
  const std::optional<std::string> text = Node.value_exact<std::string>();
  if (!text) Refuse(LineOf(Node), What + " is a string in quotes");
  return *text;
}

// A whole number in Min ... Max.
int WholeNumber(const toml::node& Node, const std::string& What, std::int64_t Min,
                std::int64_t Max) {
  const std::optional<std::int64_t> number = Node.value_exact<std::int64_t>();
  const std::string range = std::to_string(Min) + " to " + std::to_string(Max);
  if (!number) Refuse(LineOf(Node), What + " is a whole number, " + range);
  if (*number < Min || *number > Max) {
    Refuse(LineOf(Node), What + " is " + std::to_string(*number) + "; it is " + range);
  }
  // The range was checked in 64 bits, so the cast loses nothing as long as the caller's Min and
  // Max fit in an int.
  return static_cast<int>(*number);
}

// Text for a line of index.theme: no control characters.
std::string LineText(const toml::node& Node, const std::string& What) {
  std::string text = Text(Node, What);
  // Without the cast, the bytes of non-ASCII UTF-8 would be negative where char is signed and
  // count as control characters: the first byte of "é", 0xC3, would be -61.
  if (std::any_of(text.begin(), text.end(),
                  [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7f; })) {
    Refuse(LineOf(Node), What + " holds a control character");
  }
  return text;
}

std::string NameValue(const toml::node& Node, const std::string& What) {
  std::string name = Text(Node, What);
  // The problem text starts with a verb, so that it completes the sentence: name "a/b" holds '/';
  // and so on.
  if (const std::string problem = ThemeNameProblem(name); !problem.empty()) {
    Refuse(LineOf(Node), What + " \"" + name + "\" " + problem);
  }
  return name;
}

std::string PathValue(const toml::node& Node, const std::string& What) {
  std::string path = Text(Node, What);
  if (path.empty()) Refuse(LineOf(Node), What + " is empty");
  if (path.find('\0') != path.npos) Refuse(LineOf(Node), What + " holds a NUL character");
  return path;
}

std::vector<int> Scales(const toml::node& Node) {
  const toml::array* array = Node.as_array();
  if (!array || array->empty()) {
    Refuse(LineOf(Node), "scales is a list of whole numbers 1 to " +
                             std::to_string(kMaxThemeScale) + ", such as [1, 2, 3]");
  }
  std::vector<int> scales;
  for (const toml::node& item : *array) {
    const std::optional<std::int64_t> scale = item.value_exact<std::int64_t>();
    if (!scale)
      Refuse(LineOf(item), "a scale is a whole number 1 to " + std::to_string(kMaxThemeScale));
    // The scale is still 64 bits wide here, so a huge number is judged by its real value before
    // the cast. Passing the scales read so far is what finds duplicates: [2, 1, 2] is refused at
    // its third item.
    if (const std::string problem = ThemeScaleProblem(*scale, scales); !problem.empty()) {
      Refuse(LineOf(item), problem);
    }
    scales.push_back(static_cast<int>(*scale));
  }
  // The result is ascending whatever order the file uses: [3, 1, 2] gives 1, 2, 3.
  std::sort(scales.begin(), scales.end());
  return scales;
}

// One delay for every frame, or a list of one a frame.
void Delays(const toml::node& Node, const std::string& Where, std::vector<int>& Into,
            bool& PerFrame) {
  const std::string what = "delay_ms of " + Where;
  if (const toml::array* array = Node.as_array()) {
    if (array->empty()) Refuse(LineOf(Node), what + " is an empty list");
    // The caller has already put the theme's delay in the list, and it must not remain in front of
    // the pointer's own.
    Into.clear();
    for (const toml::node& item : *array)
      Into.push_back(WholeNumber(item, "a delay of " + Where, 1, kMaxThemeDelayMs));
    // The flag keeps [50] apart from a plain 50, as both leave the single value 50 in Into.
    PerFrame = true;
  } else {
    Into = {WholeNumber(Node, what, 1, kMaxThemeDelayMs)};
    PerFrame = false;
  }
}

CursorHotspot Hotspot(const toml::node& Node, const std::string& Where) {
  const toml::array* array = Node.as_array();
  const std::string what = "hotspot of " + Where;
  if (!array || array->size() != 2) {
    Refuse(LineOf(Node), what + " is two whole numbers [X, Y]");
  }
  // Just the type and the sign are checked, because the picture's size is not known at this point.
  return {WholeNumber(*array->get(0), what + ": X", 0, INT32_MAX),
          WholeNumber(*array->get(1), what + ": Y", 0, INT32_MAX)};
}

// The reference points into the parsed document, so it is valid only while that document lives.
const toml::table& TableOf(const toml::node& Node, const std::string& What) {
  const toml::table* table = Node.as_table();
  if (!table) Refuse(LineOf(Node), What + " is a table");
  return *table;
}

// DelayMs is in and out: it keeps the caller's default when [theme] has no delay_ms. Of the keys,
// only name is required.
void ReadTheme(const toml::table& Table, ThemeFile& Theme, int& DelayMs) {
  static constexpr std::array<std::string_view, 6> kKeys = {"name",    "comment", "inherits",
                                                            "palette", "scales",  "delay_ms"};
  RefuseUnknownKeys(Table, kKeys, "[theme]");
  const toml::node* name = Table.get("name");
  if (!name) Refuse(LineOf(Table), "[theme] has no name");
  Theme.Name = NameValue(*name, "name");
  if (const toml::node* node = Table.get("comment")) Theme.Comment = LineText(*node, "comment");
  if (const toml::node* node = Table.get("inherits")) {
    Theme.Inherits = NameValue(*node, "inherits");
  }
  if (const toml::node* node = Table.get("palette")) {
    Theme.Palette = PathValue(*node, "palette");
    Theme.PaletteLine = LineOf(*node);
  }
  if (const toml::node* node = Table.get("scales")) Theme.Scales = Scales(*node);
  if (const toml::node* node = Table.get("delay_ms")) {
    DelayMs = WholeNumber(*node, "delay_ms", 1, kMaxThemeDelayMs);
  }
}

// Theme must already hold what ReadTheme found, since its palette is copied from here. Defaults
// are set first and then replaced, each value together with its line.
ThemeFilePointer ReadPointer(std::string_view Name, const toml::node& Node, const ThemeFile& Theme,
                             int DelayMs) {
  const std::string where = "[cursors." + std::string(Name) + "]";
  const toml::table& table = TableOf(Node, where);
  static constexpr std::array<std::string_view, 4> kKeys = {"shape", "palette", "hotspot",
                                                            "delay_ms"};
  RefuseUnknownKeys(table, kKeys, where);
  ThemeFilePointer pointer;
  pointer.Name = Name;
  pointer.Line = LineOf(table);
  const toml::node* shape = table.get("shape");
  if (!shape) Refuse(pointer.Line, where + " has no shape");
  pointer.Shape = PathValue(*shape, "shape of " + where);
  pointer.ShapeLine = LineOf(*shape);
  // An inherited palette keeps its line in [theme], so a later complaint about it can point there
  // and not at this pointer.
  pointer.Palette = Theme.Palette;
  pointer.PaletteLine = Theme.PaletteLine;
  if (const toml::node* node = table.get("palette")) {
    pointer.Palette = PathValue(*node, "palette of " + where);
    pointer.PaletteLine = LineOf(*node);
  }
  // Without a hotspot key, the line of the pointer's table stands in, so there is still a place to
  // report.
  pointer.HotspotLine = pointer.Line;
  if (const toml::node* node = table.get("hotspot")) {
    pointer.Hotspot = Hotspot(*node, where);
    pointer.HotspotLine = LineOf(*node);
  }
  // With a theme delay of 50, a pointer without delay_ms gets {50}; one with [70, 80] gets {70,
  // 80} and DelayPerFrame set.
  pointer.DelaysMs = {DelayMs};
  pointer.DelayLine = pointer.Line;
  if (const toml::node* node = table.get("delay_ms")) {
    Delays(*node, where, pointer.DelaysMs, pointer.DelayPerFrame);
    pointer.DelayLine = LineOf(*node);
  }
  return pointer;
}

}  // namespace

// Returns an empty string for a usable scale. Earlier need not be sorted, as it is searched from
// end to end.
std::string ThemeScaleProblem(std::int64_t Scale, std::span<const int> Earlier) {
  if (Scale < 1 || Scale > kMaxThemeScale) {
    return "scale " + std::to_string(Scale) + " is not in 1 to " + std::to_string(kMaxThemeScale);
  }
  if (std::find(Earlier.begin(), Earlier.end(), Scale) != Earlier.end()) {
    return "scale " + std::to_string(Scale) + " is given twice";
  }
  return {};
}

std::string ThemeNameProblem(std::string_view Name) {
  // Refusing the empty name first is also what makes front() and back() below valid.
  if (Name.empty() || Name.size() > 64) {
    return "has " + std::to_string(Name.size()) + " characters; a name has 1 to 64";
  }
  for (const char c : Name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' || c == '.';
    if (!allowed) {
      // A lone byte of a UTF-8 sequence would garble the message, so it is shown as a number: "é"
      // is reported as byte 195.
      const auto byte = static_cast<unsigned char>(c);
      const std::string shown = byte >= 0x20 && byte < 0x7f ? "'" + std::string(1, c) + "'"
                                                            : "byte " + std::to_string(byte);
      return "holds " + shown + "; a name holds letters, digits, spaces, '-', '_' and '.'";
    }
  }
  // The leading dot rule also rules out "." and "..", which name directories; Windows drops dots
  // and spaces at the end of a file name.
  if (Name.front() == ' ' || Name.front() == '.') return "starts with a space or a dot";
  if (Name.back() == ' ' || Name.back() == '.') return "ends with a space or a dot";
  // Windows ignores case in device names, so "com1" is refused like "COM1". "COM0" and "COM10"
  // pass, by the digit and the length.
  std::string upper(Name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; });
  const bool device =
      upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" ||
      (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
       upper[3] >= '1' && upper[3] <= '9');
  if (device) return "is a name Windows keeps for a device";
  return {};
}

ThemeFile ParseThemeFile(std::string_view Text) {
  toml::table document;
  try {
    // Syntax errors are rethrown as ThemeFileError, so a caller has one type to catch for bad
    // text. The document is declared outside the try block because the nodes used below point into
    // it.
    document = toml::parse(Text);
  } catch (const toml::parse_error& error) {
    Refuse(static_cast<int>(std::max<toml::source_index>(error.source().begin.line, 1)),
           std::string(error.description()));
  }
  static constexpr std::array<std::string_view, 2> kKeys = {"theme", "cursors"};
  RefuseUnknownKeys(document, kKeys, "the file");
  const toml::node* theme = document.get("theme");
  if (!theme) Refuse(1, "the file has no [theme] table");
  ThemeFile file;
  int delayMs = kDefaultThemeDelayMs;
  ReadTheme(TableOf(*theme, "[theme]"), file, delayMs);
  // Empty can only mean that the key was absent, because Scales refuses an empty list.
  if (file.Scales.empty()) file.Scales = {1};

  const toml::node* cursors = document.get("cursors");
  if (!cursors) Refuse(1, "the file has no [cursors.NAME] table: a theme needs a pointer");
  const toml::table& pointers = TableOf(*cursors, "[cursors]");
  // Misspelled names have to be caught here: the next loop looks up known names and would pass
  // over the others in silence.
  for (const auto& [key, node] : pointers) {
    if (!IsPointerName(key.str())) {
      Refuse(LineOf(key), "unknown pointer \"" + std::string(key.str()) +
                              "\" (pointers are the CSS cursor names, such as default, "
                              "pointer, text, wait, and pen, up-arrow, pin, person)");
    }
  }
  // Going by kPointerNames makes the result independent of the file's order: "default" comes
  // before "text" even if the file has them the other way round.
  for (const std::string_view name : kPointerNames) {
    if (const toml::node* node = pointers.get(name)) {
      file.Pointers.push_back(ReadPointer(name, *node, file, delayMs));
    }
  }
  // Unknown names were refused above, so this is reached when [cursors] is there but has nothing
  // in it.
  if (file.Pointers.empty()) {
    Refuse(LineOf(*cursors), "the file has no [cursors.NAME] table: a theme needs a pointer");
  }
  return file;
}
