// The two data files the window shows: which files a path names, and loading them as a pair.
#pragma once

#include <string>

#include "shape/shape_file.h"

// A shape file and its palette. Names are matched by the letter-case rule of LoadFileImage.
struct DataFiles {
  std::string ShapeFile = "Mouse.SHP";
  std::string PaletteFile = "Snow.Pal";
  // Named by the user as a file rather than found in a folder by the fixed name: such a file
  // must at least hold its offset table, so that a palette or a picture opened by mistake is
  // refused.
  bool Named = false;
};

// What `Path` names: a folder gives "Mouse.SHP" and "Snow.Pal" in it; a file gives itself with
// `PaletteFile`, or with "Snow.Pal" in its folder when that is empty. An empty path gives the
// fixed names in the current folder.
DataFiles DataFilesFor(const std::string& Path, const std::string& PaletteFile = {});

// The absolute path of the folder that holds the shape file.
std::string DataFolder(const DataFiles& Files);

// Whether a dropped file is a palette: named "Snow.Pal" in any letter case, or of exactly 768
// bytes.
bool IsPaletteFile(const std::string& FileName);

// How closely a shape file is looked at before it is shown.
enum class ShapeCheck {
  Frames,    // it has at least one frame
  Table,     // and its offset table fits in it
  Complete,  // and every frame record's header lies inside it (a file cut short fails)
  Decodes,   // and every frame decodes (a file cut short anywhere in its frames fails)
};

// How closely files are looked at when they are opened: Table for a file the user named, Frames
// for the fixed name found in a folder.
ShapeCheck OpeningCheck(const DataFiles& Files);

// Why the viewer does not show this shape file, or empty when it does.
std::string ShapeFileProblem(const FileImage* ShapeFile, ShapeCheck Check);

// A palette and a shape file loaded together.
struct LoadedData {
  PalettePtr Palette;
  FileImagePtr ShapeFile;
};

enum class LoadFailure { None, Palette, ShapeFile };

// Loads the palette, then the shape file (not when the palette fails). On failure `Why` is the
// line for standard error, naming the file and the reason.
LoadFailure LoadDataFiles(const DataFiles& Files, ShapeCheck Check, LoadedData* Loaded,
                          std::string* Why);

// The line for standard error about a data file that cannot be loaded.
std::string LoadFailureLine(const std::string& FileName, const std::string& Reason);
