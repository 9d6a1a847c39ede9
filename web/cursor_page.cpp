// The page's side of the WebAssembly module: the data on show, the frame counter and the
// picture of the image area, over the same shape code as the window. The page's script only
// binds controls to these calls, copies file bytes in and pixels out.
//
// Every call returns plain numbers or pointers into the module's memory; a pointer stays valid
// until the next call that changes what it points at.
//
// The page runs this module twice: on the page, showing frames, and in a worker that makes the
// files to download (frames, sheets, GIFs, cursors) from copies of the same files, so that long
// work never stops the page.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cursor/animation_cursor.h"
#include "imagefile/animation_files.h"
#include "imagefile/gif_reader.h"
#include "imagefile/image_formats.h"
#include "pack/pack.h"
#include "platform/bitmap.h"
#include "platform/color.h"
#include "sample/sample_cursor.h"
#include "shape/export_name.h"
#include "shape/format.h"
#include "shape/frame_pixels.h"
#include "shape/frame_renderer.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"
#include "view/frame_view.h"
#include "view/viewer_keys.h"

namespace {

// A frame's palette indices as a decoder holds them; empty (0 x 0) when the frame has no pixels
// or could not be decoded.
struct Picture {
  FrameDecoder Decoder;
  int Width = 0;
  int Height = 0;
  std::span<const std::uint8_t> Indices;
  std::string Failure;  // why the frame could not be decoded; empty when it could
};

struct Page {
  FileImagePtr ShapeFile;
  std::array<TColor, kPaletteEntries> Palette{};
  bool HasPalette = false;
  std::int32_t FrameIndex = 0;

  FileImagePtr Input;              // bytes of the file being opened
  Picture Shown;                   // the frame on show, as the image control holds it
  std::vector<std::uint8_t> Base;  // the image area at 1x, RGBA; alpha 0 where the picture is not
  std::vector<std::uint8_t> View;  // the image area as shown, zoomed

  // The workbench: the canvas of the cursor made of the frames (found when first asked for), a
  // frame decoded for the strip or the cursor tried, apart from the one on show, and the RGBA
  // pixels and the marked rectangle given out for them.
  std::optional<FrameCanvas> Canvas;
  Picture Other;
  std::vector<std::uint8_t> Pixels;
  std::array<std::int32_t, 4> Mark{};

  // The worker's side: the frame being saved, painted as `shape-tool export` paints it, and
  // the last file made.
  std::unique_ptr<TBitmap> Export;
  FrameDecoder ExportDecoder;
  bool ExportFailed = false;
  std::vector<std::uint8_t> Rows;    // the frame's PNG rows: a filter byte 0, then RGB per pixel
  std::vector<std::uint8_t> Output;  // the file made
  std::string Error;                 // why no file could be made; empty when one was
  int Damaged = 0;                   // how many frames could not be decoded while making it
  std::string FirstDamage;           // the first of them, and why

