// What libpng says during one read or write, kept off standard error for the caller to report in
// its own words: libpng's error message, the warnings that explain it, and whether memory ran
// out. libpng's own callbacks would print both to standard error, and its error message for a
// refused header ("Invalid IHDR data") names no reason: the reason is in the warnings before it.
#pragma once

#include <png.h>

#include <new>
#include <string>
#include <vector>

class PngReport {
 public:
  // A read or write struct whose errors, warnings and memory go through this report (which
  // must outlive it); null when memory runs out.
  png_structp CreateReadStruct();
  png_structp CreateWriteStruct();

  // For the read or write function, each time libpng takes or gives bytes: the warnings kept
  // are only those given on the bytes libpng handles when it fails.
  void NoteProgress() { warnings_.clear(); }
  // For a read or write function whose own allocation failed, before it calls png_error.
  void NoteOutOfMemory() { outOfMemory_ = true; }

  // After a failure: std::bad_alloc when memory ran out on the way, otherwise `Error` with
  // `Context` and libpng's reason: "damaged PNG: Invalid IHDR data (Image width is zero in
  // IHDR)".
  template <class Error>
  [[noreturn]] void ThrowFailure(const std::string& Context) const {
    if (outOfMemory_) throw std::bad_alloc();
    throw Error(Context + Reason());
  }

 private:
  static void KeepError(png_structp Png, png_const_charp Message);
  static void KeepWarning(png_structp Png, png_const_charp Message);
  static png_voidp Allocate(png_structp Png, png_alloc_size_t Size);
  static void Free(png_structp Png, png_voidp Block);

  std::string Reason() const;

  std::string error_;
  std::vector<std::string> warnings_;
  bool outOfMemory_ = false;
};
