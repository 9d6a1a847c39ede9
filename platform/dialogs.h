// The file dialogs (save picture, open) and the message dialog. A file dialog opens over the
// window of its owner when the owner is a control.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/component.h"

enum TOpenOption : unsigned {
  ofHideReadOnly = 1u << 0,   // no read-only check box
  ofPathMustExist = 1u << 1,  // a name in a folder that does not exist is refused in the dialog
  ofEnableSizing = 1u << 2,   // the dialog is resizable
};

// The save dialog with a preview of the selected picture at its right; it never asks before
// replacing a file.
class TSavePictureDialog : public TComponent {
 public:
  explicit TSavePictureDialog(TComponent* Owner);

  // Shows the dialog modally, offering FileName. Confirmed: FileName becomes the full name the
  // dialog returns and the result is true. Cancelled: FileName is kept and the result is false.
  bool Execute();

  // Entries "Description|Pattern[;Pattern...]|Description|...".
  std::string Filter;
  // Appended by the dialog to a name typed without an extension while the first filter is chosen
  // (empty: nothing is appended); while a later filter of one pattern "*.EXT" is chosen, EXT is.
  std::string DefaultExt;
  std::string FileName;
  // The folder the dialog opens in, offering the name part of FileName; empty: FileName's folder,
  // or the current one when FileName is empty.
  std::string InitialDir;
  unsigned Options = ofHideReadOnly | ofEnableSizing;
};

// The open dialog, for an existing file.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* Owner);

  // Shows the dialog modally. Confirmed: FileName becomes the full name of the chosen file and
  // the result is true. Cancelled: false.
  bool Execute();

  std::string Title;
  // As TSavePictureDialog's; patterns match names in any letter case.
  std::string Filter;
  std::string FileName;
  std::string InitialDir;  // empty: the current folder
};

// ---------------------------------------------------------------------------------------------
// The message dialog.

enum class TMsgDlgType { mtError };
enum TMsgDlgBtn { mbYes, mbOK };

inline constexpr int mrOk = 1;
inline constexpr int mrYes = 6;

// Shows a modal box centred on the screen: for mtError the title "Error" and the system's error
// icon; exactly the buttons given ("&Yes", "OK"), the first of them the default. Returns the
// modal result of the button pressed, or 0 when the box was closed otherwise.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType,
               std::initializer_list<TMsgDlgBtn> Buttons, int HelpCtx);
