// Loads a cursor file with the system's own loader (LoadImageW, LR_LOADFROMFILE) and prints what
// it made of it: the number of frames and the rate of the first (in jiffies, 1/60 s), then for
// the first frame its hotspot, its size and its pixels as AARRGGBB, a row a line, top row first.
// Exit status 1 when the system refuses the file.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// user32's frame information of an animated cursor, which its headers do not declare.
using GetCursorFrameInfoFn = HCURSOR(WINAPI*)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cursor_loader_probe FILE\n");
    return 2;
  }
  const HCURSOR cursor =
      static_cast<HCURSOR>(LoadImageW(nullptr, argv[1], IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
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
  const int width = bitmap.bmWidth, height = bitmap.bmHeight;
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = width;
  request.bmiHeader.biHeight = -height;  // top row first
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<std::size_t>(width) * height);
  const HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, info.hbmColor, 0, height, pixels.data(), &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != height) {
    std::fprintf(stderr, "GetDIBits gave %d rows of %d\n", rows, height);
    return 1;
  }
  std::printf("frames %lu\nrate %lu\nhotspot %lu %lu\nsize %d %d\n", steps, rate, info.xHotspot,
              info.yHotspot, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      std::printf("%s%08lx", x > 0 ? " " : "", pixels[static_cast<std::size_t>(y) * width + x]);
    std::printf("\n");
  }
  return 0;
}
