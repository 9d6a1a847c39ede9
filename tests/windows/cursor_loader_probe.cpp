// Loads a cursor file with the system's own loader (LoadImageW, LR_LOADFROMFILE) and prints what
// it made of it: the number of frames and the rate of the first (in jiffies, 1/60 s), then for
// the first frame its hotspot, its size and its pixels as AARRGGBB, a row a line, top row first,
// and last the rate of every frame ("rates 6 24"). The file's name may hold variables of the
// environment (%SystemRoot%); WIDTH and HEIGHT ask for the image of that size (default: the
// system's size for cursors). Exit status 1 when the system refuses the file.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// user32's frame information of an animated cursor, which its headers do not declare.
using GetCursorFrameInfoFn = HCURSOR(WINAPI*)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: cursor_loader_probe FILE [WIDTH HEIGHT]\n");
    return 2;
  }
  wchar_t file[MAX_PATH];
  if (!ExpandEnvironmentStringsW(argv[1], file, MAX_PATH)) return 2;
  const int width = argc == 4 ? _wtoi(argv[2]) : 0, height = argc == 4 ? _wtoi(argv[3]) : 0;
  const HCURSOR cursor =
      static_cast<HCURSOR>(LoadImageW(nullptr, file, IMAGE_CURSOR, width, height, LR_LOADFROMFILE));
  if (cursor == nullptr) {
    std::fprintf(stderr, "LoadImageW refused the file (error %lu)\n", GetLastError());
    return 1;
  }
  DWORD rate = 0, steps = 1;
  HCURSOR first = cursor;
  // Through void (*)(), the cast of a looked-up function that the compiler does not question.
  const auto frameInfo = reinterpret_cast<GetCursorFrameInfoFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetCursorFrameInfo")));
  if (frameInfo != nullptr) {
    const HCURSOR frame = frameInfo(cursor, 0, 0, &rate, &steps);
    if (frame != nullptr) first = frame;
  }
  ICONINFO info{};
  if (!GetIconInfo(first, &info) || info.hbmColor == nullptr) {
    std::fprintf(stderr, "the cursor has no colour picture\n");
    return 1;
  }
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  const int shownWidth = bitmap.bmWidth, shownHeight = bitmap.bmHeight;
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = shownWidth;
  request.bmiHeader.biHeight = -shownHeight;  // top row first
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<std::size_t>(shownWidth) * shownHeight);
  const HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, info.hbmColor, 0, shownHeight, pixels.data(), &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != shownHeight) {
    std::fprintf(stderr, "GetDIBits gave %d rows of %d\n", rows, shownHeight);
    return 1;
  }
  std::printf("frames %lu\nrate %lu\nhotspot %lu %lu\nsize %d %d\n", steps, rate, info.xHotspot,
              info.yHotspot, shownWidth, shownHeight);
  for (int y = 0; y < shownHeight; ++y) {
    for (int x = 0; x < shownWidth; ++x)
      std::printf("%s%08lx", x > 0 ? " " : "",
                  pixels[static_cast<std::size_t>(y) * shownWidth + x]);
    std::printf("\n");
  }
  std::printf("rates");
  for (DWORD step = 0; frameInfo != nullptr && step < steps; ++step) {
    DWORD stepRate = 0, stepCount = 0;
    frameInfo(cursor, 0, step, &stepRate, &stepCount);
    std::printf(" %lu", stepRate);
  }
  std::printf("\n");
  return 0;
}
