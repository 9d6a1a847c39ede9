// shape-tool cursor: the animation as a pointer for the desktop: an X cursor file or a theme
// folder holding one, a Windows .ani of every frame, or a .cur of one. Every frame stands centred
// on a canvas of the largest width and height, palette index 0 transparent, every other index
// opaque in its colour.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cursor/animation_cursor.h"
#include "cursor/cursor_writer.h"
#include "cursor/xcursor_writer.h"
#include "imagefile/file_writer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

constexpr OptionSpec kCursorOptions[] = {{"--palette", true}, {"-o", true},
                                         {"--hotspot", true}, {"--format", true},
                                         {"--frame", true},   {"--theme", true}};

// The cursor formats: one row each. The first, the X cursor file, is the default; each frame
// of it shows as long as in the viewer's auto play.
constexpr CursorFormat kCursorFormats[] = {
    {"xcursor", "", "an X cursor file", "image/x-xcursor", kMaxXcursorSide, false,
     kMaxXcursorFileSize, XcursorFileSize,
     [](std::span<const CursorPicture> Frames, CursorHotspot Hotspot) {
       return XcursorFileBytes(Frames, Hotspot, kFramePeriodMs);
     }},
    kAniCursorFormat,
    kCurCursorFormat,
};
const CursorFormat& kXcursorFormat = kCursorFormats[0];

// --format when given, otherwise the format OUT's extension names (an X cursor file for any
// other name).
const CursorFormat& ChooseFormat(const std::string* Word, const std::string& Output) {
  if (Word) {
    for (const CursorFormat& format : kCursorFormats) {
      if (format.Word == *Word) return format;
    }
    throw UsageError("option --format: '" + *Word + "' is neither xcursor, ani nor cur");
  }
  for (const CursorFormat& format : kCursorFormats) {
    const std::string_view extension = format.Extension;
    if (!extension.empty() && Output.size() > extension.size() &&
        EqualIgnoringAsciiCase(std::string_view(Output).substr(Output.size() - extension.size()),
                               extension)) {
      return format;
    }
  }
  return kXcursorFormat;
}

// "X,Y", two whole numbers; whether they lie on the canvas is checked once it is known.
CursorHotspot ParseHotspot(const std::string& Text) {
  const std::string::size_type comma = Text.find(',');
  if (comma == Text.npos) {
    throw UsageError("option --hotspot: '" + Text + "' is not X,Y (two whole numbers)");
  }
  return {ParseInt32(std::string_view(Text).substr(0, comma), "--hotspot"),
          ParseInt32(std::string_view(Text).substr(comma + 1), "--hotspot")};
}

// A theme's name becomes a folder, one path component, and a line of its index.theme.
void CheckThemeName(const std::string& Name) {
  const bool control = std::any_of(Name.begin(), Name.end(),
                                   [](char C) { return static_cast<unsigned char>(C) < 0x20; });
  if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != Name.npos || control) {
    throw UsageError("option --theme: '" + Name + "' is not a folder name");
  }
}

// Writes the X cursor file and the theme folder around it: DIR/NAME/index.theme,
// DIR/NAME/cursors/left_ptr and a link for each other name of that pointer.
void WriteTheme(const std::string& Folder, const std::string& Name,
                std::span<const std::uint8_t> Cursor) {
  const std::filesystem::path theme = std::filesystem::path(Folder) / Name;
  const std::filesystem::path cursors = theme / "cursors";
  std::error_code error;
  std::filesystem::create_directories(cursors, error);
  if (error) {
    throw DataError("cannot create folder \"" + cursors.string() + "\": " + error.message());
  }
  const std::string index = XcursorThemeIndex(Name);
  FileReplacement pointer((cursors / kThemePointerName).string());
  pointer.Write(Cursor);
  FileReplacement indexFile((theme / "index.theme").string());
  indexFile.Write({reinterpret_cast<const std::uint8_t*>(index.data()), index.size()});
  FileReplacement* files[] = {&pointer, &indexFile};
  CommitTogether(files);

  // Each link is made under a temporary name and renamed over whatever has its name.
  for (const std::string_view alias : kThemePointerAliases) {
    const std::filesystem::path link = cursors / alias;
    const std::filesystem::path temporary = cursors / ("." + std::string(alias) + ".link");
    std::error_code failed, ignored;
    std::filesystem::remove(temporary, ignored);
    std::filesystem::create_symlink(kThemePointerName, temporary, failed);
    if (!failed) std::filesystem::rename(temporary, link, failed);
    if (failed) {
      std::filesystem::remove(temporary, ignored);
      throw DataError("Cannot create file \"" + link.string() + "\". " + failed.message());
    }
  }
}

}  // namespace

int RunCursor(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kCursorOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  const std::string shapeName = SingleFileArgument(args, kDefaultShapeFile);
  const std::string* paletteName = args.Value("--palette");
  const std::string* output = args.Value("-o");
  const std::string* theme = args.Value("--theme");
  const std::string* frameText = args.Value("--frame");
  const std::string* hotspotText = args.Value("--hotspot");
  if (!output) throw UsageError(theme ? "cursor --theme needs -o DIR" : "cursor needs -o OUT");
  CheckOutputName(*output, "-o", theme ? "with --theme" : nullptr);
  const CursorFormat& format = ChooseFormat(args.Value("--format"), *output);
  if (theme) {
    CheckThemeName(*theme);
    if (&format != &kXcursorFormat) {
      throw UsageError("option --theme: a theme holds X cursor files, not " +
                       std::string(format.Name) + " (-o names the theme's folder)");
    }
  }
  if (frameText && !format.OneFrame) {
    throw UsageError("option --frame: " + std::string(format.Name) +
                     " holds every frame; only a .cur holds one");
  }
  const std::int32_t frameIndex = frameText ? ParseInt32(*frameText, "--frame") : 0;
  const CursorHotspot hotspot = hotspotText ? ParseHotspot(*hotspotText) : CursorHotspot{};
  std::string missing;
  if (&format == &kXcursorFormat && !XcursorWriterAvailable(&missing))
    throw DataError("X cursor files need libXcursor, " + missing);

  const PalettePtr palette = LoadPaletteFor(shapeName, paletteName);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(shapeName);
  RequireFrames(*shapeFile, shapeName);
  std::optional<std::vector<std::uint8_t>> bytes;
  try {
    bytes = AnimationCursor(
        *shapeFile, palette.get(), format, frameIndex, hotspot,
        [](int Index, std::string_view Reason) { PrintError(DamagedFrameMessage(Index, Reason)); });
  } catch (const AnimationError& error) {
    throw DataError(error.what());
  }
  if (!bytes) return kExitDataError;  // every damaged frame is reported; nothing is written

  try {
    if (theme) {
      WriteTheme(*output, *theme, *bytes);
    } else {
      WriteOutput(*output, *bytes);
    }
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  return kExitSuccess;
}