  // Make: the pictures to pack in order, the palette given for them (none: one is built), and
  // what packing them gave besides the shape file (in Output).
  std::vector<PictureFile> Pictures;
  std::optional<std::array<TColor, 256>> GivenPalette;
  std::vector<std::uint8_t> PackedPalette;
  std::string PackNotes;
};

Page& ThePage() {
  static Page page;
  return page;
}

// Decodes frame `Index` into `Into`, as the window's renderer does: a frame that cannot be
// decoded leaves an empty picture and its reason.
void Decode(std::int32_t Index, Picture& Into) {
  const Page& page = ThePage();
  Into.Width = Into.Height = 0;
  Into.Indices = {};
  Into.Failure.clear();
  if (!page.ShapeFile || !page.HasPalette) return;
  const FrameView frame = Into.Decoder.Indices(*page.ShapeFile, Index);
  if (!frame.Ok()) {
    Into.Failure = DescribeFrameFailure(frame);
    return;
  }
  Into.Width = frame.Width;
  Into.Height = frame.Height;
  Into.Indices = frame.Bytes;
  if (Into.Indices.size() != std::size_t(Into.Width) * std::size_t(Into.Height))
    Into.Width = Into.Height = 0;  // no pixels
}

int PaintCursor() {
  Page& page = ThePage();
  Decode(page.FrameIndex, page.Shown);
  return page.Shown.Failure.empty();
}

// An empty file image of `Size` bytes; null when there is no room for it.
FileImagePtr NewFileImage(std::size_t Size) {
  auto image = FileImagePtr(new (std::nothrow) FileImage);
  if (!image) return nullptr;
  image->Bytes.reset(new (std::nothrow) std::uint8_t[Size]);
  if (!image->Bytes) return nullptr;
  image->Size = Size;
  return image;
}

// A shape file is opened when it has frames and room for their offset table; a file too short
// for it (a picture, a palette) is refused like a missing one.
bool OpenShapeImage(FileImagePtr Image) {
  if (!IsShowableShapeFile(Image.get()) || !HasWholeOffsetTable(Image.get())) return false;
  Page& page = ThePage();
  page.Shown = {};  // the old pictures point into the old file's frames
  page.Other = {};
  page.Canvas.reset();
  page.ShapeFile = std::move(Image);
  page.FrameIndex = 0;
  return true;
}

bool OpenPaletteBytes(std::span<const std::uint8_t> Bytes) {
  if (Bytes.size() < kPaletteFileSize) return false;
  Page& page = ThePage();
  BuildColorTable(Bytes.first<kPaletteFileSize>(), page.Palette.data());
  page.HasPalette = true;
  return true;
}

constexpr int kMaxZoom = 8;

// The picture area at 1x into `View`, as the window's image control shows the picture.
void PaintView(bool Stretch, std::vector<std::uint8_t>& View) {
  const Page& page = ThePage();
  const Picture& picture = page.Shown;
  const int w = picture.Width, h = picture.Height;
  View.assign(std::size_t(kPictureAreaWidth) * kPictureAreaHeight * 4, 0);
  if (w == 0 || h == 0) return;

  // For each area column and row that the picture covers, the picture's column and row.
  CoveredSpan across{0, 0, kPictureAreaWidth}, down{0, 0, kPictureAreaHeight};
  std::vector<int> columns, rows;
  if (Stretch) {
    columns = StretchedMap(kPictureAreaWidth, w);
    rows = StretchedMap(kPictureAreaHeight, h);
  } else {
    across = CoveredSpanOf(kPictureAreaWidth, w, CentredOffset(kPictureAreaWidth, w));
    down = CoveredSpanOf(kPictureAreaHeight, h, CentredOffset(kPictureAreaHeight, h));
    columns = CoveredMap(across);
    rows = CoveredMap(down);
  }
  for (int y = 0; y < down.Count; ++y) {
    const std::uint8_t* in = &picture.Indices[std::size_t(rows[std::size_t(y)]) * std::size_t(w)];
    std::uint8_t* out =
        &View[(std::size_t(down.AreaFrom + y) * kPictureAreaWidth + across.AreaFrom) * 4];
    for (int x = 0; x < across.Count; ++x, out += 4) {
      const TColor color = page.Palette[in[columns[std::size_t(x)]]];
      out[0] = RedOf(color);
      out[1] = GreenOf(color);
      out[2] = BlueOf(color);
      out[3] = 0xFF;
    }
  }
}

// The progress of the file being made, for the worker's script (Module.onProgress).
EM_JS(void, ReportProgress, (double Done, double Total), {
  if (Module.onProgress) Module.onProgress(Done, Total);
});

// Starts making a file: no output, no error, no damaged frames yet.
Page& StartOutput() {
  Page& page = ThePage();
  page.Output = {};
  page.Error.clear();
  page.Damaged = 0;
  page.FirstDamage.clear();
  return page;
}

void NoteDamage(int Index, std::string_view Reason) {
  Page& page = ThePage();
  if (page.Damaged++ == 0)
    page.FirstDamage = "frame " + std::to_string(Index) + ": " + std::string(Reason);
}

const std::uint8_t* Made(std::vector<std::uint8_t>&& Bytes) {
  Page& page = ThePage();
  page.Output = std::move(Bytes);
  return page.Output.data();
}

// The cursor formats that the page makes.
const CursorFormat* FindCursorFormat(std::string_view Word) {
  for (const CursorFormat* format : {&kAniCursorFormat, &kCurCursorFormat}) {
    if (format->Word == Word) return format;
  }
  return nullptr;
}

// The cells of `pack --sheet GRID [--cells CELLS]` of `Pictures` pictures, CELLS a whole number
// or NaN when not given. Throws SheetOptionError.
SheetCells SheetCellsGiven(std::size_t Pictures, const char* Grid, double Cells) {
  const SheetCells sheet = SheetCellsOf(Pictures, Grid);
  if (std::isnan(Cells)) return sheet;
  return TakeSheetCells(sheet,
                        std::int32_t(std::clamp(Cells, double(INT32_MIN), double(INT32_MAX))));
}

// Runs `PackThem(page, run)` for Make: its shape file in Output, its palette and notes kept;
// null when it throws (Error: why, in the tool's words).
template <class PackFn>
const std::uint8_t* Pack(PackFn PackThem) {
  Page& page = StartOutput();
  try {
    PackRun run;
    run.Progress = [](std::size_t Done, std::size_t Count) {
      ReportProgress(double(Done), double(Count));
    };
    PackedFiles packed = PackThem(std::as_const(page), run);
    page.PackedPalette = std::move(packed.Palette);
    page.PackNotes.clear();
    for (const std::string& note : packed.Notes)
      page.PackNotes += note + "\n";
    return Made(std::move(packed.Shape));
  } catch (const std::bad_alloc&) {
    page.Error = "out of memory";
  } catch (const std::exception& error) {
    page.Error = error.what();
  }
  return nullptr;
}

// The cursor's canvas: the largest width and height among the frames.
FrameCanvas CursorCanvas() {
  Page& page = ThePage();
  if (!page.Canvas) page.Canvas = CanvasOfFrames(*page.ShapeFile);
  return *page.Canvas;
}

// Along one side of the picture area (`Area` pixels) showing a picture of `Size` pixels,
// centred or stretched as the window shows it: the picture pixel that area pixel `At` shows
// (centred, beyond the picture's edges too), and the area pixels From ... To - 1 that show
// picture pixel `At` (none when it is not shown).
int PictureAt(int At, int Area, int Size, bool Stretch) {
  return Stretch ? StretchedSource(At, Size, Area) : At - CentredOffset(Area, Size);
}

std::pair<int, int> AreaOf(int At, int Area, int Size, bool Stretch) {
  if (!Stretch) return {At + CentredOffset(Area, Size), At + CentredOffset(Area, Size) + 1};
  if (At < 0 || At >= Size) return {0, 0};  // stretched, only the picture's pixels are shown
  const auto first = [&](std::int64_t Pixel) { return int((Pixel * Area + Size - 1) / Size); };
  return {first(At), first(std::int64_t{At} + 1)};
}

// RGBA of `Width` x `Height` into Pixels, transparent.
std::uint8_t* ClearPixels(int Width, int Height) {
  Page& page = ThePage();
  page.Pixels.assign(std::size_t(Width) * std::size_t(Height) * 4, 0);
  return page.Pixels.data();
}

// Frame `Index` into Other; false when it cannot be decoded.
bool DecodeOther(std::int32_t Index) {
  Page& page = ThePage();
  Decode(Index, page.Other);
  return page.ShapeFile && page.HasPalette && page.Other.Failure.empty();
}

}  // namespace

