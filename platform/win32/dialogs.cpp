#include "platform/dialogs.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/file_filter.h"
#include "platform/win32/window.h"
#include "platform/windows_text.h"

namespace {

// Room for the longest names the wide calls take.
constexpr std::size_t kNameRoom = 32768;

// The system's filter string: "Description\0Patterns\0...\0\0".
std::wstring SystemFilter(const std::vector<FileFilterEntry>& Entries) {
  std::wstring filter;
  for (const FileFilterEntry& entry : Entries) {
    filter += WideFromUtf8(entry.Description) + L'\0' + WideFromUtf8(entry.Patterns) + L'\0';
  }
  return filter + L'\0';
}

// The window a dialog opens over, and is modal to: its owner's, when the owner is a control.
HWND OwnerWindow(const TComponent* Owner) {
  const auto* control = dynamic_cast<const TControl*>(Owner);
  return control != nullptr ? GetAncestor(WindowOf(control), GA_ROOT) : nullptr;
}

// The folder a dialog opens in.
std::wstring StartFolder(const std::string& InitialDir, const std::string& FileName) {
  if (!InitialDir.empty()) return WideFromUtf8(InitialDir);
  std::error_code error;
  const std::filesystem::path folder =
      FileName.empty() ? std::filesystem::current_path(error)
                       : std::filesystem::absolute(WideFromUtf8(FileName), error).parent_path();
  return folder.wstring();
}

// The name part of FileName, for the dialog's name box.
std::wstring NamePart(const std::string& FileName) {
  return std::filesystem::path(WideFromUtf8(FileName)).filename().wstring();
}

// The picture preview of the save dialog: a pane at the right of the system's controls showing
// the selected file read as BMP by the system's loader, scaled down keeping its aspect when it
// does not fit, empty when the selection is not a readable BMP.
constexpr int kPreviewSize = 160;  // the pane, frame included, in pixels
constexpr int kPreviewGap = 8;     // around the pane
constexpr WORD kPreviewId = 0x0500;

class PicturePreview {
 public:
  PicturePreview() = default;
  PicturePreview(const PicturePreview&) = delete;
  PicturePreview& operator=(const PicturePreview&) = delete;
  ~PicturePreview() { Show(nullptr); }

  // The template of the child dialog that holds the pane: the stc32 placeholder, where the
  // system puts its own controls, and the pane. Both are placed in pixels as it opens (Place).
  static std::vector<WORD> Template() {
    std::vector<WORD> words;
    const auto add32 = [&words](DWORD Value) {
      words.push_back(LOWORD(Value));
      words.push_back(HIWORD(Value));
    };
    add32(DS_CONTROL | WS_CHILD | DS_3DLOOK | WS_CLIPSIBLINGS);
    add32(0);                                    // extended style
    words.insert(words.end(), {2, 0, 0, 0, 0});  // items; x, y, cx, cy
    words.insert(words.end(), {0, 0, 0});        // no menu, the dialog class, no title
    const auto addItem = [&](DWORD Style, DWORD ExStyle, WORD Id) {
      if (words.size() % 2 != 0) words.push_back(0);  // items start DWORD-aligned
      add32(Style);
      add32(ExStyle);
      words.insert(words.end(), {0, 0, 0, 0, Id});  // x, y, cx, cy, id
      words.insert(words.end(), {0xFFFF, 0x0082});  // the STATIC class
      words.insert(words.end(), {0, 0});            // no text, no creation data
    };
    addItem(WS_CHILD, 0, stc32);
    addItem(WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, WS_EX_STATICEDGE, kPreviewId);
    return words;
  }

  // The hook of the child dialog; lCustData of the OPENFILENAMEW is the PicturePreview.
  static UINT_PTR CALLBACK Hook(HWND Child, UINT Message, WPARAM WParam, LPARAM LParam) {
    if (Message == WM_INITDIALOG) {
      auto* preview = reinterpret_cast<PicturePreview*>(
          reinterpret_cast<const OPENFILENAMEW*>(LParam)->lCustData);
      SetWindowLongPtrW(Child, DWLP_USER, LONG_PTR(preview));
      preview->pane_ = GetDlgItem(Child, kPreviewId);
      preview->Place(Child);
      SetWindowSubclass(GetParent(Child), WatchNameBox, 0, DWORD_PTR(preview));
      return TRUE;
    }
    auto* preview = reinterpret_cast<PicturePreview*>(GetWindowLongPtrW(Child, DWLP_USER));
    if (preview == nullptr) return FALSE;
    switch (Message) {
      case WM_SIZE:
        // The pane keeps to the right edge as the dialog is resized.
        SetWindowPos(preview->pane_, nullptr, LOWORD(LParam) - kPreviewGap - kPreviewSize,
                     kPreviewGap, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return FALSE;
      case WM_NOTIFY: {
        const UINT code = reinterpret_cast<const NMHDR*>(LParam)->code;
        if (code == CDN_SELCHANGE || code == CDN_FOLDERCHANGE) preview->Load(GetParent(Child));
        return FALSE;
      }
      case WM_DRAWITEM:
        if (WParam != kPreviewId) return FALSE;
        preview->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(LParam));
        return TRUE;
      case WM_DESTROY:
        RemoveWindowSubclass(GetParent(Child), WatchNameBox, 0);
        return FALSE;
      default:
        return FALSE;
    }
  }

