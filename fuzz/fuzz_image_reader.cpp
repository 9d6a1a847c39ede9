// The picture reader of pack on arbitrary file bytes. It stays inside the input (ASan), frees
// what it takes (LSan), and a picture it accepts is as large as its header declares and within
// the limits it was given. Each input is read with pack's limits and, when its header declares
// a size, with limits one pixel too small in each direction: those reads must be refused, and
// refused before anything the size of the picture is allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>

#include "imagefile/image_reader.h"
#include "shape/format.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QCP_FUZZ_MALLOC_HOOKS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define QCP_FUZZ_MALLOC_HOOKS 1
#endif

#ifdef QCP_FUZZ_MALLOC_HOOKS
// The sanitizer runtime's allocation hooks (declared here: not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*,
                                                                        std::size_t),
                                                         void (*Free)(const volatile void*));
#endif

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_image_reader: %s\n", What);
  std::abort();
}

// The largest block allocated while Watching is set (with the sanitizer's allocator only;
// elsewhere it stays 0 and the check below passes).
bool Watching = false;
std::size_t LargestBlock = 0;

#ifdef QCP_FUZZ_MALLOC_HOOKS
void OnMalloc(const volatile void*, std::size_t Size) {
  if (Watching && Size > LargestBlock) LargestBlock = Size;
}
void OnFree(const volatile void*) {}
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif

// More than the reader's own bookkeeping (messages, library structures), far less than the
// pixels of a picture that is refused for its size.
constexpr std::size_t kSmallBlock = 16 * 1024;

int Clamp(std::int64_t V) {
  if (V < 0) return 0;
  return V > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(V);
}

// Reads File within MaxWidth x MaxHeight; a picture over the limits that Declared gives must
// be refused without a large allocation.
void ReadWithin(std::span<const std::uint8_t> File, const std::optional<ImageSize>& Declared,
                int MaxWidth, int MaxHeight) {
  const bool overLimit = Declared && (Declared->Width > MaxWidth || Declared->Height > MaxHeight);
  std::optional<RgbaImage> image;
  LargestBlock = 0;
  Watching = overLimit;
  try {
    image = DecodeImage(File, MaxWidth, MaxHeight);
  } catch (const ImageError&) {
  }
  Watching = false;
  if (overLimit && LargestBlock > kSmallBlock) Fail("allocated a large block before refusing");
  if (!image) return;

  if (overLimit) Fail("a picture over the limits was accepted");
  if (image->Width <= 0 || image->Height <= 0 || image->Width > MaxWidth ||
      image->Height > MaxHeight)
    Fail("accepted picture's size is outside the limits");
  if (image->Pixels.size() != std::size_t(image->Width) * std::size_t(image->Height))
    Fail("pixel count differs from width times height");
  if (!Declared || Declared->Width != image->Width || Declared->Height != image->Height)
    Fail("the size peek disagrees with the decoded picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
#ifdef QCP_FUZZ_MALLOC_HOOKS
  if (!kHooksInstalled) Fail("cannot watch allocations");
#endif
  const std::span<const std::uint8_t> file(Data, Size);
  const std::optional<ImageSize> declared = PeekImageSize(file);
  ReadWithin(file, declared, kMaxFrameWidth, kMaxFrameHeight);
  if (declared && declared->Width > 0 && declared->Height > 0) {
    ReadWithin(file, declared, Clamp(declared->Width - 1), Clamp(declared->Height));
    ReadWithin(file, declared, Clamp(declared->Width), Clamp(declared->Height - 1));
  }
  return 0;
}