extern "C" {

// Room for `Size` bytes of a file to open; the page copies the file there, then opens it, and
// the shape file keeps these bytes without a second copy. Null for a file larger than a file
// image may be, or when the module's memory cannot grow to hold it. (`Size` is a double so that
// any length the page has arrives unchanged.)
EMSCRIPTEN_KEEPALIVE std::uint8_t* qcp_input(double Size) {
  Page& page = ThePage();
  page.Input.reset();
  if (!(Size >= 0 && Size <= double(kMaxFileImageSize))) return nullptr;
  page.Input = NewFileImage(std::size_t(Size));
  return page.Input ? page.Input->Bytes.get() : nullptr;
}

// Opens the bytes in the input as the palette: a file of at least 768 bytes. On failure the
// palette on show stays.
EMSCRIPTEN_KEEPALIVE int qcp_open_palette() {
  Page& page = ThePage();
  const bool ok = page.Input && OpenPaletteBytes(page.Input->View());
  page.Input.reset();
  return ok;
}

// Opens the bytes in the input as the shape file, at frame 0: at least one frame. On failure
// the shape file on show stays.
EMSCRIPTEN_KEEPALIVE int qcp_open_shape() {
  return OpenShapeImage(std::move(ThePage().Input));
}

// Opens our sample cursor, drawn here, through the same paths as files.
EMSCRIPTEN_KEEPALIVE void qcp_open_sample() {
  const std::array<TColor, 256> colors = SamplePalette();
  OpenPaletteBytes(WritePaletteFile(colors));
  const std::vector<std::uint8_t> shape = WriteShapeFile(DrawSampleCursor());
  FileImagePtr image = NewFileImage(shape.size());
  if (image) std::copy(shape.begin(), shape.end(), image->Bytes.get());
  OpenShapeImage(std::move(image));
}

EMSCRIPTEN_KEEPALIVE int qcp_frame_count() {
  return GetFrameCount(ThePage().ShapeFile.get());
}

EMSCRIPTEN_KEEPALIVE int qcp_frame_index() {
  return ThePage().FrameIndex;
}

// Paints the frame on show again; 0 when it failed (see qcp_failure).
EMSCRIPTEN_KEEPALIVE int qcp_paint() {
  return PaintCursor();
}

// Next, Previous, Home and End of the window: each moves the counter, wrapping around, and
// paints. They return what qcp_paint returns.
EMSCRIPTEN_KEEPALIVE int qcp_next() {
  Page& page = ThePage();
  page.FrameIndex = NextFrameIndex(page.FrameIndex, qcp_frame_count());
  return PaintCursor();
}

EMSCRIPTEN_KEEPALIVE int qcp_previous() {
  Page& page = ThePage();
  page.FrameIndex = PreviousFrameIndex(page.FrameIndex, qcp_frame_count());
  return PaintCursor();
}

EMSCRIPTEN_KEEPALIVE int qcp_first() {
  ThePage().FrameIndex = 0;
  return PaintCursor();
}

EMSCRIPTEN_KEEPALIVE int qcp_last() {
  Page& page = ThePage();
  page.FrameIndex = LastFrameIndex(qcp_frame_count());
  return PaintCursor();
}

// Why the last frame painted failed ("back copy reaches before the output at source offset 17").
EMSCRIPTEN_KEEPALIVE const char* qcp_failure() {
  return ThePage().Shown.Failure.c_str();
}

// The width of the frame on show; 0 when it has no pixels or could not be decoded.
EMSCRIPTEN_KEEPALIVE int qcp_shown_width() {
  return ThePage().Shown.Width;
}

// How long each frame shows in auto play, in milliseconds.
EMSCRIPTEN_KEEPALIVE int qcp_frame_period() {
  return kFramePeriodMs;
}

// The picture area's size.
EMSCRIPTEN_KEEPALIVE int qcp_view_width() {
  return kPictureAreaWidth;
}

EMSCRIPTEN_KEEPALIVE int qcp_view_height() {
  return kPictureAreaHeight;
}

// The largest zoom of the picture area.
EMSCRIPTEN_KEEPALIVE int qcp_max_zoom() {
  return kMaxZoom;
}

// The picture area as the window's image control shows the picture, centred or stretched, each
// pixel as `Zoom` x `Zoom` pixels (1 ... qcp_max_zoom(), brought into that range):
// qcp_view_width() x qcp_view_height() times Zoom RGBA pixels, alpha 0 where the picture does
// not reach.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_view(int Stretch, int Zoom) {
  Page& page = ThePage();
  PaintView(Stretch != 0, page.Base);
  const std::size_t zoom = std::size_t(std::clamp(Zoom, 1, kMaxZoom));
  if (zoom == 1) return page.Base.data();
  const std::size_t width = kPictureAreaWidth, row = width * zoom * 4;
  page.View.resize(row * zoom * kPictureAreaHeight);
  for (std::size_t y = 0; y < std::size_t(kPictureAreaHeight); ++y) {
    const std::uint8_t* in = &page.Base[y * width * 4];
    std::uint8_t* const first = &page.View[y * zoom * row];
    std::uint8_t* out = first;
    for (std::size_t x = 0; x < width; ++x, in += 4) {
      for (std::size_t k = 0; k < zoom; ++k, out += 4)
        std::memcpy(out, in, 4);
    }
    for (std::size_t k = 1; k < zoom; ++k)
      std::memcpy(first + k * row, first, row);
  }
  return page.View.data();
}

