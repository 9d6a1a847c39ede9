// shape-tool theme: a whole cursor theme from a theme file (cursor/theme_file.h), written as an X
// cursor theme and a Windows scheme (cursor/theme_writer.h). Everything is read and checked
// before anything is written; a refusal names the theme file's line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/animation_cursor.h"
#include "cursor/theme_file.h"
#include "cursor/theme_writer.h"
#include "cursor/xcursor_writer.h"
#include "imagefile/folder_replacement.h"
#include "shape/file_system.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

// Turns a theme file into cursor folders. RunTheme reads and parses the text, has LoadPointer turn
// each entry into pictures, hotspot and delays, and hands the collected pointers to
// WriteThemeFolders, which RunCursor also calls with a single pointer. Faulty options end in
// UsageError and unusable data in DataError, both of which stop the run at once. Damaged frames
// are instead printed while the remaining entries are still loaded, and the run then ends with
// kExitDataError.
constexpr OptionSpec kThemeOptions[] = {{"-o", true}, {"--only", true}};

// The text of the theme file, at most kMaxThemeFileSize bytes.
std::string ReadThemeFile(const std::string& FileName) {
  InputFile file;
  std::string reason;
  bool notFound = false;
  // Throws on every call, so the code after a call to it runs only when the step succeeded.
  const auto refuse = [&](const std::string& Why) {
    throw DataError("cannot read theme file \"" + FileName + "\": " + Why);
  };
  if (!file.Open(FileName, &reason, &notFound)) refuse(reason);
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  if (!file.Describe(&kind, &size, &reason)) refuse(reason);
  if (kind == FileKind::Folder) refuse("it is a folder");
  std::string text;
  for (;;) {
    std::uint8_t buffer[1 << 14];
    const std::int64_t n = file.Read(buffer, sizeof buffer, &reason);
    if (n < 0) refuse(reason);
    if (n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    // Tested after each append, so the text never outgrows the limit by more than one 16384-byte
    // buffer. A file of exactly kMaxThemeFileSize bytes is accepted.
    if (text.size() > kMaxThemeFileSize) {
      refuse("it is larger than " + std::to_string(kMaxThemeFileSize) + " bytes");
    }
  }
  return text;
}

// `Path` as written in the theme file, relative to the file's folder unless absolute.
std::string BesideThemeFile(const std::string& ThemeName, const std::string& Path) {
  if (std::filesystem::path(Path).is_absolute()) return Path;
  // With the theme file "themes/a.toml", "img/b.shp" becomes "themes/img/b.shp". With plain
  // "a.toml" the parent path is empty and "img/b.shp" stays as written.
  const std::filesystem::path folder = std::filesystem::path(ThemeName).parent_path();
  return folder.empty() ? Path : (folder / Path).string();
}

// Loads and checks one pointer of the theme file; DataError names its line.
std::optional<ThemePointer> LoadPointer(const std::string& ThemeName,
                                        const ThemeFilePointer& Pointer) {
  const auto at = [&](int Line) { return ThemeName + ":" + std::to_string(Line) + ": "; };
  const std::string shapeName = BesideThemeFile(ThemeName, Pointer.Shape);
  FileImagePtr shape;
  PalettePtr palette;
  // Shape and palette load in separate try blocks because their errors point at different lines of
  // the theme file.
  try {
    shape = LoadShapeFileOrFail(shapeName);
    RequireFrames(*shape, shapeName);
  } catch (const DataError& error) {
    throw DataError(at(Pointer.ShapeLine) + error.what());
  }
  try {
    if (Pointer.Palette) {
      palette = LoadPaletteOrFail(BesideThemeFile(ThemeName, *Pointer.Palette));
    } else {
      palette = LoadPaletteFor(shapeName, nullptr);
    }
  } catch (const DataError& error) {
    // Without a palette entry the palette was looked up from the shape's name, so the shape's line
    // is the one to blame.
    throw DataError(at(Pointer.Palette ? Pointer.PaletteLine : Pointer.ShapeLine) + error.what());
  }

  const std::string where = "[cursors." + Pointer.Name + "]";
  const FrameCanvas canvas = CanvasOfFrames(*shape);
  const CursorHotspot hot = Pointer.Hotspot;
  // Pixels count from 0, so a canvas 32 wide takes X up to 31 and refuses 32. This has to wait for
  // the shape file, whose frames determine the canvas.
  if (hot.X >= canvas.Width || hot.Y >= canvas.Height) {
    throw DataError(at(Pointer.HotspotLine) + "the hotspot " + std::to_string(hot.X) + "," +
                    std::to_string(hot.Y) + " of " + where + " lies outside the canvas of " +
                    std::to_string(canvas.Width) + " x " + std::to_string(canvas.Height) +
                    " pixels of \"" + shapeName + "\" (0,0 to " + std::to_string(canvas.Width - 1) +
                    "," + std::to_string(canvas.Height - 1) + ")");
  }
  const std::size_t frames = static_cast<std::size_t>(GetFrameCount(shape.get()));
  // Only a per-frame list must match the frame count; a single delay is spread over the frames
  // below.
  if (Pointer.DelayPerFrame && Pointer.DelaysMs.size() != frames) {
    throw DataError(at(Pointer.DelayLine) + "delay_ms of " + where + " lists " +
                    std::to_string(Pointer.DelaysMs.size()) + " delays; \"" + shapeName +
                    "\" has " + std::to_string(frames) + " frames");
  }

  std::optional<std::vector<CursorPicture>> pictures =
      AnimationPictures(*shape, palette.get(), [&](int Index, std::string_view Reason) {
        PrintError(at(Pointer.ShapeLine) + "\"" + shapeName + "\" " +
                   DamagedFrameMessage(Index, Reason));
      });
  // An empty result, unlike a DataError, lets RunTheme go on to the next pointer and report its
  // damage too.
  if (!pictures) return std::nullopt;
  ThemePointer pointer{Pointer.Name, std::move(*pictures), hot, Pointer.DelaysMs};
  // A single delay of 50 with 3 frames becomes 50, 50, 50. The entry must hold at least one delay,
  // since front() on an empty list is undefined.
  if (!Pointer.DelayPerFrame) pointer.DelaysMs.assign(frames, Pointer.DelaysMs.front());
  return pointer;
}

ThemeForms ParseForms(const std::string* Only) {
  if (!Only) return ThemeForms::Both;
  if (*Only == "x") return ThemeForms::X;
  if (*Only == "windows") return ThemeForms::Windows;
  throw UsageError("option --only: '" + *Only + "' is neither x nor windows");
}

}  // namespace

