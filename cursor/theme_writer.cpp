/*
 * Fills up to two theme folders from the same prepared pointers and puts them in place with one
 * final call. WriteTheme drives the work: it checks the X sizes, opens a FolderReplacement for
 * each wanted form, then takes the pointers one at a time, enlarging each once and sharing the
 * frames between both forms. WindowsScheme gathers file names and left-out scales as pointers are
 * added, so its notice and install.inf have to wait until the last pointer is in.
 */
#include "cursor/theme_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "cursor/pointer_names.h"
#include "cursor/xcursor_writer.h"
#include "imagefile/folder_replacement.h"

namespace {

constexpr std::size_t kMarkerSearchLimit = std::size_t{64} << 10;

// The result is a view into `Text`, not a copy, so the string must live as long as the span is
// used. A temporary given inside a call, as in Finish, lasts until that call is over.
std::span<const std::uint8_t> BytesOf(const std::string& Text) {
  return {reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()};
}

// Whether one of the lines of `Text` is `Marker`, or an earlier version's Comment line.
bool HasMarkerLine(std::string_view Text, std::string_view Marker) {
  while (!Text.empty()) {
    // With no newline left, find gives npos and min turns it into the size, so an unended last
    // line is compared too.
    const std::size_t end = std::min(Text.find('\n'), Text.size());
    std::string_view line = Text.substr(0, end);
    // index.theme is written with "\n" and install.inf with "\r\n"; dropping the '\r' lets one
    // whole-line comparison serve both.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == Marker) return true;
    if (line.starts_with("Comment=") && line.ends_with("made with shape-tool")) return true;
    // The clamp matters on a last line without a newline: for "ab", end is 2 and end + 1 would be
    // 3, more than remove_prefix may take.
    Text.remove_prefix(std::min(end + 1, Text.size()));
  }
  return false;
}

// The check of an existing folder: its file `File` holds the marker line `Marker`.
FolderCheck MarkedBy(std::string File, std::string Marker) {
  // The strings are captured by copy because the check runs after MarkedBy has returned. An empty
  // result accepts the folder; other text is the reason to keep it.
  return [File, Marker](const std::string& Path) -> std::string {
    if (HasMarkerLine(ReadSmallFile(Path + "/" + File, kMarkerSearchLimit), Marker)) return {};
    return "It was not made by shape-tool (its " + File + " has no line \"" + Marker +
           "\"); it is kept.";
  };
}

// Whether the pointer's pictures at `Scale` fit a Windows cursor.
bool FitsWindows(const ThemePointer& Pointer, int Scale) {
  const CursorPicture& picture = Pointer.Frames.front();
  // The product is made in 64 bits so that a wide canvas cannot overflow int. At the limit of 256,
  // a side of 100 fits at scale 2 (200) but not at scale 3 (300).
  return std::int64_t{picture.Width} * Scale <= kMaxWindowsCursorSide &&
         std::int64_t{picture.Height} * Scale <= kMaxWindowsCursorSide;
}

// Refuses, before any picture is enlarged, a pointer whose X cursor file cannot hold it.
void CheckXcursorFits(const ThemePointer& Pointer, std::span<const int> Scales) {
  const CursorPicture& picture = Pointer.Frames.front();
  // Counts the part of the file that does not depend on pictures once. Each scale then adds its
  // own file size less this base, so two scales give base + (A - base) + (B - base).
  std::uint64_t size = XcursorFileSize(0, 0, 0);
  for (const int scale : Scales) {
    const std::int64_t width = std::int64_t{picture.Width} * scale;
    const std::int64_t height = std::int64_t{picture.Height} * scale;
    // This has to come before the casts to int below, which rely on both sides being within the
    // limit.
    if (width > kMaxXcursorSide || height > kMaxXcursorSide) {
      const std::string side = std::to_string(kMaxXcursorSide);
      throw CursorError(Pointer.Name + ": at scale " + std::to_string(scale) +
                        " its pictures are " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels; an X cursor file holds at most " + side +
                        " x " + side);
    }
    size +=
        XcursorFileSize(Pointer.Frames.size(), static_cast<int>(width), static_cast<int>(height)) -
        XcursorFileSize(0, 0, 0);
  }
  if (size > kMaxXcursorFileSize) {
    throw CursorError(Pointer.Name + ": its X cursor file would take " + std::to_string(size) +
                      " bytes; an X cursor file holds at most " +
                      std::to_string(kMaxXcursorFileSize));
  }
}

// The pointer's frames at each of `Scales`.
std::vector<CursorFrame> ScaledFrames(const ThemePointer& Pointer, std::span<const int> Scales) {
  // The outer index is the frame and the inner one the scale, in the order of `Scales`; WriteTheme
  // relies on that order when it cuts frames down for Windows. With no scales, each frame is
  // present but empty.
  std::vector<CursorFrame> frames;
  frames.reserve(Pointer.Frames.size());
  for (const CursorPicture& picture : Pointer.Frames) {
    CursorFrame& frame = frames.emplace_back();
    for (const int scale : Scales) {
      // The hotspot grows with the picture: (3, 3) at scale 1 becomes (6, 6) at scale 2.
      frame.push_back({EnlargedPicture(picture, scale),
                       {Pointer.Hotspot.X * scale, Pointer.Hotspot.Y * scale}});
    }
  }
  return frames;
}

void WriteXcursorPointer(FolderReplacement& Folder, const ThemePointer& Pointer,
                         std::span<const CursorFrame> Frames) {
  Folder.WriteFile("cursors/" + Pointer.Name, XcursorFileBytes(Frames, Pointer.DelaysMs));
}

// The jiffies of each frame; a change of any delay is told once.
std::vector<int> Jiffies(const ThemePointer& Pointer, const ThemeNotice& Notice) {
  std::vector<int> jiffies;
  for (const int ms : Pointer.DelaysMs)
    jiffies.push_back(JiffiesOfMs(ms));
  // AniDelayChange looks at the whole list, so a pointer causes at most one message. `Notice` is
  // tested because calling an empty std::function throws.
  if (const std::string change = AniDelayChange(Pointer.DelaysMs); !change.empty() && Notice) {
    Notice(Pointer.Name + ": " + change);
  }
  return jiffies;
}

// The Windows scheme as it is written: the file of each pointer, and what was left out.
class WindowsScheme {
 public:
  WindowsScheme(const ThemeHeader& Header, FolderReplacement& Folder)
      : header_(Header), folder_(Folder) {}