// The command of the viewer's key named `Key` ("Ctrl+Shift+S", "PgDown"; see
// view/viewer_keys.h) by name ("next", "save-all"), or "" for a key the viewer has not.
EMSCRIPTEN_KEEPALIVE const char* qcp_key_command(const char* Key) {
  for (const KeyBinding& binding : kViewerKeys) {
    if (binding.Key != Key) continue;
    switch (binding.Command) {
      case ViewerCommand::Next:
        return "next";
      case ViewerCommand::Previous:
        return "previous";
      case ViewerCommand::First:
        return "first";
      case ViewerCommand::Last:
        return "last";
      case ViewerCommand::SaveFrame:
        return "save-frame";
      case ViewerCommand::SaveAll:
        return "save-all";
      case ViewerCommand::Reload:
        return "reload";
      case ViewerCommand::Close:
        return "close";
    }
  }
  return "";
}

// Paints frame `Index` for saving, as "Save frame" and "Save all" paint into a bitmap of their
// own and `shape-tool export` paints it; 0 when it could not be painted (the bitmap then stands
// as the failure left it, empty). qcp_export_file and qcp_export_rows give its file.
EMSCRIPTEN_KEEPALIVE int qcp_export(std::int32_t Index) {
  Page& page = ThePage();
  if (!page.Export) page.Export = std::make_unique<TBitmap>();
  page.ExportFailed = false;
  DrawFrame(
      page.ShapeFile.get(), page.HasPalette ? page.Palette.data() : nullptr, Index,
      page.Export.get(), [&](std::string_view) { page.ExportFailed = true; }, page.ExportDecoder);
  return !page.ExportFailed;
}

