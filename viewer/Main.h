// Module Main: the viewer's one window, its event handlers, and the program-wide values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/file_watch.h"
#include "platform/forms.h"
#include "platform/image.h"
#include "platform/timer.h"
#include "shape/frame_pixels.h"
#include "shape/shape_file.h"
#include "view/viewer_keys.h"
#include "viewer/DataFiles.h"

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
  TFileWatch* FileWatch1;  // the data files on show, for reloading them when they change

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

  // Beyond the buttons: keys, dropped files, and data files that change on disk.
  // A key's command (view/viewer_keys.h): what the button or handler of that name does.
  void RunCommand(ViewerCommand Command, TObject* Sender);
  // Home and End: shows frame `Index` as Next shows the next one.
  void ShowFrame(std::int32_t Index);
  // F5, and a change on disk: reads both data files again, keeping FrameIndex while it is still
  // a frame. Files that cannot be loaded, or whose shape file fails `Check`, leave the pair on
  // show and give one line on standard error.
  void ReloadData(ShapeCheck Check);
  // A dropped palette replaces the palette; a dropped shape file or folder is opened as the
  // command line's PATH would be. Files that cannot be loaded give the load box and leave the
  // window as it was.
  void FormDropFiles(const std::vector<std::string>& FileNames);
  void FileWatch1Change(TObject* Sender);

  // Creates the components with their designed settings, then runs FormCreate.
  explicit TForm1(TComponent* Owner);
  // Runs FormDestroy.
  ~TForm1() override;

 private:
  // Makes the loaded pair the one on show: frame 0, or FrameIndex while it is still a frame.
  void ShowData(LoadedData Loaded, bool KeepFrame);
  void WatchDataFiles();
  // Both save dialogs open in the last folder chosen in either, at first in the data folder.
  bool ExecuteSaveDialog(TSavePictureDialog* Dialog);

  std::string saveFolder_;
  // PaintCursor's decode buffers, kept from tick to tick.
  FrameDecoder paintDecoder_;
};

extern TForm1* Form1;
extern std::int32_t FrameIndex;  // the frame on show, counted from 0
extern TColor* Palette;          // from "Snow.Pal"; null until loaded
extern FileImage* ShapeFile;     // of "Mouse.SHP"; null until loaded
// The data files that FormCreate loads: the fixed names in the current folder unless the program
// entry sets others first.
extern DataFiles DataFileNames;