// Checks for libXcursor before WriteTheme starts, unless only the Windows form is wanted. Folder
// and cursor errors leave here as DataError, so callers need not know the writer's own types.
void WriteThemeFolders(const std::string& Dir, const ThemeHeader& Header,
                       std::span<const ThemePointer> Pointers, ThemeForms Forms) {
  if (Forms != ThemeForms::Windows && !XcursorWriterAvailable()) {
    throw DataError(
        std::string("X cursor files need libXcursor, which this build lacks") +
        (Forms == ThemeForms::Both ? "; --only windows writes the Windows scheme alone" : ""));
  }
  try {
    WriteTheme(Dir, Header, Pointers, Forms, [](const std::string& Notice) { PrintError(Notice); });
  } catch (const FolderError& error) {
    throw DataError(error.what());
  } catch (const CursorError& error) {
    throw DataError(error.what());
  }
}

int RunTheme(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kThemeOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  // Tested first because, unlike the shape commands, this one has no default file name to pass to
  // SingleFileArgument.
  if (args.Positionals.empty()) throw UsageError("theme needs a theme file (THEME.toml)");
  const std::string themeName = SingleFileArgument(args, nullptr);
  const std::string* output = args.Value("-o");
  if (!output) throw UsageError("theme needs -o DIR");
  CheckOutputName(*output, "-o", "for a theme's folders");
  const ThemeForms forms = ParseForms(args.Value("--only"));

  ThemeFile file;
  // Only parse errors get the theme's name put in front here; a DataError from ReadThemeFile
  // already carries it and passes through unchanged.
  try {
    file = ParseThemeFile(ReadThemeFile(themeName));
  } catch (const ThemeFileError& error) {
    throw DataError(themeName + ":" + error.what());
  }
  std::vector<ThemePointer> pointers;
  bool damaged = false;
  for (const ThemeFilePointer& entry : file.Pointers) {
    std::optional<ThemePointer> pointer = LoadPointer(themeName, entry);
    if (pointer) {
      pointers.push_back(std::move(*pointer));
    } else {
      damaged = true;  // every damaged frame of every pointer is reported; nothing is written
    }
  }
  // Waits until the loop is done, so that one damaged pointer does not hide the others.
  if (damaged) return kExitDataError;
  // The header is filled by position, so these values must keep the order of ThemeHeader's fields.
  WriteThemeFolders(*output, {file.Name, file.Comment, file.Inherits, file.Scales}, pointers,
                    forms);
  return kExitSuccess;
}