EMSCRIPTEN_KEEPALIVE int qcp_export_width() {
  const Page& page = ThePage();
  return page.Export ? page.Export->Width() : 0;
}

EMSCRIPTEN_KEEPALIVE int qcp_export_height() {
  const Page& page = ThePage();
  return page.Export ? page.Export->Height() : 0;
}

// Paints the sheet of every frame in `Columns` columns (1 ... 65535) for saving, as `shape-tool
// export --sheet COLS` paints it; qcp_export_file and qcp_export_rows give its file. A damaged
// frame leaves its cell empty and is counted (qcp_damaged). 0 when the sheet cannot be made
// (qcp_error tells why, as the tool says it).
EMSCRIPTEN_KEEPALIVE int qcp_sheet(int Columns) {
  Page& page = StartOutput();
  if (!page.ShapeFile || !page.HasPalette || Columns < 1 || Columns > int(kMaxFrameCount)) return 0;
  page.Export = std::make_unique<TBitmap>();
  try {
    PaintSheet(*page.ShapeFile, page.Palette.data(), SheetOfFrames(*page.ShapeFile, Columns),
               *page.Export, NoteDamage, {}, ReportProgress);
    return 1;
  } catch (const std::bad_alloc&) {
    page.Error = "out of memory";
  } catch (const std::exception& error) {
    page.Error = error.what();
  }
  page.Export.reset();
  return 0;
}

// The painted frame or sheet as a file of the format named by `Word` ("bmp"), the bytes of the
// table's writer (qcp_output_size of them; none for an empty picture). Null when the format's
// writer refuses in this build (PNG, which the page's script encodes from qcp_export_rows).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_export_file(const char* Word) {
  Page& page = ThePage();
  page.Output = {};
  page.Error.clear();
  const ImageFormat* format = FindImageFormat(Word);
  if (!format || !page.Export) return nullptr;
  try {
    return Made(format->Encode(*page.Export));
  } catch (const std::bad_alloc&) {
    page.Error = "out of memory";
  } catch (const std::exception& error) {
    page.Error = error.what();
  }
  return nullptr;
}

// The painted frame's rows for a PNG of 8-bit RGB: per row a filter byte 0, then red, green,
// blue per pixel. Null for an empty picture.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_export_rows() {
  Page& page = ThePage();
  page.Rows.clear();
  if (!page.Export || page.Export->Empty()) return nullptr;
  const TBitmap& bitmap = *page.Export;
  const std::size_t w = std::size_t(bitmap.Width()), h = std::size_t(bitmap.Height());
  page.Rows.resize(h * (1 + 3 * w));
  std::uint8_t* out = page.Rows.data();
  const TColor* in = bitmap.Pixels().data();
  for (std::size_t y = 0; y < h; ++y) {
    *out++ = 0;
    for (std::size_t x = 0; x < w; ++x, ++in) {
      *out++ = RedOf(*in);
      *out++ = GreenOf(*in);
      *out++ = BlueOf(*in);
    }
  }
  return page.Rows.data();
}

// Releases the memory of saving and of the last file made (a large frame holds tens of
// megabytes).
EMSCRIPTEN_KEEPALIVE void qcp_export_done() {
  Page& page = ThePage();
  page.Export.reset();
  page.ExportDecoder = {};
  page.Rows = {};
  page.Output = {};
}

// The animated GIF of every frame, as `shape-tool gif --scale Scale --loop Loop` writes it;
// qcp_output_size bytes. A damaged frame shows palette entry 0 and is counted (qcp_damaged).
// Null when the animation does not fit a GIF (qcp_error tells why).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_gif(int Scale, int Loop) {
  Page& page = StartOutput();
  if (!page.ShapeFile || !page.HasPalette || Scale < 1 || Scale > kMaxGifScale || Loop < 0 ||
      Loop > kMaxGifLoop) {
    return nullptr;
  }
  GifOptions options;
  options.Scale = Scale;
  options.Loop = Loop;
  try {
    return Made(AnimationGif(*page.ShapeFile, page.Palette, options, NoteDamage, ReportProgress));
  } catch (const std::bad_alloc&) {
    page.Error = "out of memory";
  } catch (const std::exception& error) {
    page.Error = error.what();
  }
  return nullptr;
}

