#include "platform/file_watch.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr int kSettleMilliseconds = 100;
constexpr std::size_t kMostLinks = 40;  // followed for one name, as the kernel's lookups do

// The names a lookup of `FileName` goes through: the name itself, then the target of each
// symbolic link in turn, each as an absolute path in its canonical folder. The last one is what
// the name reaches now (it may not exist; after kMostLinks links it is still a link).
std::vector<std::string> LinkChain(const std::string& FileName) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<std::string> chain;
  fs::path name = fs::absolute(FileName, error);
  for (;;) {
    fs::path folder = fs::weakly_canonical(name.parent_path(), error);
    if (error) folder = name.parent_path().lexically_normal();
    name = folder / name.filename();
    chain.push_back(name.string());
    if (chain.size() > kMostLinks || !fs::is_symlink(fs::symlink_status(name, error))) break;
    const fs::path target = fs::read_symlink(name, error);
    if (error) break;
    name = name.parent_path() / target;  // a target that is absolute replaces the folder
  }
  return chain;
}

}  // namespace

class TFileWatch::Impl {
 public:
  struct Stamp {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0, Size = 0;
    long long ModifiedSeconds = 0, ModifiedNanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::vector<Stamp> StampFiles() const;
  void Rewatch();

  QFileSystemWatcher Watcher;
  QTimer Settle;
  std::vector<std::string> Files;
  std::vector<Stamp> Stamps;
};

// Each link on the way to a file is stamped too, so that a link pointed elsewhere is a change.
std::vector<TFileWatch::Impl::Stamp> TFileWatch::Impl::StampFiles() const {
  std::vector<Stamp> stamps;
  for (const std::string& file : Files) {
    for (const std::string& name : LinkChain(file)) {
      Stamp stamp;
      struct stat st {};
      if (lstat(name.c_str(), &st) == 0) {
        stamp = {true,
                 static_cast<unsigned long long>(st.st_dev),
                 static_cast<unsigned long long>(st.st_ino),
                 static_cast<unsigned long long>(st.st_size),
                 static_cast<long long>(st.st_mtim.tv_sec),
                 static_cast<long long>(st.st_mtim.tv_nsec)};
      }
      stamps.push_back(stamp);
    }
  }
  return stamps;
}

// The watch is on the file each name reaches now and on the folders its lookup goes through,
// where a rename or a link pointed elsewhere shows. A file replaced by a rename, or removed,
// drops out of the watcher; its folder's watch sees it come back, and it is watched again here.
// When a link is pointed elsewhere, the watch moves from the file it reached to the new one.
void TFileWatch::Impl::Rewatch() {
  QStringList folders, files;
  for (const std::string& file : Files) {
    const std::vector<std::string> chain = LinkChain(file);
    for (const std::string& name : chain)
      folders << QString::fromStdString(std::filesystem::path(name).parent_path().string());
    const QString reached = QString::fromStdString(chain.back());
    if (QFileInfo::exists(reached)) files << reached;
  }
  QStringList gone, added;
  for (const auto& [watched, wanted] :
       {std::pair{Watcher.directories(), folders}, std::pair{Watcher.files(), files}}) {
    for (const QString& path : watched)
      if (!wanted.contains(path)) gone << path;
    for (const QString& path : wanted)
      if (!watched.contains(path) && !added.contains(path)) added << path;
  }
  if (!gone.isEmpty()) Watcher.removePaths(gone);
  if (!added.isEmpty()) Watcher.addPaths(added);
}

TFileWatch::TFileWatch(TComponent* Owner) : TComponent(Owner), impl_(std::make_unique<Impl>()) {
  QTimer& settle = impl_->Settle;
  settle.setSingleShot(true);
  settle.setInterval(kSettleMilliseconds);
  QObject::connect(&settle, &QTimer::timeout, &settle, [this] {
    impl_->Rewatch();
    std::vector<Impl::Stamp> now = impl_->StampFiles();
    if (now == impl_->Stamps) return;
    impl_->Stamps = std::move(now);
    CallHandler(OnChange, this);
  });
  QFileSystemWatcher& watcher = impl_->Watcher;
  QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &settle,
                   [&settle] { settle.start(); });
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &settle,
                   [&settle] { settle.start(); });
}

TFileWatch::~TFileWatch() = default;

void TFileWatch::SetFiles(const std::vector<std::string>& FileNames) {
  if (FileNames == impl_->Files) {
    impl_->Rewatch();
    return;
  }
  impl_->Files = FileNames;
  QFileSystemWatcher& watcher = impl_->Watcher;
  const QStringList watched = watcher.files() + watcher.directories();
  if (!watched.isEmpty()) watcher.removePaths(watched);
  impl_->Rewatch();
  impl_->Stamps = impl_->StampFiles();
}

void TFileWatch::CheckAgain() {
  impl_->Stamps.clear();
  impl_->Settle.start();
}