 private:
  // The placeholder as tall as the pane with its gaps and the child dialog just wider than both,
  // so that the system widens the dialog by the pane and its gaps, and grows it by nothing.
  void Place(HWND Child) const {
    constexpr int height = kPreviewSize + 2 * kPreviewGap;
    SetWindowPos(GetDlgItem(Child, stc32), nullptr, 0, 0, 1, height, SWP_NOZORDER);
    SetWindowPos(pane_, nullptr, 1 + kPreviewGap, kPreviewGap, kPreviewSize, kPreviewSize,
                 SWP_NOZORDER);
    SetWindowPos(Child, nullptr, 0, 0, 1 + 2 * kPreviewGap + kPreviewSize, height,
                 SWP_NOMOVE | SWP_NOZORDER);
  }

  // The name box belongs to the system's dialog, which hears of its changes.
  static LRESULT CALLBACK WatchNameBox(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam,
                                       UINT_PTR, DWORD_PTR Preview) {
    const LRESULT result = DefSubclassProc(Dialog, Message, WParam, LParam);
    if (Message == WM_COMMAND &&
        (WParam == MAKEWPARAM(cmb13, CBN_EDITCHANGE) || WParam == MAKEWPARAM(edt1, EN_CHANGE))) {
      reinterpret_cast<PicturePreview*>(Preview)->Load(Dialog);
    }
    return result;
  }

