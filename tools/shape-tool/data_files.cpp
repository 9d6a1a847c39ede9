/*
 * Wraps the loaders and checks of the shape library so that a failure becomes a DataError carrying
 * the file name and the reason, and a bad output name a UsageError. A command loads its shape file
 * here first, because the frame and offset table checks work on the loaded image. Output goes
 * either to a file or to standard output, chosen by the name alone.
 */
#include "tools/shape-tool/data_files.h"

#include <filesystem>

#include "imagefile/file_writer.h"
#include "tools/shape-tool/cli.h"

FileImagePtr LoadShapeFileOrFail(const std::string& FileName) {
  std::string reason;
  FileImagePtr image(LoadFileImage(FileName, &reason));
  if (!image) throw DataError("cannot read shape file \"" + FileName + "\": " + reason);
  // The frame count occupies these first bytes, so later calls to GetFrameCount rely on this
  // check.
  if (image->Size < kShapeHeaderSize) {
    throw DataError("\"" + FileName + "\" is not a shape file: it is shorter than 2 bytes");
  }
  return image;
}

void RequireFrames(const FileImage& ShapeFile, const std::string& FileName) {
  if (!IsShowableShapeFile(&ShapeFile)) {
    throw DataError("shape file \"" + FileName + "\" has no frames");
  }
}

void RequireOffsetTable(const FileImage& ShapeFile, const std::string& FileName) {
  if (HasWholeOffsetTable(&ShapeFile)) return;
  throw DataError("\"" + FileName + "\" is not a shape file: it declares " +
                  std::to_string(GetFrameCount(&ShapeFile)) + " frames, whose offset table needs " +
                  std::to_string(OffsetTableEnd(&ShapeFile)) + " bytes, but the file has " +
                  std::to_string(ShapeFile.Size) + " bytes");
}

PalettePtr LoadPaletteOrFail(const std::string& FileName) {
  std::string reason;
  PalettePtr palette(LoadPalette(FileName, &reason));
  if (!palette) throw DataError("cannot read palette file \"" + FileName + "\": " + reason);
  return palette;
}

PalettePtr LoadPaletteFor(const std::string& ShapeName, const std::string* PaletteOption) {
  if (PaletteOption) return LoadPaletteOrFail(*PaletteOption);
  // A bare name such as A.SHP has an empty parent path, so the default palette is then looked up
  // in the current directory.
  const std::filesystem::path folder = std::filesystem::path(ShapeName).parent_path();
  return LoadPaletteOrFail((folder / kDefaultPaletteFile).string());
}

void CheckOutputName(const std::string& Name, std::string_view Option,
                     const char* NoStandardOutput) {
  if (Name.empty()) throw UsageError("option " + std::string(Option) + ": the file name is empty");
  // A null NoStandardOutput means that "-" is allowed; otherwise its text ends the message.
  if (Name == "-" && NoStandardOutput) {
    throw UsageError("option " + std::string(Option) + ": standard output ('-') cannot be used " +
                     NoStandardOutput);
  }
}

void WriteOutput(const std::string& Name, std::span<const std::uint8_t> Bytes) {
  if (Name == "-") {
    WriteToStandardOutput(Bytes);
  } else {
    SaveBytesToFile(Name, Bytes);
  }
}