  // Writes the pointer's file of `Frames`, whose sizes are the scales that fit (FitsWindows).
  void Add(const ThemePointer& Pointer, std::span<const CursorFrame> Frames,
           const ThemeNotice& Notice) {
    // Runs before the early return below, so that a pointer fitting at no scale is still reported.
    // Index k is the same in leftOut_ and header_.Scales.
    for (std::size_t k = 0; k < header_.Scales.size(); ++k) {
      if (!FitsWindows(Pointer, header_.Scales[k])) leftOut_[k].push_back(Pointer.Name);
    }
    // No scale fits: no file is written and files_ gets no entry, which keeps the pointer out of
    // install.inf. `Frames` itself must hold at least one frame.
    if (Frames.front().empty()) return;
    const bool animated = Frames.size() > 1;
    const std::string file = Pointer.Name + (animated ? ".ani" : ".cur");
    // Jiffies is called for animated pointers only, so the delay of a single frame is neither
    // written nor reported.
    folder_.WriteFile(file, animated ? AniFileBytes(Frames, Jiffies(Pointer, Notice))
                                     : CurFileBytes(Frames.front()));
    files_.emplace_back(Pointer.Name, file);
  }

  // Tells once which scales were left out of which pointers.
  void TellLeftOut(const ThemeNotice& Notice) const {
    // Groups the names by scale: if "default" and "text" are both too large at scale 3, the part
    // reads "scale 3 of default, text".
    std::string told;
    for (std::size_t k = 0; k < header_.Scales.size(); ++k) {
      if (leftOut_[k].empty()) continue;
      std::string names;
      for (const std::string& name : leftOut_[k])
        names += (names.empty() ? "" : ", ") + name;
      told += (told.empty() ? "" : "; ") +
              ("scale " + std::to_string(header_.Scales[k]) + " of " + names);
    }
    if (!told.empty() && Notice) {
      Notice(
          "Windows cursors hold pictures of at most 256 x 256 pixels; left out of the "
          "Windows scheme: " +
          told);
    }
  }

