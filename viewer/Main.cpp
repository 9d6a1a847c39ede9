#include "viewer/Main.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "imagefile/image_formats.h"
#include "platform/kernel.h"
#include "shape/export_name.h"
#include "shape/frame_renderer.h"
#include "view/frame_view.h"

TForm1* Form1 = nullptr;
std::int32_t FrameIndex = 0;
TColor* Palette = nullptr;
FileImage* ShapeFile = nullptr;
DataFiles DataFileNames;

namespace {

constexpr int kAutoPlayInterval = kFramePeriodMs;

// Whether the box of a frame failure is open. A further failure meanwhile (auto play goes on
// behind the box) leaves its picture empty and opens no second box: each tick would otherwise
// stack one more modal box, and one more message loop, on the one before.
bool frameFailureShown = false;

void ShowFrameFailure(std::string_view) {
  if (frameFailureShown) return;
  frameFailureShown = true;
  struct Closed {
    ~Closed() { frameFailureShown = false; }
  } closed;
  MessageDlg("Exception! Error!", TMsgDlgType::mtError, {mbOK}, 0);
}

std::string FrameCaption() {
  return "Frame: " + std::to_string(FrameIndex);
}

// The load box of a data file; the reason goes to standard error.
void ShowLoadFailure(LoadFailure Failure, const std::string& Why) {
  OutputDebugStringA(Why.c_str());
  MessageDlg(Failure == LoadFailure::Palette ? "SNOW.PAL load error!" : "MOUSE.SHP load error!",
             TMsgDlgType::mtError, {mbYes}, 0);
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  SetCaption("Quorvane Cursor Player");
  SetClientSize(466, 271);

  Button1 = new TButton(this);
  Button1->SetBounds(16, 96, 97, 41);
  Button1->SetCaption("Previous");
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };

  Button2 = new TButton(this);
  Button2->SetBounds(16, 152, 97, 41);
  Button2->SetCaption("Next");
  Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };

  Label1 = new TLabel(this);
  Label1->SetBounds(19, 244, 100, 20);
  Label1->SetCaption("Quorvane team");
  Label1->SetEnabled(false);
  Label1->SetFont("Comic Sans MS", 15);

  Bevel1 = new TBevel(this);
  Bevel1->SetBounds(0, 233, 465, 7);

  Image1 = new TImage(this);
  Image1->SetBounds(128, 16, kPictureAreaWidth, kPictureAreaHeight);
  Image1->SetCenter(true);

  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetBounds(16, 24, 97, 25);
  CheckBox1->SetCaption("Auto play");
  CheckBox1->OnClick = [this](TObject* Sender) { CheckBox1Click(Sender); };

  Timer1 = new TTimer(this);  // the platform's defaults: on, 1000 ms
  Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };

  CheckBox2 = new TCheckBox(this);
  CheckBox2->SetBounds(16, 64, 97, 25);
  CheckBox2->SetCaption("Stretch image");
  CheckBox2->OnClick = [this](TObject* Sender) { CheckBox2Click(Sender); };

  Label2 = new TLabel(this);
  Label2->SetBounds(360, 24, 97, 25);

  Save = new TButton(this);
  Save->SetBounds(360, 96, 97, 41);
  Save->SetCaption("Save frame");
  Save->OnClick = [this](TObject* Sender) { SaveClick(Sender); };

  SavePictureDialog1 = new TSavePictureDialog(this);
  SavePictureDialog1->Filter = ImageFormatFilter();
  SavePictureDialog1->Options = ofHideReadOnly | ofPathMustExist | ofEnableSizing;

  SavePictureDialog2 = new TSavePictureDialog(this);
  SavePictureDialog2->Filter = ImageFormatFilter();
  SavePictureDialog2->DefaultExt = std::string(ImageFormats().front().Extension);

  S = new TButton(this);
  S->SetBounds(360, 152, 97, 41);
  S->SetCaption("Save all");
  S->OnClick = [this](TObject* Sender) { SClick(Sender); };

  SetTabOrder({Button1, Button2, CheckBox1, CheckBox2, Save, S});

  FileWatch1 = new TFileWatch(this);
  FileWatch1->OnChange = [this](TObject* Sender) { FileWatch1Change(Sender); };
  OnDropFiles = [this](const std::vector<std::string>& FileNames) { FormDropFiles(FileNames); };
  for (const KeyBinding& binding : kViewerKeys) {
    AddShortCut(std::string(binding.Key), [this, Command = binding.Command](TObject* Sender) {
      RunCommand(Command, Sender);
    });
  }

  FormCreate(this);
}

