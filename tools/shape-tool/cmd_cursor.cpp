// shape-tool cursor: the animation as a pointer for the desktop: an X cursor file or a theme
// of that one pointer (written as `theme` writes one), a Windows .ani of every frame, or a .cur
// of one. Every frame stands centred on a canvas of the largest width and height, palette index
// 0 transparent, every other index opaque in its colour.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/animation_cursor.h"
#include "cursor/cursor_writer.h"
#include "cursor/theme_file.h"
#include "cursor/theme_writer.h"
#include "cursor/xcursor_writer.h"
#include "imagefile/file_writer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

constexpr OptionSpec kCursorOptions[] = {
    {"--palette", true},  {"-o", true},       {"--hotspot", true},
    {"--format", true},   {"--frame", true},  {"--theme", true},
    {"--inherits", true}, {"--scales", true}, {"--delay-ms", true}};

// The cursor formats: one row each. The first, the X cursor file, is the default.
constexpr CursorFormat kCursorFormats[] = {
    {"xcursor", "", "an X cursor file", "image/x-xcursor", kMaxXcursorSide, false,
     kMaxXcursorFileSize, XcursorFileSize,
     [](std::span<const CursorPicture> Frames, CursorHotspot Hotspot, int DelayMs) {
       return XcursorFileBytes(Frames, Hotspot, DelayMs);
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

// A theme's name or the theme it inherits from, by the rule of theme files.
std::string ThemeName(const std::string& Name, std::string_view Option) {
  if (const std::string problem = ThemeNameProblem(Name); !problem.empty()) {
    throw UsageError("option " + std::string(Option) + ": '" + Name + "' " + problem);
  }
  return Name;
}

// "1,2,3": whole-pixel scales, each once.
std::vector<int> ParseScales(const std::string& Text) {
  std::vector<int> scales;
  for (std::string_view rest = Text;;) {
    const std::string_view::size_type comma = rest.find(',');
    const std::int32_t scale = ParseInt32(rest.substr(0, comma), "--scales");
    if (const std::string problem = ThemeScaleProblem(scale, scales); !problem.empty()) {
      throw UsageError("option --scales: " + problem);
    }
    scales.push_back(scale);
    if (comma == rest.npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::sort(scales.begin(), scales.end());
  return scales;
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
  const std::string* delayText = args.Value("--delay-ms");
  if (!output) throw UsageError(theme ? "cursor --theme needs -o DIR" : "cursor needs -o OUT");
  CheckOutputName(*output, "-o", theme ? "with --theme" : nullptr);
  const CursorFormat& format = ChooseFormat(args.Value("--format"), *output);
  ThemeHeader header;
  if (theme) {
    header.Name = ThemeName(*theme, "--theme");
    if (&format != &kXcursorFormat) {
      throw UsageError("option --theme: a theme holds X cursor files, not " +
                       std::string(format.Name) + " (-o names the theme's folder)");
    }
    if (const std::string* inherits = args.Value("--inherits")) {
      header.Inherits = ThemeName(*inherits, "--inherits");
    }
    if (const std::string* scales = args.Value("--scales")) header.Scales = ParseScales(*scales);
  } else {
    for (const char* option : {"--inherits", "--scales"}) {
      if (args.Has(option)) {
        throw UsageError("option " + std::string(option) + ": only a theme (--theme NAME) has it");
      }
    }
  }
  if (frameText && !format.OneFrame) {
    throw UsageError("option --frame: " + std::string(format.Name) +
                     " holds every frame; only a .cur holds one");
  }
  if (delayText && format.OneFrame) {
    throw UsageError("option --delay-ms: " + std::string(format.Name) + " holds one frame");
  }
  const std::int32_t frameIndex = frameText ? ParseInt32(*frameText, "--frame") : 0;
  const CursorHotspot hotspot = hotspotText ? ParseHotspot(*hotspotText) : CursorHotspot{};
  const int delayMs =
      delayText ? ParseIntInRange(*delayText, "--delay-ms", 1, kMaxThemeDelayMs) : kFramePeriodMs;
  if (&format == &kXcursorFormat && !XcursorWriterAvailable()) {
    throw DataError("X cursor files need libXcursor, which this build lacks");
  }

  const PalettePtr palette = LoadPaletteFor(shapeName, paletteName);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(shapeName);
  RequireFrames(*shapeFile, shapeName);
  const DamagedFrameReport report = [](int Index, std::string_view Reason) {
    PrintError(DamagedFrameMessage(Index, Reason));
  };
  std::optional<std::vector<std::uint8_t>> bytes;
  try {
    if (theme) {
      // Checked as for a file, then the pictures for the theme's writer.
      CheckCursorFits(*shapeFile, format, hotspot);
      std::optional<std::vector<CursorPicture>> pictures =
          AnimationPictures(*shapeFile, palette.get(), report);
      if (!pictures) return kExitDataError;
      const std::size_t frames = pictures->size();
      const ThemePointer pointer{"default", std::move(*pictures), hotspot,
                                 std::vector<int>(frames, delayMs)};
      WriteThemeFolders(*output, header, {&pointer, 1}, ThemeForms::X);
      return kExitSuccess;
    }
    bytes = AnimationCursor(*shapeFile, palette.get(), format, frameIndex, hotspot, report, {},
                            delayMs);
  } catch (const AnimationError& error) {
    throw DataError(error.what());
  }
  if (!bytes) return kExitDataError;  // every damaged frame is reported; nothing is written
  if (format.Word == kAniCursorFormat.Word) {
    if (const std::string change = AniDelayChange({&delayMs, 1}); !change.empty()) {
      PrintError(*output + ": " + change);
    }
  }
  try {
    WriteOutput(*output, *bytes);
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  return kExitSuccess;
}
