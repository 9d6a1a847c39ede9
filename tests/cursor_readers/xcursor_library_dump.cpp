// Prints what libXcursor's own reader finds in an X cursor file, in cursor_dump's form, with its
// pixels as libXcursor gives them (premultiplied): `xcursor_library_dump FILE`.
#include <X11/Xcursor/Xcursor.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xcursor_library_dump FILE\n");
    return 2;
  }
  XcursorImages* images = XcursorFilenameLoadAllImages(argv[1]);
  if (!images) {
    std::printf("refused\n");
    return 1;
  }
  for (int i = 0; i < images->nimage; ++i) {
    const XcursorImage* image = images->images[i];
    std::printf("size %u delay %u\n", unsigned(image->size), unsigned(image->delay));
    std::printf("image %u %u %u %u\n", unsigned(image->width), unsigned(image->height),
                unsigned(image->xhot), unsigned(image->yhot));
    for (unsigned p = 0; p < image->width * image->height; ++p)
      std::printf("%s%08x", p ? " " : "", unsigned(image->pixels[p]));
    std::printf("\n");
  }
  XcursorImagesDestroy(images);
  return 0;
}
