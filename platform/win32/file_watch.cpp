#include "platform/file_watch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win32/window.h"
#include "platform/windows_text.h"

namespace {

constexpr unsigned kSettleMilliseconds = 100;

// What a change to a watched file shows in: names, sizes, times and attributes of the folder's
// entries.
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                           FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;

// What a name stands for now: the entry itself (for a symbolic link, the link) and the file a
// lookup reaches through it, with the folder that file is in.
struct Stamp {
  bool Exists = false;
  DWORD Attributes = 0;
  unsigned long long Size = 0, Written = 0;
  bool Reached = false;
  long long ReachedSize = 0, ReachedWritten = 0, ReachedChanged = 0;
  bool operator==(const Stamp&) const = default;
};

unsigned long long Joined(DWORD High, DWORD Low) {
  return static_cast<unsigned long long>(High) << 32 | Low;
}

Stamp StampOf(const std::wstring& Name, std::wstring* ReachedFolder) {
  Stamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA entry;
  if (!GetFileAttributesExW(Name.c_str(), GetFileExInfoStandard, &entry)) return stamp;
  stamp.Exists = true;
  stamp.Attributes = entry.dwFileAttributes;
  stamp.Size = Joined(entry.nFileSizeHigh, entry.nFileSizeLow);
  stamp.Written = Joined(entry.ftLastWriteTime.dwHighDateTime, entry.ftLastWriteTime.dwLowDateTime);
  // Others may go on writing, renaming and deleting the file while it is looked at.
  const HANDLE file =
      CreateFileW(Name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return stamp;
  // Not GetFileInformationByHandle: it asks the volume for its serial number, which Wine reports
  // as refused, on standard error, on its Unix drives. A file put in place by a rename has a
  // change time of its own.
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
      GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    stamp.Reached = true;
    stamp.ReachedSize = standard.EndOfFile.QuadPart;
    stamp.ReachedWritten = basic.LastWriteTime.QuadPart;
    stamp.ReachedChanged = basic.ChangeTime.QuadPart;
  }
  if (ReachedFolder != nullptr && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::wstring path(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(file, path.data(), DWORD(path.size()), 0);
    if (n > 0 && n < path.size()) {
      path.resize(n);
      *ReachedFolder = std::filesystem::path(path).parent_path().wstring();
    }
  }
  CloseHandle(file);
  return stamp;
}

}  // namespace

// The folders' change notifications are waited for on a thread of the watch's own, which hands
// each on to the GUI thread; there a burst of them restarts the settle timer.
class TFileWatch::Impl {
 public:
  explicit Impl(TFileWatch* Watch);
  ~Impl();

  std::vector<Stamp> StampFiles(std::vector<std::wstring>* Folders) const;
  // Watches the folders the names are in and the folders of the files their links reach now.
  void Rewatch();
  void Settled();

  TFileWatch* const Watch;
  std::vector<std::string> Files;
  std::vector<Stamp> Stamps;
  UINT_PTR Changed = 0;  // a notification came: settle for 100 ms
  UINT_PTR Settle = 0;   // the burst has been quiet for 100 ms

 private:
  void StopWaiting();

  std::vector<std::wstring> folders_;
  std::vector<HANDLE> notifications_;
  HANDLE stop_ = nullptr;
  std::thread waiter_;
};

TFileWatch::Impl::Impl(TFileWatch* Watch) : Watch(Watch) {
  Settle = AddCallback([this] {
    StopTicks(Settle);
    Settled();
  });
  Changed = AddCallback([this] { StartTicks(Settle, kSettleMilliseconds); });
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TFileWatch::Impl::~Impl() {
  StopWaiting();
  RemoveCallback(Changed);
  RemoveCallback(Settle);
  if (stop_ != nullptr) CloseHandle(stop_);
}

std::vector<Stamp> TFileWatch::Impl::StampFiles(std::vector<std::wstring>* Folders) const {
  std::vector<Stamp> stamps;
  for (const std::string& file : Files) {
    std::error_code error;
    const std::filesystem::path name =
        std::filesystem::absolute(std::filesystem::path(WideFromUtf8(file)), error);
    std::wstring reachedFolder;
    stamps.push_back(StampOf(name.wstring(), Folders != nullptr ? &reachedFolder : nullptr));
    if (Folders != nullptr) {
      Folders->push_back(name.parent_path().wstring());
      if (!reachedFolder.empty()) Folders->push_back(reachedFolder);
    }
  }
  return stamps;
}

void TFileWatch::Impl::StopWaiting() {
  if (waiter_.joinable()) {
    SetEvent(stop_);
    waiter_.join();
    ResetEvent(stop_);
  }
  for (HANDLE notification : notifications_)
    FindCloseChangeNotification(notification);
  notifications_.clear();
}

void TFileWatch::Impl::Rewatch() {
  std::vector<std::wstring> folders;
  StampFiles(&folders);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  if (folders == folders_ && (folders.empty() || waiter_.joinable())) return;
  StopWaiting();
  folders_ = folders;
  for (const std::wstring& folder : folders_) {
    const HANDLE notification = FindFirstChangeNotificationW(folder.c_str(), FALSE, kChanges);
    if (notification != INVALID_HANDLE_VALUE) notifications_.push_back(notification);
  }
  if (notifications_.empty()) return;
  // At most MAXIMUM_WAIT_OBJECTS - 1 folders besides the stop event.
  if (notifications_.size() > MAXIMUM_WAIT_OBJECTS - 1)
    notifications_.resize(MAXIMUM_WAIT_OBJECTS - 1);
  std::vector<HANDLE> handles{stop_};
  handles.insert(handles.end(), notifications_.begin(), notifications_.end());
  waiter_ = std::thread([handles = std::move(handles), changed = Changed] {
    for (;;) {
      const DWORD woken =
          WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, INFINITE);
      if (woken <= WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + handles.size()) return;
      FindNextChangeNotification(handles[woken - WAIT_OBJECT_0]);
      PostCallback(changed);
    }
  });
}

void TFileWatch::Impl::Settled() {
  Rewatch();
  std::vector<Stamp> now = StampFiles(nullptr);
  if (now == Stamps) return;
  Stamps = std::move(now);
  CallHandler(Watch->OnChange, Watch);
}

TFileWatch::TFileWatch(TComponent* Owner)
    : TComponent(Owner), impl_(std::make_unique<Impl>(this)) {}

TFileWatch::~TFileWatch() = default;

void TFileWatch::SetFiles(const std::vector<std::string>& FileNames) {
  if (FileNames != impl_->Files) {
    impl_->Files = FileNames;
    impl_->Stamps = impl_->StampFiles(nullptr);
  }
  impl_->Rewatch();
}

void TFileWatch::CheckAgain() {
  impl_->Stamps.clear();
  StartTicks(impl_->Settle, kSettleMilliseconds);
}