  // Call it after the last Add, since the text is built from files_ as it stands now.
  void Finish() const { folder_.WriteFile("install.inf", BytesOf(Inf())); }

 private:
  std::string Inf() const {
    std::vector<std::string> given;
    // Roles are matched against the pointers that got a file, not against all those of the theme.
    for (const auto& [pointer, file] : files_)
      given.push_back(pointer);
    // In an INF file a doubled percent sign stands for a literal one; a single pair would be read
    // as a string token to substitute.
    const std::string folder = "%%SystemRoot%%\\Cursors\\" + header_.Name + "\\";
    std::string scheme, roles;
    for (const WindowsRole& role : kWindowsRoles) {
      const std::string_view pointer = RolePointer(role, given);
      std::string path;
      for (const auto& [name, file] : files_) {
        if (name == pointer) path = folder + file;
      }
      // The comma is added even when `path` is empty, because a role is known by its position:
      // files for the first and third roles only give "a,,c". The address test finds the first
      // role, so `role` must stay a reference into the array.
      scheme += (&role == kWindowsRoles ? "" : ",") + path;
      roles += "HKCU,\"Control Panel\\Cursors\",\"" + std::string(role.Value) + "\",0x00020000,\"" +
               path + "\"\r\n";
    }
    std::string files;
    std::string disks;
    // Each file is listed twice: by name in the copy section, and with "=1" to tie it to the disk
    // declared under [SourceDisksNames].
    for (const auto& [pointer, file] : files_) {
      files += file + "\r\n";
      disks += file + "=1\r\n";
    }
    const std::string& name = header_.Name;
    // This line must equal the marker WriteTheme passes to MarkedBy for install.inf, or the next
    // run would refuse to replace its own folder.
    return "; " + std::string(kThemeMarker) +
           "\r\n"
           "; The cursor scheme \"" +
           name +
           "\": right-click this file and choose Install. Windows shows the\r\n"
           "; cursors after Apply in the mouse settings, or from the next sign-in.\r\n"
           "\r\n"
           "[Version]\r\n"
           "Signature=\"$CHICAGO$\"\r\n"
           "\r\n"
           "[DefaultInstall]\r\n"
           "CopyFiles=Scheme.Cursors\r\n"
           "AddReg=Scheme.Registry\r\n"
           "\r\n"
           "[DestinationDirs]\r\n"
           "Scheme.Cursors=10,\"Cursors\\" +
           name +
           "\"\r\n"
           "\r\n"
           "[SourceDisksNames]\r\n"
           "1=\"" +
           name +
           "\",,,\r\n"
           "\r\n"
           "[SourceDisksFiles]\r\n" +
           disks +
           "\r\n"
           "[Scheme.Cursors]\r\n" +
           files +
           "\r\n"
           "[Scheme.Registry]\r\n"
           "HKCU,\"Control Panel\\Cursors\\Schemes\",\"" +
           name + "\",0x00020000,\"" + scheme +
           "\"\r\n"
           "HKCU,\"Control Panel\\Cursors\",,0x00020000,\"" +
           name +
           "\"\r\n"
           "HKCU,\"Control Panel\\Cursors\",\"Scheme Source\",0x00010001,1\r\n" +
           roles;
  }

  const ThemeHeader& header_;
  FolderReplacement& folder_;
  std::vector<std::pair<std::string, std::string>> files_;  // pointer, file
  // The initializer reads header_, so this member must stay declared after it.
  std::vector<std::vector<std::string>> leftOut_ =
      std::vector<std::vector<std::string>>(header_.Scales.size());
};

}  // namespace

