// shape-tool info: the frame count and each frame's record fields, as a table or as JSON.

#include <cinttypes>
#include <cstdio>
#include <string>

#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

constexpr OptionSpec kInfoOptions[] = {{"--json", false}};

// `Text` as a JSON string literal: quote, backslash and control characters escaped.
std::string JsonString(std::string_view Text) {
  std::string out = "\"";
  for (const char c : Text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void PrintJson(const FileImage& ShapeFile) {
  const int count = GetFrameCount(&ShapeFile);
  std::printf("{\"frames\": %d, \"frame\": [", count);
  for (int i = 0; i < count; ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    std::printf("%s\n  {\"index\": %d, ", i == 0 ? "" : ",", i);
    if (record.Ok()) {
      std::printf("\"offset\": %" PRIu64 ", \"width\": %u, \"height\": %u, \"stream_length\": %u}",
                  record.Offset, unsigned{record.Width}, unsigned{record.Height},
                  unsigned{record.StreamLength});
    } else {
      std::printf("\"error\": %s}", JsonString(DescribeFrameLookupStatus(record.Status)).c_str());
    }
  }
  std::printf("%s]}\n", count == 0 ? "" : "\n");
}

void PrintTable(const FileImage& ShapeFile, const std::string& FileName) {
  const int count = GetFrameCount(&ShapeFile);
  std::printf("%s: %d frame%s\n", FileName.c_str(), count, count == 1 ? "" : "s");
  if (count == 0) return;
  std::printf("%5s  %10s  %5s  %6s  %13s\n", "index", "offset", "width", "height", "stream_length");
  for (int i = 0; i < count; ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    if (record.Ok()) {
      std::printf("%5d  %10" PRIu64 "  %5u  %6u  %13u\n", i, record.Offset, unsigned{record.Width},
                  unsigned{record.Height}, unsigned{record.StreamLength});
    } else {
      std::printf("%5d  damaged: %s\n", i, DescribeFrameLookupStatus(record.Status));
    }
  }
}

}  // namespace

// A damaged frame is part of what info reports, so the exit status stays 0 once the file
// loads; only a file that cannot be read, has no frame count or is too short for its offset
// table fails.
int RunInfo(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kInfoOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  const std::string fileName = SingleFileArgument(args, kDefaultShapeFile);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(fileName);
  RequireOffsetTable(*shapeFile, fileName);
  if (args.Has("--json")) {
    PrintJson(*shapeFile);
  } else {
    PrintTable(*shapeFile, fileName);
  }
  return kExitSuccess;
}
