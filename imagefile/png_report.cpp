#include "imagefile/png_report.h"

#include <cstdlib>
#include <new>

namespace {

// The report, as the error and the memory callbacks are given it.
PngReport* ReportOfError(png_structp Png) {
  return static_cast<PngReport*>(png_get_error_ptr(Png));
}

PngReport* ReportOfMemory(png_structp Png) {
  return static_cast<PngReport*>(png_get_mem_ptr(Png));
}

}  // namespace

png_structp PngReport::CreateReadStruct() {
  return png_create_read_struct_2(PNG_LIBPNG_VER_STRING, this, KeepError, KeepWarning, this,
                                  Allocate, Free);
}

png_structp PngReport::CreateWriteStruct() {
  return png_create_write_struct_2(PNG_LIBPNG_VER_STRING, this, KeepError, KeepWarning, this,
                                   Allocate, Free);
}

// libpng's error callback must not return: it jumps back to the caller's setjmp. Nothing with a
// destructor is alive in this frame when it does.
void PngReport::KeepError(png_structp Png, png_const_charp Message) {
  try {
    ReportOfError(Png)->error_ = Message;
  } catch (const std::bad_alloc&) {
    ReportOfError(Png)->outOfMemory_ = true;
  }
  png_longjmp(Png, 1);
}

void PngReport::KeepWarning(png_structp Png, png_const_charp Message) {
  try {
    ReportOfError(Png)->warnings_.emplace_back(Message);
  } catch (const std::bad_alloc&) {
    ReportOfError(Png)->outOfMemory_ = true;
  }
}

// libpng's and zlib's allocations, so that memory running out is told apart from any other
// failure whatever message libpng gives for it.
png_voidp PngReport::Allocate(png_structp Png, png_alloc_size_t Size) {
  png_voidp block = std::malloc(Size);
  if (!block) ReportOfMemory(Png)->outOfMemory_ = true;
  return block;
}

void PngReport::Free(png_structp, png_voidp Block) {
  std::free(Block);
}

std::string PngReport::Reason() const {
  std::string reason = error_.empty() ? "libpng failed without a message" : error_;
  std::string because;
  for (const std::string& warning : warnings_) {
    if (warning == error_) continue;
    because += (because.empty() ? "" : "; ") + warning;
  }
  return because.empty() ? reason : reason + " (" + because + ")";
}
