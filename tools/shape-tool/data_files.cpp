#include "tools/shape-tool/data_files.h"

#include "tools/shape-tool/cli.h"

FileImagePtr LoadShapeFileOrFail(const std::string& FileName) {
  std::string reason;
  FileImagePtr image(LoadFileImage(FileName, &reason));
  if (!image) throw DataError("cannot read shape file \"" + FileName + "\": " + reason);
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

PalettePtr LoadPaletteOrFail(const std::string& FileName) {
  std::string reason;
  PalettePtr palette(LoadPalette(FileName, &reason));
  if (!palette) throw DataError("cannot read palette file \"" + FileName + "\": " + reason);
  return palette;
}
