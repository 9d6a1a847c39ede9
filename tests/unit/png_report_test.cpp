// What libpng says during a read or a write reaches the caller's message, never standard error:
// its error, and the warnings it gave on the bytes at hand, which name the reason.
#include "imagefile/png_report.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs `Body` where libpng's errors jump back to; false when one did. Nothing here or in `Body`
// has a destructor to skip.
template <class Body>
bool CatchingPngErrors(png_structp Png, const Body& Run) {
  if (setjmp(png_jmpbuf(Png))) return false;
  Run();
  return true;
}

// The message ThrowFailure gives after `Run` failed on a write struct of a fresh report and its
// info struct; what went to standard error meanwhile in `Printed`.
template <class Body>
std::string FailureMessage(const Body& Run, std::string* Printed) {
  PngReport report;
  png_structp png = report.CreateWriteStruct();
  png_infop info = png_create_info_struct(png);
  EXPECT_NE(info, nullptr);
  testing::internal::CaptureStderr();
  const bool ok = CatchingPngErrors(png, [&] { Run(png, info, report); });
  *Printed = testing::internal::GetCapturedStderr();
  png_destroy_write_struct(&png, &info);
  EXPECT_FALSE(ok);
  try {
    report.ThrowFailure<std::runtime_error>("cannot encode the PNG: ");
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(PngReport, TheErrorAndTheWarningsOnTheBytesAtHand) {
  struct Case {
    const char* Name;
    std::vector<const char*> Before;  // warnings before libpng last took or gave bytes
    std::vector<const char*> After;   // and since
    const char* Error;
    std::string Reason;
  };
  const Case cases[] = {
      {"error alone", {}, {}, "IDAT: CRC error", "IDAT: CRC error"},
      {"earlier warnings left out",
       {"iCCP: known incorrect sRGB profile"},
       {},
       "IDAT: CRC error",
       "IDAT: CRC error"},
      {"the warning that names the reason",
       {},
       {"Image width is zero in IHDR"},
       "Invalid IHDR data",
       "Invalid IHDR data (Image width is zero in IHDR)"},
      {"two warnings", {"gone"}, {"one", "two"}, "failed", "failed (one; two)"},
      {"a warning that repeats the error", {}, {"failed"}, "failed", "failed"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    std::string printed;
    const std::string message = FailureMessage(
        [&](png_structp Png, png_infop, PngReport& Report) {
          for (const char* warning : test.Before)
            png_warning(Png, warning);
          Report.NoteProgress();
          for (const char* warning : test.After)
            png_warning(Png, warning);
          png_error(Png, test.Error);
        },
        &printed);
    EXPECT_EQ(message, "cannot encode the PNG: " + test.Reason);
    EXPECT_EQ(printed, "");
  }
}

TEST(PngReport, LibpngsOwnRefusalOfAHeader) {
  std::string printed;
  const std::string message = FailureMessage(
      [](png_structp Png, png_infop Info, PngReport&) {
        png_set_IHDR(Png, Info, 4, 4, 3, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      },
      &printed);
  EXPECT_EQ(message.rfind("cannot encode the PNG: Invalid IHDR data (Invalid bit depth in IHDR", 0),
            0u)
      << message;
  EXPECT_EQ(printed, "");
}

// AddressSanitizer, as GCC (__SANITIZE_ADDRESS__) and clang (__has_feature) say it is on.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QCP_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QCP_ADDRESS_SANITIZER 1
#endif

TEST(PngReport, MemoryThatRunsOutIsBadAllocWhateverLibpngSays) {
#if defined(QCP_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer stops an allocation this large rather than failing it";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang's way of saying it (the fuzz preset)
  GTEST_SKIP() << "AddressSanitizer stops an allocation this large rather than failing it";
#endif
#endif
  PngReport report;
  png_structp png = report.CreateWriteStruct();
  ASSERT_NE(png, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CatchingPngErrors(png, [&] { png_malloc(png, png_alloc_size_t{1} << 62); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  png_destroy_write_struct(&png, nullptr);
  EXPECT_THROW(report.ThrowFailure<std::runtime_error>("cannot encode the PNG: "), std::bad_alloc);
}

}  // namespace
