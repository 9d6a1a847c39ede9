// Command-line handling shared by the commands of shape-tool: options, numbers, messages and
// exit statuses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitDataError = 1;   // a file that cannot be read, written or used
inline constexpr int kExitUsageError = 2;  // wrong arguments

inline constexpr const char* kDefaultShapeFile = "Mouse.SHP";
inline constexpr const char* kDefaultPaletteFile = "Snow.Pal";

// Wrong arguments: main prints the message and a hint to --help on standard error, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be read or used: main prints the message, exit status 1.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One option a command accepts: "--frame" or "-o"; with a value ("--frame 3", "--frame=3",
// "-o out.bmp") or a flag ("--all").
struct OptionSpec {
  std::string_view Name;
  bool TakesValue = false;
};

struct ParsedArgs {
  std::vector<std::string> Positionals;
  std::map<std::string, std::string, std::less<>> Options;  // name -> value ("" for a flag)
  bool Help = false;                                        // -h or --help was given

  bool Has(std::string_view Name) const { return Options.find(Name) != Options.end(); }
  const std::string* Value(std::string_view Name) const;
};

// Parses the arguments after the command name. Throws UsageError for an unknown option, a
// missing value, or an option given twice. "--" ends the options.
ParsedArgs ParseArgs(std::span<const char* const> Args, std::span<const OptionSpec> Options);

// The one positional argument, or `Default` when there is none; more than one is a UsageError.
std::string SingleFileArgument(const ParsedArgs& Args, const char* Default);

// A decimal signed 32-bit number ("-3", "+12", "2147483647"); anything else is a UsageError
// naming `Option`.
std::int32_t ParseInt32(std::string_view Text, std::string_view Option);

// ParseInt32, and the number must lie in Min ... Max.
std::int32_t ParseIntInRange(std::string_view Text, std::string_view Option, std::int32_t Min,
                             std::int32_t Max);

// The most threads "-j N" or "--jobs N" may ask for.
inline constexpr int kMaxJobs = 1024;

// The options that set the number of threads, "-j N" and "--jobs N", for a command's table.
// What the items in flight of pack and export --all may hold at most, in bytes (an item
// larger than this still runs, on its own).
inline constexpr std::uint64_t kInFlightBudget = 64ull << 20;

inline constexpr OptionSpec kJobsOption{"-j", true};
inline constexpr OptionSpec kJobsLongOption{"--jobs", true};

// The number of threads from -j N or --jobs N (1 ... kMaxJobs; both at once is a UsageError),
// or when neither is given the number of cores this process may run on.
int JobsOption(const ParsedArgs& Args);

// "shape-tool: MESSAGE" on standard error.
void PrintError(std::string_view Message);

// "frame 3: damaged frame data (back copy reaches before the output at source offset 17)"
std::string DamagedFrameMessage(int FrameIndex, std::string_view Reason);

// Prints the usage on standard output (for -h, --help).
void PrintUsage();

// Writes `Bytes` to standard output and flushes it; throws DataError ("cannot write to standard
// output: REASON") when a write or the flush fails.
void WriteToStandardOutput(std::span<const std::uint8_t> Bytes);

// Flushes standard output; throws DataError as WriteToStandardOutput does when the flush or any
// earlier write to it failed.
void FlushStandardOutput();
