// shape-tool pack: pictures (PNG or BMP, animated GIFs, or the cells of one sprite sheet) back
// into a shape file, one frame each, mapped to a given palette or to one built from them. The
// pipeline is pack/'s; here are the command line, the files, the number of threads and their
// memory budget, and the outputs' commit.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "imagefile/file_writer.h"
#include "imagefile/gif_reader.h"
#include "pack/pack.h"
#include "shape/file_system.h"
#include "shape/format.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

constexpr OptionSpec kPackOptions[] = {
    {"-o", true},      {"--palette", true}, {"--write-palette", true},
    {"--sheet", true}, {"--cells", true},   kJobsOption,
    kJobsLongOption};

FileImagePtr LoadImageFile(const std::string& FileName) {
  std::string reason;
  FileImagePtr file(LoadFileImage(FileName, &reason));
  if (!file) throw DataError("cannot read image \"" + FileName + "\": " + reason);
  return file;
}

// The first kImageSizeBytes bytes of a file (found with the data files' letter-case rule) and
// its size; nothing for a file that is not a regular file or cannot be read. Opened without
// blocking, so that a FIFO given by mistake is not waited on.
struct FileStart {
  std::uint64_t Size = 0;
  std::vector<std::uint8_t> Bytes;
};

std::optional<FileStart> ReadFileStart(const std::string& FileName) {
  InputFile file;
  std::string reason;
  bool notFound = false;
  FileKind kind = FileKind::Other;
  FileStart start;
  if (!file.Open(FindDataFile(FileName), &reason, &notFound) ||
      !file.Describe(&kind, &start.Size, &reason) || kind != FileKind::Regular) {
    return std::nullopt;
  }
  start.Bytes.resize(kImageSizeBytes);
  std::size_t filled = 0;
  while (filled < start.Bytes.size()) {
    const std::int64_t read =
        file.Read(start.Bytes.data() + filled, start.Bytes.size() - filled, &reason);
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    filled += static_cast<std::size_t>(read);
  }
  start.Bytes.resize(filled);
  return start;
}

// Looks at a picture or GIF without decoding its pixels (a GIF's delays other than the shape
// file's are reported here, once). A file that cannot be read is read again when packed, where
// the reason is reported.
PackSource LookAt(const std::string& FileName) {
  const std::optional<FileStart> start = ReadFileStart(FileName);
  if (!start || !IsGif(start->Bytes)) {
    PackSource source = start ? LookAtPicture(FileName, start->Bytes, start->Size) : PackSource{};
    source.Name = FileName;
    return source;
  }
  PackSource source;
  try {
    source = LookAtGif(FileName, LoadImageFile(FileName)->View());
  } catch (const DataError& error) {
    source.Name = FileName;
    source.Type = PackSource::Kind::Gif;
    source.Error = error.what();
  }
  if (!source.Note.empty()) PrintError(source.Note);
  return source;
}

// The shape file written to its replacement file; a restart begins a new one.
class ShapeFileSink : public ShapeSink {
 public:
  explicit ShapeFileSink(const std::string& FileName) : name_(FileName) { file_.emplace(name_); }
  void Write(std::span<const std::uint8_t> Bytes) override { file_->Write(Bytes); }
  void WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes) override {
    file_->WriteAt(Offset, Bytes);
  }
  void Restart() override {
    file_.reset();
    file_.emplace(name_);
  }
  FileReplacement& File() { return *file_; }

 private:
  std::string name_;
  std::optional<FileReplacement> file_;
};

}  // namespace

int RunPack(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kPackOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  const std::string* output = args.Value("-o");
  const std::string* paletteName = args.Value("--palette");
  const std::string* newPaletteName = args.Value("--write-palette");
  const std::string* sheetText = args.Value("--sheet");
  const std::string* cellsText = args.Value("--cells");
  if (args.Positionals.empty()) throw UsageError("pack needs at least one IMAGE");
  if (!output) throw UsageError("pack needs -o OUT.SHP");
  if (!paletteName == !newPaletteName) {
    throw UsageError("pack needs either --palette PAL or --write-palette PAL");
  }
  if (cellsText && !sheetText) throw UsageError("--cells needs --sheet COLSxROWS");
  SheetCells sheet;
  try {
    if (sheetText) sheet = SheetCellsOf(args.Positionals.size(), *sheetText);
    if (cellsText) sheet = TakeSheetCells(sheet, ParseInt32(*cellsText, "--cells"));
  } catch (const SheetOptionError& error) {
    throw UsageError(error.what());
  }
  CheckOutputName(*output, "-o", "with pack");
  if (newPaletteName) {
    CheckOutputName(*newPaletteName, "--write-palette", "with pack");
    if (SameOutputFile(*output, *newPaletteName)) {
      throw UsageError("-o and --write-palette name the same file '" + *output + "'");
    }
  }
  // Every image gives at least one frame.
  try {
    CheckFrameCount(args.Positionals.size(), "images");
    CheckFrameCount(sheet.Cells, "cells");
  } catch (const PackError& error) {
    throw DataError(error.what());
  }

  const int jobs = JobsOption(args);

  try {
    // Both outputs are complete before either replaces its file, and they replace them
    // together, so a failure leaves the old pair.
    std::optional<FileReplacement> paletteFile;
    if (newPaletteName) paletteFile.emplace(*newPaletteName);
    ShapeFileSink shapeFile(*output);

    std::vector<PackSource> sources;
    if (sheetText) {
      const std::string& name = args.Positionals.front();
      sources.push_back(
          LookAtSheet(name, LoadImageFile(name)->View(), sheet.Columns, sheet.Rows, sheet.Cells));
    } else {
      std::size_t frames = 0;
      for (const std::string& name : args.Positionals) {
        sources.push_back(LookAt(name));
        frames += sources.back().Frames;
      }
      CheckFrameCount(frames, "frames in the images");
    }

    std::optional<std::array<TColor, 256>> given;
    if (paletteName) {
      const PalettePtr palette = LoadPaletteOrFail(*paletteName);
      given.emplace();
      std::copy(palette.get(), palette.get() + 256, given->begin());
    }
    const ImageLoader load = [&](std::size_t Source) {
      return LoadImageFile(sources[Source].Name);
    };
    const std::array<TColor, 256> table =
        PackFrames(sources, load, given ? &*given : nullptr, shapeFile,
                   PackRun{.Jobs = jobs, .Budget = kInFlightBudget, .Progress = {}});

    std::vector<FileReplacement*> outputs{&shapeFile.File()};
    if (paletteFile) {
      paletteFile->Write(WritePaletteFile(table));
      outputs.insert(outputs.begin(), &*paletteFile);
    }
    CommitTogether(outputs);
  } catch (const PackError& error) {
    throw DataError(error.what());
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  return kExitSuccess;
}
