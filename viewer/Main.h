// Module Main: the viewer's one window, its event handlers, and the program-wide values.
#pragma once

#include <cstdint>

#include "platform/forms.h"
#include "shape/shape_file.h"

class TForm1 : public TForm {
 public:
  TButton* Button1;
  TButton* Button2;
  TLabel* Label1;
  TBevel* Bevel1;
  TImage* Image1;
  TCheckBox* CheckBox1;
  TTimer* Timer1;
  TCheckBox* CheckBox2;
  TLabel* Label2;
  TButton* Save;
  TSavePictureDialog* SavePictureDialog1;
  TSavePictureDialog* SavePictureDialog2;
  TButton* S;

  void SClick(TObject* Sender);
  void SaveClick(TObject* Sender);
  void CheckBox2Click(TObject* Sender);
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void Button2Click(TObject* Sender);
  void CheckBox1Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Button1Click(TObject* Sender);
  void PaintCursor();

  // Creates the components with their designed settings, then runs FormCreate.
  explicit TForm1(TComponent* Owner);
  // Runs FormDestroy.
  ~TForm1() override;
};

extern TForm1* Form1;
extern std::int32_t FrameIndex;  // the frame on show, counted from 0
extern TColor* Palette;          // from "Snow.Pal"; null until loaded
extern FileImage* ShapeFile;     // of "Mouse.SHP"; null until loaded