// The Windows cursor named by `Word` ("ani": every frame; "cur": frame `Frame`) with its
// hotspot at X, Y, as `shape-tool cursor --format WORD --hotspot X,Y [--frame N]` writes it;
// qcp_output_size bytes. Null when it does not fit the format (qcp_error tells why) or a frame
// is damaged (qcp_damaged).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_cursor(const char* Word, std::int32_t Frame, int X,
                                                    int Y) {
  Page& page = StartOutput();
  const CursorFormat* format = FindCursorFormat(Word);
  if (!page.ShapeFile || !page.HasPalette || !format) return nullptr;
  try {
    std::optional<std::vector<std::uint8_t>> bytes = AnimationCursor(
        *page.ShapeFile, page.Palette.data(), *format, Frame, {X, Y}, NoteDamage, ReportProgress);
    if (bytes) return Made(std::move(*bytes));
  } catch (const std::bad_alloc&) {
    page.Error = "out of memory";
  } catch (const std::exception& error) {
    page.Error = error.what();
  }
  return nullptr;
}

// The size of the last file made, why none could be made ("" when one was), and how many
// frames could not be decoded while making it, with the first of them and why.
EMSCRIPTEN_KEEPALIVE double qcp_output_size() {
  return double(ThePage().Output.size());
}

EMSCRIPTEN_KEEPALIVE const char* qcp_error() {
  return ThePage().Error.c_str();
}

EMSCRIPTEN_KEEPALIVE int qcp_damaged() {
  return ThePage().Damaged;
}

EMSCRIPTEN_KEEPALIVE const char* qcp_first_damage() {
  return ThePage().FirstDamage.c_str();
}

// The picture formats of "Save frame" and "Save all", by word ("bmp"), in the table's order;
// "" past the last.
EMSCRIPTEN_KEEPALIVE const char* qcp_format_word(int Index) {
  const std::span<const ImageFormat> formats = ImageFormats();
  return Index >= 0 && std::size_t(Index) < formats.size() ? formats[std::size_t(Index)].Word.data()
                                                           : "";
}