TForm1::~TForm1() {
  FormDestroy(this);
}

void TForm1::SClick(TObject*) {
  if (!ExecuteSaveDialog(SavePictureDialog2)) return;
  const std::string chosen = SavePictureDialog2->FileName;
  auto bitmap = std::make_unique<TBitmap>();
  for (int i = 0; i < GetFrameCount(ShapeFile); ++i) {
    DrawFrame(ShapeFile, Palette, i, bitmap.get(), ShowFrameFailure);
    SaveBitmapToImageFile(*bitmap, NumberedFileName(chosen, i));
  }
}

void TForm1::SaveClick(TObject*) {
  if (!ExecuteSaveDialog(SavePictureDialog1)) return;
  auto bitmap = std::make_unique<TBitmap>();
  DrawFrame(ShapeFile, Palette, FrameIndex, bitmap.get(), ShowFrameFailure);
  SaveBitmapToImageFile(*bitmap, SavePictureDialog1->FileName);
}

void TForm1::CheckBox2Click(TObject*) {
  Image1->SetStretch(CheckBox2->Checked());
}

void TForm1::FormCreate(TObject*) {
  FrameIndex = 0;
  Timer1->SetEnabled(false);
  // The palette first: when it fails, the shape file is not even looked for. A shape file
  // without frames is refused too: it has nothing to show, and Previous would take FrameIndex to
  // -1.
  LoadedData loaded;
  std::string why;
  const LoadFailure failure =
      LoadDataFiles(DataFileNames, OpeningCheck(DataFileNames), &loaded, &why);
  if (failure != LoadFailure::None) {
    ShowLoadFailure(failure, why);
    ExitProcess(0);
  }
  Palette = loaded.Palette.release();
  ShapeFile = loaded.ShapeFile.release();
  PaintCursor();
  Label2->SetCaption(FrameCaption());
  WatchDataFiles();
  OutputDebugStringA("TForm1.FormCreate");
}

void TForm1::FormDestroy(TObject*) {
  FreeFileImage(ShapeFile);
  ShapeFile = nullptr;
  if (Palette != nullptr) FreePalette(Palette);
  Palette = nullptr;
  OutputDebugStringA("TForm1.FormDestroy");
}

void TForm1::Button2Click(TObject*) {
  FrameIndex = NextFrameIndex(FrameIndex, GetFrameCount(ShapeFile));
  Label2->SetCaption(FrameCaption());
  PaintCursor();
}

void TForm1::CheckBox1Click(TObject*) {
  if (CheckBox1->Checked()) {
    Timer1->SetInterval(kAutoPlayInterval);
    Timer1->SetEnabled(true);
  } else {
    Timer1->SetEnabled(false);
  }
}

// A tick of auto play does exactly what Next does.
void TForm1::Timer1Timer(TObject* Sender) {
  Button2Click(Sender);
}

void TForm1::Button1Click(TObject*) {
  FrameIndex = PreviousFrameIndex(FrameIndex, GetFrameCount(ShapeFile));
  Label2->SetCaption(FrameCaption());
  PaintCursor();
}

