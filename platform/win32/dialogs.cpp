#include "platform/dialogs.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>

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

// Shows the system's open or save dialog; the chosen name, or empty when cancelled. Saving, a
// name chosen without an extension gets the chosen filter entry's Suffix, if it has one.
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