// Make, as `shape-tool pack PICTURES... -o Mouse.SHP --write-palette Snow.Pal` (or --palette
// with the palette given) makes its files. The pictures are added in order, each as room for
// its `Size` bytes that the page fills (null when there is no room).
EMSCRIPTEN_KEEPALIVE void qcp_pack_clear() {
  Page& page = ThePage();
  page.Pictures.clear();
  page.GivenPalette.reset();
  page.PackedPalette = {};
  page.PackNotes.clear();
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* qcp_pack_add(const char* Name, double Size) {
  Page& page = ThePage();
  if (!(Size >= 0 && Size <= double(kMaxFileImageSize))) return nullptr;
  try {
    page.Pictures.push_back({Name, std::vector<std::uint8_t>(std::size_t(Size))});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return page.Pictures.back().Bytes.data();
}

// The bytes in the input as the palette to map to, named `Name`; 0 (qcp_error tells why, as the
// tool says it) when it is shorter than a palette file.
EMSCRIPTEN_KEEPALIVE int qcp_pack_palette_given(const char* Name) {
  Page& page = StartOutput();
  FileImagePtr input = std::move(page.Input);
  if (!input || input->Size < kPaletteFileSize) {
    page.Error = "cannot read palette file \"" + std::string(Name) +
                 "\": palette file is shorter than 768 bytes";
    return 0;
  }
  page.GivenPalette.emplace();
  BuildColorTable(input->View().first<kPaletteFileSize>(), page.GivenPalette->data());
  return 1;
}

// The frames the file in the input gives when packed: 0 for a picture (one frame; a picture
// that cannot be read is refused when packed), a GIF's frame count, -1 for a damaged GIF (whose
// first frame is refused).
EMSCRIPTEN_KEEPALIVE double qcp_picture_frames() {
  Page& page = ThePage();
  const FileImagePtr input = std::move(page.Input);
  if (!input || !IsGif(input->View())) return 0;
  try {
    return double(ReadGifInfo(input->View()).Frames);
  } catch (const std::exception&) {
    return -1;
  }
}

// How many frames Make gives of `Pictures` pictures that give `Frames` frames in all (a picture
// one, a GIF its own), or with `Grid` not empty, of the cells of `pack --sheet GRID [--cells
// CELLS]` (CELLS as for qcp_pack_sheet). 0 when the tool refuses them: qcp_error gives its
// message ("4294836225 cells: a shape file holds at most 65535 frames"), checked in its order.
EMSCRIPTEN_KEEPALIVE double qcp_pack_frames(double Pictures, double Frames, const char* Grid,
                                            double Cells) {
  Page& page = ThePage();
  page.Error.clear();
  const auto count = [](double Value) { return std::size_t(std::clamp(Value, 0.0, 1e15)); };
  try {
    CheckFrameCount(count(Pictures), "images");
    if (*Grid == '\0') {
      CheckFrameCount(count(Frames), "frames in the images");
      return double(count(Frames));
    }
    const SheetCells sheet = SheetCellsGiven(count(Pictures), Grid, Cells);
    CheckFrameCount(sheet.Cells, "cells");
    return double(sheet.Cells);
  } catch (const std::exception& error) {
    page.Error = error.what();
  }
  return 0;
}

// Packs the pictures added: the shape file's qcp_output_size bytes, its palette after
// (qcp_pack_palette), the tool's remarks (qcp_pack_notes). Null when they cannot be packed
// (qcp_error gives the tool's message).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_pack() {
  return Pack([](const Page& page, const PackRun& run) {
    return PackPictureFiles(page.Pictures, page.GivenPalette ? &*page.GivenPalette : nullptr, run);
  });
}

// Packs the one picture added as a sheet, as `shape-tool pack --sheet GRID [--cells CELLS]`
// does: GRID as the tool takes it ("4x2"), CELLS a whole number, or not a number (NaN) when not
// given. Answers as qcp_pack.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_pack_sheet(const char* Grid, double Cells) {
  return Pack([&](const Page& page, const PackRun& run) {
    const SheetCells sheet = SheetCellsGiven(page.Pictures.size(), Grid, Cells);  // one picture
    return PackSheetFile(page.Pictures.front(), sheet,
                         page.GivenPalette ? &*page.GivenPalette : nullptr, run);
  });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_pack_palette() {
  return ThePage().PackedPalette.data();
}

EMSCRIPTEN_KEEPALIVE const char* qcp_pack_notes() {
  return ThePage().PackNotes.c_str();
}

// The name a saved frame gets: "frame.EXT" numbered as "Save all" numbers its files (frame0.png,
// frame1.png, ...), EXT the extension of the format named by `Word` ("png"), from the table of
// picture formats. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* qcp_save_name(const char* Word, int Index) {
  static std::string name;
  const ImageFormat* format = FindImageFormat(Word);
  name = format ? NumberedFileName("frame" + std::string(format->Extension), Index) : "";
  return name.c_str();
}

// The extension (".gif") and the download type ("image/gif") of the file named by `Word`: a
// picture format of the table, a cursor format, or "gif"; "" for none.
EMSCRIPTEN_KEEPALIVE const char* qcp_save_extension(const char* Word) {
  if (const ImageFormat* format = FindImageFormat(Word)) return format->Extension.data();
  if (const CursorFormat* format = FindCursorFormat(Word)) return format->Extension.data();
  return std::string_view(Word) == "gif" ? kGifExtension.data() : "";
}

EMSCRIPTEN_KEEPALIVE const char* qcp_save_type(const char* Word) {
  if (const ImageFormat* format = FindImageFormat(Word)) return format->MimeType.data();
  if (const CursorFormat* format = FindCursorFormat(Word)) return format->MimeType.data();
  return std::string_view(Word) == "gif" ? kGifMimeType.data() : "";
}

// --- The workbench ---

// The canvas of the cursor made of the frames, as `shape-tool cursor` makes it.
EMSCRIPTEN_KEEPALIVE int qcp_canvas_width() {
  return ThePage().ShapeFile ? CursorCanvas().Width : 0;
}

EMSCRIPTEN_KEEPALIVE int qcp_canvas_height() {
  return ThePage().ShapeFile ? CursorCanvas().Height : 0;
}

// The pixel of the cursor's canvas that pixel X, Y of the picture area (at 1x) points at, the
// frame on show centred or stretched as the window shows it and centred on the canvas as the
// cursor holds it: X * 65536 + Y, or -1 outside the canvas or when the frame has no pixels.
EMSCRIPTEN_KEEPALIVE double qcp_hotspot_at(int X, int Y, int Stretch) {
  const Page& page = ThePage();
  const int w = page.Shown.Width, h = page.Shown.Height;
  if (w == 0 || h == 0) return -1;
  const FrameCanvas canvas = CursorCanvas();
  const int x = PictureAt(X, kPictureAreaWidth, w, Stretch != 0) + CentredOffset(canvas.Width, w);
  const int y = PictureAt(Y, kPictureAreaHeight, h, Stretch != 0) + CentredOffset(canvas.Height, h);
  if (x < 0 || y < 0 || x >= canvas.Width || y >= canvas.Height) return -1;
  return double(x) * 65536 + y;
}