// The marker gets a line of its own, because HasMarkerLine compares whole lines when the theme is
// written again.
std::string XcursorThemeIndex(const ThemeHeader& Header) {
  std::string text = "[Icon Theme]\nName=" + Header.Name + "\n";
  if (!Header.Comment.empty()) text += "Comment=" + Header.Comment + "\n";
  if (!Header.Inherits.empty()) text += "Inherits=" + Header.Inherits + "\n";
  return text + std::string(kThemeMarker) + "\n";
}

void WriteTheme(const std::string& Dir, const ThemeHeader& Header,
                std::span<const ThemePointer> Pointers, ThemeForms Forms,
                const ThemeNotice& Notice) {
  // All pointers are checked before the first FolderReplacement is made, so a refusal here comes
  // before any folder work.
  if (Forms != ThemeForms::Windows) {
    for (const ThemePointer& pointer : Pointers)
      CheckXcursorFits(pointer, Header.Scales);
  }
  // A null pointer means the form is not wanted, and the code below tests for that. Both are
  // declared before `scheme`, which keeps a reference to *windows and so is destroyed first.
  std::unique_ptr<FolderReplacement> x, windows;
  if (Forms != ThemeForms::Windows) {
    x = std::make_unique<FolderReplacement>(Dir, Header.Name,
                                            MarkedBy("index.theme", std::string(kThemeMarker)));
  }
  if (Forms != ThemeForms::X) {
    windows = std::make_unique<FolderReplacement>(
        Dir, Header.Name + std::string(kWindowsSchemeSuffix),
        MarkedBy("install.inf", "; " + std::string(kThemeMarker)));
  }
  if (x) {
    x->WriteFile("index.theme", BytesOf(XcursorThemeIndex(Header)));
    x->MakeFolder("cursors");
  }
  std::optional<WindowsScheme> scheme;
  if (windows) scheme.emplace(Header, *windows);
  for (const ThemePointer& pointer : Pointers) {
    // The scales of the Windows file, and every scale where the X file needs them too.
    std::vector<int> fitting;
    for (const int scale : Header.Scales) {
      if (FitsWindows(pointer, scale)) fitting.push_back(scale);
    }
    // Without the X form only the fitting scales are enlarged, which spares pictures no file would
    // hold.
    const std::vector<CursorFrame> frames =
        ScaledFrames(pointer, x ? std::span<const int>(Header.Scales) : fitting);
    if (x) WriteXcursorPointer(*x, pointer, frames);
    if (scheme && !x) scheme->Add(pointer, frames, Notice);
    if (scheme && x) {
      // The fitting scales are the first ones, the scales being in increasing order.
      std::vector<CursorFrame> windowsFrames;
      // For a 100 x 100 canvas and scales 1, 2, 3, `fitting` holds 1 and 2: the X file gets three
      // pictures a frame, the Windows file the first two.
      for (const CursorFrame& frame : frames)
        windowsFrames.emplace_back(frame.begin(), frame.begin() + fitting.size());
      scheme->Add(pointer, windowsFrames, Notice);
    }
  }
  if (x) {
    std::vector<std::string> given;
    for (const ThemePointer& pointer : Pointers)
      given.push_back(pointer.Name);
    // The link's target is the bare pointer name, since link and file both lie in cursors/.
    for (const auto& [alias, pointer] : XcursorLinks(given))
      x->MakeLink("cursors/" + std::string(alias), std::string(pointer));
  }
  if (scheme) {
    scheme->TellLeftOut(Notice);
    scheme->Finish();
  }
  std::vector<FolderReplacement*> folders;
  for (FolderReplacement* folder : {x.get(), windows.get()}) {
    if (folder) folders.push_back(folder);
  }
  // Comes last, once the links and install.inf are written, so that neither folder is put in place
  // half filled.
  ReplaceFoldersTogether(folders);
}