void TForm1::RunCommand(ViewerCommand Command, TObject* Sender) {
  switch (Command) {
    case ViewerCommand::Next:
      return Button2Click(Sender);
    case ViewerCommand::Previous:
      return Button1Click(Sender);
    case ViewerCommand::First:
      return ShowFrame(0);
    case ViewerCommand::Last:
      return ShowFrame(LastFrameIndex(GetFrameCount(ShapeFile)));
    case ViewerCommand::SaveFrame:
      return SaveClick(Sender);
    case ViewerCommand::SaveAll:
      return SClick(Sender);
    case ViewerCommand::Reload:
      return ReloadData(ShapeCheck::Complete);
    case ViewerCommand::Close:
      Close();
      return;
  }
}

void TForm1::ShowFrame(std::int32_t Index) {
  FrameIndex = Index;
  Label2->SetCaption(FrameCaption());
  PaintCursor();
}

void TForm1::ReloadData(ShapeCheck Check) {
  // While a frame failure box is open, DrawFrame waits in it and still uses the shape file: look
  // again once the box has closed.
  if (frameFailureShown) {
    FileWatch1->CheckAgain();
    return;
  }
  LoadedData loaded;
  std::string why;
  if (LoadDataFiles(DataFileNames, Check, &loaded, &why) != LoadFailure::None) {
    OutputDebugStringA(why.c_str());
    return;
  }
  ShowData(std::move(loaded), true);
}

void TForm1::FormDropFiles(const std::vector<std::string>& FileNames) {
  std::string path, palette;
  for (const std::string& name : FileNames) {
    std::string& slot = IsPaletteFile(name) ? palette : path;
    if (slot.empty()) slot = name;
  }
  if (path.empty()) {
    std::string reason;
    PalettePtr loaded(LoadPalette(palette, &reason));
    if (!loaded) {
      ShowLoadFailure(LoadFailure::Palette, LoadFailureLine(palette, reason));
      return;
    }
    FreePalette(Palette);
    Palette = loaded.release();
    DataFileNames.PaletteFile = palette;
    PaintCursor();
    WatchDataFiles();
    return;
  }
  const DataFiles files = DataFilesFor(path, palette);
  LoadedData loaded;
  std::string why;
  const LoadFailure failure = LoadDataFiles(files, OpeningCheck(files), &loaded, &why);
  if (failure != LoadFailure::None) {
    ShowLoadFailure(failure, why);
    return;
  }
  DataFileNames = files;
  ShowData(std::move(loaded), false);
}

// A change on disk may be a file still being written: only a shape file whose frames all decode
// is taken, and the rest of the write is a change of its own.
void TForm1::FileWatch1Change(TObject*) {
  ReloadData(ShapeCheck::Decodes);
}

void TForm1::ShowData(LoadedData Loaded, bool KeepFrame) {
  FreeFileImage(ShapeFile);
  FreePalette(Palette);
  ShapeFile = Loaded.ShapeFile.release();
  Palette = Loaded.Palette.release();
  if (!KeepFrame || FrameIndex >= GetFrameCount(ShapeFile)) FrameIndex = 0;
  Label2->SetCaption(FrameCaption());
  PaintCursor();
  WatchDataFiles();
}

void TForm1::WatchDataFiles() {
  FileWatch1->SetFiles(
      {FindDataFile(DataFileNames.ShapeFile), FindDataFile(DataFileNames.PaletteFile)});
}

bool TForm1::ExecuteSaveDialog(TSavePictureDialog* Dialog) {
  Dialog->InitialDir = saveFolder_.empty() ? DataFolder(DataFileNames) : saveFolder_;
  if (!Dialog->Execute()) return false;
  saveFolder_ = std::filesystem::path(Dialog->FileName).parent_path().string();
  return true;
}

void TForm1::PaintCursor() {
  auto bitmap = std::make_unique<TBitmap>();
  DrawFrame(ShapeFile, Palette, FrameIndex, bitmap.get(), ShowFrameFailure, paintDecoder_);
  // The picture takes the pixels over rather than copying them; the emptied bitmap is freed.
  Image1->SetPicture(std::move(*bitmap));
}