// Where the picture area (at 1x) shows pixel X, Y of the cursor's canvas for the frame on show:
// four numbers from the area's top left, left, top, right and bottom (past the last), possibly
// beyond the area when centred; null when the frame has no pixels or, stretched, does not
// cover that pixel.
EMSCRIPTEN_KEEPALIVE const std::int32_t* qcp_hotspot_mark(int X, int Y, int Stretch) {
  Page& page = ThePage();
  const int w = page.Shown.Width, h = page.Shown.Height;
  if (w == 0 || h == 0) return nullptr;
  const FrameCanvas canvas = CursorCanvas();
  const auto [left, right] =
      AreaOf(X - CentredOffset(canvas.Width, w), kPictureAreaWidth, w, Stretch != 0);
  const auto [top, bottom] =
      AreaOf(Y - CentredOffset(canvas.Height, h), kPictureAreaHeight, h, Stretch != 0);
  if (left == right || top == bottom) return nullptr;
  page.Mark = {left, top, right, bottom};
  return page.Mark.data();
}

// Frame `Index` on the cursor's canvas as the cursor holds it (PictureOnCanvas), as RGBA:
// qcp_canvas_width() x qcp_canvas_height() pixels, index 0 and the canvas around the frame
// transparent. Null when the frame cannot be decoded.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_cursor_picture(std::int32_t Index) {
  if (!DecodeOther(Index)) return nullptr;
  const Page& page = ThePage();
  FrameView frame;
  frame.Width = page.Other.Width;
  frame.Height = page.Other.Height;
  frame.Bytes = page.Other.Indices;
  const CursorPicture picture = PictureOnCanvas(frame, CursorCanvas(), page.Palette.data());
  std::uint8_t* out = ClearPixels(picture.Width, picture.Height);
  for (const std::uint32_t argb : picture.Pixels) {
    *out++ = std::uint8_t(argb >> 16);
    *out++ = std::uint8_t(argb >> 8);
    *out++ = std::uint8_t(argb);
    *out++ = std::uint8_t(argb >> 24);
  }
  return page.Pixels.data();
}

// Frame `Index` as the window paints it, in a cell of `Width` x `Height` RGBA pixels: a small
// frame enlarged by the largest whole factor that fits, a large one scaled down to fit (nearest
// pixels), centred; transparent around it. Null when the frame cannot be decoded.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qcp_thumb(std::int32_t Index, int Width, int Height) {
  if (!DecodeOther(Index) || Width < 1 || Height < 1) return nullptr;
  const Page& page = ThePage();
  const Picture& frame = page.Other;
  std::uint8_t* const pixels = ClearPixels(Width, Height);
  const int w = frame.Width, h = frame.Height;
  if (w == 0 || h == 0) return pixels;
  int outW = w, outH = h;
  if (w <= Width && h <= Height) {
    const int k = std::min(Width / w, Height / h);
    outW = w * k;
    outH = h * k;
  } else if (std::int64_t{Width} * h <= std::int64_t{Height} * w) {
    outW = Width;
    outH = std::max(1, int(std::int64_t{h} * Width / w));
  } else {
    outH = Height;
    outW = std::max(1, int(std::int64_t{w} * Height / h));
  }
  const int left = CentredOffset(Width, outW), top = CentredOffset(Height, outH);
  for (int y = 0; y < outH; ++y) {
    const std::uint8_t* in =
        &frame.Indices[std::size_t(StretchedSource(y, h, outH)) * std::size_t(w)];
    std::uint8_t* out =
        pixels + (std::size_t(top + y) * std::size_t(Width) + std::size_t(left)) * 4;
    for (int x = 0; x < outW; ++x, out += 4) {
      const TColor color = page.Palette[in[StretchedSource(x, w, outW)]];
      out[0] = RedOf(color);
      out[1] = GreenOf(color);
      out[2] = BlueOf(color);
      out[3] = 0xFF;
    }
  }
  return pixels;
}

// Shows frame `Index` (brought into range), as Next and Previous do; returns what qcp_paint
// returns.
EMSCRIPTEN_KEEPALIVE int qcp_show(std::int32_t Index) {
  Page& page = ThePage();
  page.FrameIndex = std::clamp(Index, 0, LastFrameIndex(qcp_frame_count()));
  return PaintCursor();
}

}  // extern "C"
