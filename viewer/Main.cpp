#include "viewer/Main.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/kernel.h"
#include "shape/export_name.h"
#include "shape/frame_renderer.h"

TForm1* Form1 = nullptr;
std::int32_t FrameIndex = 0;
TColor* Palette = nullptr;
FileImage* ShapeFile = nullptr;

namespace {

constexpr int kAutoPlayInterval = 100;  // ms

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
  Label1->setEnabled(false);
  QFont creditFont("Comic Sans MS");
  creditFont.setPixelSize(15);
  Label1->setFont(creditFont);

  Bevel1 = new TBevel(this);
  Bevel1->SetBounds(0, 233, 465, 7);

  Image1 = new TImage(this);
  Image1->SetBounds(128, 16, 217, 209);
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
  SavePictureDialog1->Filter = "Bitmaps (*.bmp)|*.bmp";
  SavePictureDialog1->Options = ofHideReadOnly | ofPathMustExist | ofEnableSizing;

  SavePictureDialog2 = new TSavePictureDialog(this);
  SavePictureDialog2->Filter = "Bitmaps (*.bmp)|*.bmp";
  SavePictureDialog2->DefaultExt = ".bmp";

  S = new TButton(this);
  S->SetBounds(360, 152, 97, 41);
  S->SetCaption("Save all");
  S->OnClick = [this](TObject* Sender) { SClick(Sender); };

  SetTabOrder({Button1, Button2, CheckBox1, CheckBox2, Save, S});

  FormCreate(this);
}

TForm1::~TForm1() {
  FormDestroy(this);
}

void TForm1::SClick(TObject*) {
  if (!SavePictureDialog2->Execute()) return;
  const std::string chosen = SavePictureDialog2->FileName;
  auto bitmap = std::make_unique<TBitmap>();
  for (int i = 0; i < GetFrameCount(ShapeFile); ++i) {
    DrawFrame(ShapeFile, Palette, i, bitmap.get(), ShowFrameFailure);
    bitmap->SaveToFile(NumberedFileName(chosen, i));
  }
}

void TForm1::SaveClick(TObject*) {
  if (!SavePictureDialog1->Execute()) return;
  auto bitmap = std::make_unique<TBitmap>();
  DrawFrame(ShapeFile, Palette, FrameIndex, bitmap.get(), ShowFrameFailure);
  bitmap->SaveToFile(SavePictureDialog1->FileName);
}

void TForm1::CheckBox2Click(TObject*) {
  Image1->SetStretch(CheckBox2->Checked());
}

void TForm1::FormCreate(TObject*) {
  FrameIndex = 0;
  Timer1->SetEnabled(false);
  Palette = LoadPalette("Snow.Pal");
  if (Palette == nullptr) {
    MessageDlg("SNOW.PAL load error!", TMsgDlgType::mtError, {mbYes}, 0);
    ExitProcess(0);
  }
  ShapeFile = LoadFileImage("Mouse.SHP");
  // A file without frames has nothing to show, and Previous would take FrameIndex to -1.
  if (!IsShowableShapeFile(ShapeFile)) {
    MessageDlg("MOUSE.SHP load error!", TMsgDlgType::mtError, {mbYes}, 0);
    ExitProcess(0);
  }
  PaintCursor();
  Label2->SetCaption(FrameCaption());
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
  ++FrameIndex;
  if (FrameIndex > GetFrameCount(ShapeFile) - 1) FrameIndex = 0;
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
  --FrameIndex;
  if (FrameIndex < 0) FrameIndex = GetFrameCount(ShapeFile) - 1;
  Label2->SetCaption(FrameCaption());
  PaintCursor();
}

void TForm1::PaintCursor() {
  auto bitmap = std::make_unique<TBitmap>();
  DrawFrame(ShapeFile, Palette, FrameIndex, bitmap.get(), ShowFrameFailure);
  // The picture takes the pixels over rather than copying them; the emptied bitmap is freed.
  Image1->SetPicture(std::move(*bitmap));
}
