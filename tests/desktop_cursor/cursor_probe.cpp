// Shows X cursors on a window of the display in DISPLAY, with the pointer inside it, and prints
// what the server shows (XFixesGetCursorImage):
//
//   cursor_probe file PATH    each frame of the file, one after the other ("frames N", then N
//                             images); then the animated cursor libXcursor makes of the file is
//                             shown, which the server must accept without an error
//   cursor_probe name NAME    the pointer NAME of the theme that XCURSOR_PATH and XCURSOR_THEME
//                             choose, as libXcursor finds it: "frames N", then frame 0
//
// (The server reports an animated cursor as a placeholder, not its frames, so frames are shown
// one at a time.) Each image is one line: "image WIDTH HEIGHT XHOT YHOT" and the pixels as 8 hex
// digits each, ARGB premultiplied, row-major. Exit status 1 with a message on standard error
// when a cursor cannot be loaded or shown.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstring>

namespace {

int xErrors = 0;

int CountError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

int Fail(const char* Message) {
  std::fprintf(stderr, "cursor_probe: %s\n", Message);
  return 1;
}

// Prints what the server shows now; false when it cannot say.
bool PrintShownImage(Display* Dpy) {
  XFixesCursorImage* image = XFixesGetCursorImage(Dpy);
  if (!image) return false;
  std::printf("image %d %d %d %d", image->width, image->height, image->xhot, image->yhot);
  for (int i = 0; i < image->width * image->height; ++i)
    std::printf(" %08lx", image->pixels[i] & 0xFFFFFFFFul);
  std::printf("\n");
  XFree(image);
  return true;
}

// Shows `Cursor` on the window, with the pointer warped into it.
void Show(Display* Dpy, Window Win, Cursor Shown) {
  XDefineCursor(Dpy, Win, Shown);
  XWarpPointer(Dpy, None, Win, 0, 0, 0, 0, 100, 100);
  XSync(Dpy, False);
}

// Shows each of `Frames` and prints what the server shows; false when it cannot say.
bool PrintFrames(Display* Dpy, Window Win, const XcursorCursors& Frames, int Count) {
  std::printf("frames %d\n", Frames.ncursor);
  for (int i = 0; i < Count && i < Frames.ncursor; ++i) {
    Show(Dpy, Win, Frames.cursors[i]);
    if (!PrintShownImage(Dpy)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "file") != 0 && std::strcmp(argv[1], "name") != 0)) {
    return Fail("usage: cursor_probe file PATH | cursor_probe name NAME");
  }
  const bool fromFile = std::strcmp(argv[1], "file") == 0;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return Fail("cannot open the display");
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XFixesQueryExtension(dpy, &eventBase, &errorBase) ||
      !XFixesQueryVersion(dpy, &major, &minor) || major < 1) {
    return Fail("the server has no XFIXES extension");
  }
  if (!XcursorSupportsARGB(dpy)) return Fail("the server shows no ARGB cursors");

  const int screen = DefaultScreen(dpy);
  const Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 300, 300, 0,
                                         BlackPixel(dpy, screen), WhitePixel(dpy, screen));
  XSelectInput(dpy, win, StructureNotifyMask);
  XMapWindow(dpy, win);
  for (XEvent event;;) {
    XNextEvent(dpy, &event);
    if (event.type == MapNotify) break;
  }

  XSetErrorHandler(CountError);
  XcursorCursors* frames =
      fromFile ? XcursorFilenameLoadCursors(dpy, argv[2]) : XcursorLibraryLoadCursors(dpy, argv[2]);
  if (!frames || frames->ncursor < 1) {
    return Fail(fromFile ? "libXcursor cannot load the file" : "the theme has no such cursor");
  }
  if (!PrintFrames(dpy, win, *frames, fromFile ? frames->ncursor : 1)) {
    return Fail("XFixesGetCursorImage failed");
  }
  if (fromFile) {
    const Cursor animated = XcursorFilenameLoadCursor(dpy, argv[2]);
    if (!animated) return Fail("libXcursor cannot load the file as one cursor");
    Show(dpy, win, animated);
  }
  XcursorCursorsDestroy(frames);
  XSync(dpy, False);
  if (xErrors) return Fail("the server reported an error");
  XCloseDisplay(dpy);
  return 0;
}
