/*
 * Works out which shape file and palette a path stands for, loads the two as a pair, and words the
 * reason when that fails. DataFilesFor sets Named, OpeningCheck turns it into a level of checking,
 * and LoadDataFiles hands that level to ShapeFileProblem once the file is in memory. The pair is
 * built in the caller's LoadedData, apart from the data on show, so the window can keep its old
 * pair until LoadFailure::None comes back.
 */
#include "viewer/DataFiles.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "shape/file_system.h"
#include "shape/frame_pixels.h"

namespace {

constexpr const char* kShapeFileName = "Mouse.SHP";
constexpr const char* kPaletteFileName = "Snow.Pal";

bool IsFolder(const std::string& Path) {
  FileKind kind;
  std::uint64_t size;
  // A failed lookup counts as no folder, so a missing path is treated as a shape file and reported
  // when it is loaded.
  return LookUpFile(Path, &kind, &size) && kind == FileKind::Folder;
}

std::string InFolder(const std::string& Folder, const char* Name) {
  return (std::filesystem::path(Folder) / Name).string();
}

}  // namespace

DataFiles DataFilesFor(const std::string& Path, const std::string& PaletteFile) {
  if (Path.empty()) return {};
  // Named stays false here, so OpeningCheck asks only for ShapeCheck::Frames.
  if (IsFolder(Path)) return {InFolder(Path, kShapeFileName), InFolder(Path, kPaletteFileName)};
  // A bare name such as "a.shp" has an empty parent path; "." then stands for the folder of its
  // palette.
  const std::string folder = std::filesystem::path(Path).parent_path().string();
  return {
      Path,
      PaletteFile.empty() ? InFolder(folder.empty() ? "." : folder, kPaletteFileName) : PaletteFile,
      true};
}

std::string DataFolder(const DataFiles& Files) {
  std::error_code error;
  const std::filesystem::path shape = std::filesystem::absolute(Files.ShapeFile, error);
  // If the absolute path cannot be found, the error code leads to "." instead of an exception.
  return error ? std::string(".") : shape.parent_path().lexically_normal().string();
}

bool IsPaletteFile(const std::string& FileName) {
  // The name decides before the size, so a Snow.Pal of the wrong length still counts as a palette.
  if (EqualIgnoringAsciiCase(std::filesystem::path(FileName).filename().string(),
                             kPaletteFileName)) {
    return true;
  }
  FileKind kind;
  std::uint64_t size;
  return LookUpFile(FileName, &kind, &size) && kind == FileKind::Regular &&
         size == kPaletteFileSize;
}

ShapeCheck OpeningCheck(const DataFiles& Files) {
  return Files.Named ? ShapeCheck::Table : ShapeCheck::Frames;
}

std::string ShapeFileProblem(const FileImage* ShapeFile, ShapeCheck Check) {
  if (!IsShowableShapeFile(ShapeFile)) return "the file holds no frames";
  const int frames = GetFrameCount(ShapeFile);
  // Every level above Frames needs the table. Complete and Decodes then each run their own test
  // below, not one after the other.
  if (Check != ShapeCheck::Frames && !HasWholeOffsetTable(ShapeFile)) {
    return "not a shape file: the offset table of " + std::to_string(frames) +
           " frames does not fit in its " + std::to_string(ShapeFile->Size) + " bytes";
  }
  if (Check == ShapeCheck::Complete) {
    for (int i = 0; i < frames; ++i) {
      const FrameRecord record = LookUpFrame(*ShapeFile, i);
      if (!record.Ok()) {
        return "frame " + std::to_string(i) + ": " + DescribeFrameLookupStatus(record.Status);
      }
    }
  }
  if (Check == ShapeCheck::Decodes) {
    const FrameResult damaged = FirstDamagedFrame(*ShapeFile);
    if (!damaged.Ok()) {
      return "frame " + std::to_string(damaged.Index) + ": " + DescribeFrameFailure(damaged);
    }
  }
  return {};
}

std::string LoadFailureLine(const std::string& FileName, const std::string& Reason) {
  return "cursor-player: cannot load \"" + FileName + "\": " + Reason;
}

LoadFailure LoadDataFiles(const DataFiles& Files, ShapeCheck Check, LoadedData* Loaded,
                          std::string* Why) {
  std::string reason;
  Loaded->Palette.reset(LoadPalette(Files.PaletteFile, &reason));
  if (!Loaded->Palette) {
    *Why = LoadFailureLine(Files.PaletteFile, reason);
    return LoadFailure::Palette;
  }
  Loaded->ShapeFile.reset(LoadFileImage(Files.ShapeFile, &reason));
  // An empty result means the file is accepted. The assignment also replaces any text left in
  // reason by the loads above.
  if (Loaded->ShapeFile) reason = ShapeFileProblem(Loaded->ShapeFile.get(), Check);
  if (!Loaded->ShapeFile || !reason.empty()) {
    // A file that was read but refused is dropped, so no shape file is left in Loaded after a
    // failure; the palette stays there.
    Loaded->ShapeFile.reset();
    *Why = LoadFailureLine(Files.ShapeFile, reason);
    return LoadFailure::ShapeFile;
  }
  return LoadFailure::None;
}