  // Reads the file the dialog names now (its folder and the name box).
  void Load(HWND Dialog) {
    std::wstring path(
        std::size_t(std::max<LRESULT>(SendMessageW(Dialog, CDM_GETFILEPATH, 0, 0), 0)), L'\0');
    HBITMAP picture = nullptr;
    if (path.size() > 1 &&
        SendMessageW(Dialog, CDM_GETFILEPATH, WPARAM(path.size()), LPARAM(path.data())) > 0) {
      picture = HBITMAP(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    }
    Show(picture);
  }

  // Takes Picture (null: none) in place of the one on show.
  void Show(HBITMAP Picture) {
    if (picture_ != nullptr) DeleteObject(picture_);
    picture_ = Picture;
    if (pane_ != nullptr) InvalidateRect(pane_, nullptr, TRUE);
  }

  void Draw(const DRAWITEMSTRUCT& Item) const {
    const RECT& room = Item.rcItem;
    FillRect(Item.hDC, &room, GetSysColorBrush(COLOR_BTNFACE));
    BITMAP size{};
    if (picture_ == nullptr || GetObjectW(picture_, sizeof size, &size) == 0) return;
    const int width = size.bmWidth, height = std::abs(size.bmHeight);
    if (width == 0 || height == 0) return;
    const int roomWidth = room.right - room.left, roomHeight = room.bottom - room.top;
    int shownWidth = width, shownHeight = height;
    if (width > roomWidth || height > roomHeight) {
      // Scaled to the room's height if it then fits the width, else to its width.
      shownWidth = int(std::int64_t(roomHeight) * width / height);
      shownHeight = roomHeight;
      if (shownWidth > roomWidth) {
        shownWidth = roomWidth;
        shownHeight = int(std::int64_t(roomWidth) * height / width);
      }
    }
    HDC source = CreateCompatibleDC(Item.hDC);
    const HGDIOBJ previous = SelectObject(source, picture_);
    // Whole pixels dropped or repeated, no smoothing.
    SetStretchBltMode(Item.hDC, COLORONCOLOR);
    StretchBlt(Item.hDC, room.left + (roomWidth - shownWidth) / 2,
               room.top + (roomHeight - shownHeight) / 2, shownWidth, shownHeight, source, 0, 0,
               width, height, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
  }

  HWND pane_ = nullptr;
  HBITMAP picture_ = nullptr;
};

// Shows the system's open or save dialog; the chosen name, or empty when cancelled. Saving, a
// name chosen without an extension gets the chosen filter entry's Suffix, if it has one, and the
// dialog has the picture preview at its right.
std::wstring RunFileDialog(bool Save, const TComponent* Owner, const std::string& Title,
                           const std::vector<FileFilterEntry>& Entries, const std::string& FileName,
                           const std::string& InitialDir, DWORD Flags) {
  std::wstring name = Save ? NamePart(FileName) : std::wstring();
  name.resize(kNameRoom, L'\0');
  const std::wstring filter = SystemFilter(Entries);
  const std::wstring folder = StartFolder(InitialDir, FileName);
  const std::wstring title = WideFromUtf8(Title);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = OwnerWindow(Owner);
  dialog.lpstrFilter = Entries.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = DWORD(name.size());
  dialog.lpstrInitialDir = folder.c_str();
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // The current folder stays as it was (the data files are named relative to it), and the
  // choice is not added to the system's list of recent documents: no state of ours is kept.
  dialog.Flags = Flags | OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
  PicturePreview preview;
  std::vector<WORD> pane;
  if (Save) {
    pane = PicturePreview::Template();
    // With a hook the system sizes the dialog only when OFN_ENABLESIZING asks for it.
    dialog.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
    dialog.hInstance = reinterpret_cast<HINSTANCE>(pane.data());
    dialog.lpfnHook = PicturePreview::Hook;
    dialog.lCustData = LPARAM(&preview);
  }
  if (!(Save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return {};
  name.resize(wcslen(name.c_str()));
  // The extension of the chosen entry, for a name without one.
  const std::size_t index = dialog.nFilterIndex >= 1 ? dialog.nFilterIndex - 1 : 0;
  const std::size_t last = name.find_last_of(L"\\/");
  const bool hasExtension =
      name.find(L'.', last == std::wstring::npos ? 0 : last + 1) != std::wstring::npos;
  if (Save && !hasExtension && index < Entries.size() && !Entries[index].Suffix.empty()) {
    name += L'.' + WideFromUtf8(Entries[index].Suffix);
  }
  return name;
}

// Centres the box on the screen that holds most of it, as it opens.
HRESULT CALLBACK CentreBox(HWND Box, UINT Notification, WPARAM, LPARAM, LONG_PTR) {
  if (Notification != TDN_CREATED) return S_OK;
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  RECT box;
  if (GetWindowRect(Box, &box) &&
      GetMonitorInfoW(MonitorFromWindow(Box, MONITOR_DEFAULTTOPRIMARY), &screen)) {
    const RECT& area = screen.rcWork;
    SetWindowPos(Box, nullptr, area.left + (area.right - area.left - (box.right - box.left)) / 2,
                 area.top + (area.bottom - area.top - (box.bottom - box.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return S_OK;
}

}  // namespace

TSavePictureDialog::TSavePictureDialog(TComponent* Owner) : TComponent(Owner) {}

bool TSavePictureDialog::Execute() {
  DWORD flags = 0;
  if (Options & ofHideReadOnly) flags |= OFN_HIDEREADONLY;
  if (Options & ofPathMustExist) flags |= OFN_PATHMUSTEXIST;
  if (Options & ofEnableSizing) flags |= OFN_ENABLESIZING;
  std::string extension = DefaultExt;
  if (extension.starts_with('.')) extension.erase(0, 1);
  const std::wstring chosen = RunFileDialog(true, Owner(), {}, ReadFileFilter(Filter, extension),
                                            FileName, InitialDir, flags);
  if (chosen.empty()) return false;
  FileName = Utf8FromWide(chosen);
  return true;
}

// ---------------------------------------------------------------------------------------------

TOpenDialog::TOpenDialog(TComponent* Owner) : TComponent(Owner) {}

bool TOpenDialog::Execute() {
  const std::wstring chosen =
      RunFileDialog(false, Owner(), Title, ReadFileFilter(Filter), {}, InitialDir,
                    OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
  if (chosen.empty()) return false;
  FileName = Utf8FromWide(chosen);
  return true;
}

// ---------------------------------------------------------------------------------------------

int MessageDlg(const std::string& Msg, TMsgDlgType, std::initializer_list<TMsgDlgBtn> Buttons,
               int) {
  // The system's message box offers only fixed sets of buttons ("OK", "Yes" with "No", ...): a
  // task dialog shows exactly the buttons asked for.
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (TMsgDlgBtn button : Buttons) {
    buttons.push_back(button == mbYes ? TASKDIALOG_BUTTON{mrYes, L"&Yes"}
                                      : TASKDIALOG_BUTTON{mrOk, L"OK"});
  }
  const std::wstring text = WideFromUtf8(Msg);
  TASKDIALOGCONFIG box{};
  box.cbSize = sizeof box;
  // Modal to the window in use, if any, and centred on the screen all the same (CentreBox).
  box.hwndParent = GetActiveWindow();
  box.hInstance = ModuleInstance();
  box.pszWindowTitle = L"Error";
  box.pszMainIcon = TD_ERROR_ICON;
  box.pszContent = text.c_str();
  box.cButtons = UINT(buttons.size());
  box.pButtons = buttons.data();
  box.nDefaultButton = buttons.empty() ? 0 : buttons.front().nButtonID;
  box.pfCallback = CentreBox;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&box, &pressed, nullptr, nullptr))) return 0;
  for (const TASKDIALOG_BUTTON& button : buttons) {
    if (button.nButtonID == pressed) return pressed;
  }
  return 0;
}
