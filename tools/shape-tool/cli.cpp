/*
 * Turns a command's raw arguments into positionals and an option map, checks the numbers among
 * them, and writes results so that a failed write becomes an error. A command hands its option
 * table to ParseArgs, then reads the result through Value, SingleFileArgument, the integer parsers
 * and JobsOption. Wrong arguments leave as UsageError and failed output as DataError; nothing here
 * ends the program. The state shared between calls is that of stdout, its buffer and its lasting
 * error flag, so a flush must follow the last write for a failure to be noticed.
 */
#include "tools/shape-tool/cli.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "parallel/parallel.h"

namespace {

// Plain text, not built from the constants: a change to kMaxJobs, kDefaultShapeFile or
// kDefaultPaletteFile has to be repeated here. It must stay an array, because PrintUsage takes its
// length with sizeof.
const char kUsage[] =
    "Usage: shape-tool COMMAND [ARGUMENTS]\n"
    "Reads a cursor shape file (SHAPE, default \"Mouse.SHP\") and its palette (PAL, default\n"
    "\"Snow.Pal\" in the folder of SHAPE); a name not found exactly is looked up ignoring\n"
    "letter case.\n"
    "\n"
    "Commands:\n"
    "  info [SHAPE] [--json]\n"
    "      The frame count, then each frame's index, record offset, width, height and\n"
    "      stream length; frames whose record lies outside the file are marked damaged.\n"
    "      A file too short for the offset table of its frame count is refused.\n"
    "  decode [SHAPE] --frame N [-o FILE]\n"
    "      The pixel stream of frame N (0 ... count - 1) as raw bytes, to FILE or\n"
    "      standard output (no -o, or -o -).\n"
    "  export [SHAPE] [--palette PAL] (--frame N | --all | --sheet COLS) -o OUT\n"
    "      [--format bmp|png] [-j N]\n"
    "      Paints frame N into OUT, or every frame into numbered files (the frame number\n"
    "      goes in front of the last four characters of OUT: out.bmp -> out0.bmp, out1.bmp),\n"
    "      or every frame into one sheet of COLS columns of cells as large as the largest\n"
    "      frame, each frame centred in its cell, the rest in palette entry 0.\n"
    "      N is any 32-bit number: past the last frame selects frame 0, below 0 the last.\n"
    "      PNG when OUT ends in .png (any letter case), BMP (24 bits a pixel) otherwise;\n"
    "      --format chooses either for any name. OUT \"-\" writes the one picture of\n"
    "      --frame or --sheet to standard output.\n"
    "  gif [SHAPE] [--palette PAL] -o OUT.gif [--delay-ms 100] [--scale K] [--loop N]\n"
    "      [-j JOBS]\n"
    "      The whole animation as an animated GIF with the palette's exact colours, frames\n"
    "      centred on a canvas of the largest width and height, enlarged K times (1-16).\n"
    "      Delays of 20 ms or more go to the nearest 10 ms; N is the loop count as GIF\n"
    "      stores it (0 forever). OUT \"-\" writes the GIF to standard output. -j JOBS\n"
    "      (or --jobs JOBS) codes large frames on JOBS threads (default: the cores it may\n"
    "      run on).\n"
    "  pack IMAGE... -o OUT.SHP (--palette PAL | --write-palette PAL) [-j N]\n"
    "  pack --sheet COLSxROWS [--cells N] IMAGE -o OUT.SHP (--palette PAL |\n"
    "      --write-palette PAL) [-j N]\n"
    "      PNG or BMP pictures into a shape file, one frame each, and animated GIFs, one\n"
    "      frame for each of theirs (shown 100 ms each), in the order given; or the cells\n"
    "      of one sheet, left to right, then top to bottom (the first N). Each pixel takes\n"
    "      the nearest colour of PAL, or of a palette built from the pictures and written\n"
    "      to PAL. Transparent pixels are index 0; when any frame has one, opaque pixels\n"
    "      take indices 1-255 only, otherwise index 0 is a colour too (in a built palette\n"
    "      the first frame's top-left colour).\n"
    "  cursor [SHAPE] [--palette PAL] -o OUT [--hotspot X,Y] [--format xcursor|ani|cur]\n"
    "      [--frame N] [--delay-ms MS] [--theme NAME [--inherits THEME] [--scales 1,2]]\n"
    "      The animation as a desktop pointer, every frame centred on a canvas of the\n"
    "      largest width and height, palette index 0 transparent, MS a frame (1-60000,\n"
    "      default 100; an .ani keeps whole 1/60 s): an .ani (Windows) when OUT ends in\n"
    "      .ani, a .cur of frame N (default 0, the viewer's rule) when it ends in .cur\n"
    "      (any letter case), an X cursor file otherwise; --format chooses for any name.\n"
    "      X,Y is the hotspot in canvas pixels (default 0,0, the top left). --theme NAME\n"
    "      -o DIR writes the X cursor theme DIR/NAME of this one pointer (as theme does:\n"
    "      cursors/default and its other names), filled by THEME, at each scale given.\n"
    "  theme THEME.toml -o DIR [--only x|windows]\n"
    "      A whole cursor theme from the shape files a theme file names: the X cursor\n"
    "      theme DIR/NAME (for ~/.icons) and the Windows scheme DIR/NAME-windows (its\n"
    "      install.inf installs it), every scale in every file. Each folder is made in\n"
    "      full beside the old one, then takes its place in one step; a folder of that\n"
    "      name that shape-tool did not make is refused and kept.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  -j, --jobs N   threads for export --all, gif and pack (1-1024; default: the cores\n"
    "                 this process may use); the output is the same for every N\n"
    "\n"
    "Exit status: 0 success, 1 unreadable or damaged data or a file that cannot be written,\n"
    "2 wrong usage.\n";

}  // namespace

// The length is sizeof less one, which leaves out the terminating zero.
void PrintUsage() {
  // Longer than the stream's buffer: a write that fails on the way is reported with its reason.
  WriteToStandardOutput({reinterpret_cast<const std::uint8_t*>(kUsage), sizeof kUsage - 1});
}

void WriteToStandardOutput(std::span<const std::uint8_t> Bytes) {
  // An empty span skips fwrite, as its data() may be null, but still goes on to the flush and so
  // reports earlier failures.
  if (!Bytes.empty() && std::fwrite(Bytes.data(), 1, Bytes.size(), stdout) != Bytes.size()) {
    throw DataError(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
  // Small writes may only have reached the buffer. Flushing now brings a full disk or closed pipe
  // to light while the exit status can still change.
  FlushStandardOutput();
}

void FlushStandardOutput() {
  // A write that failed earlier leaves the error flag set; its data may be gone from the buffer,
  // so the flush alone can succeed.
  errno = 0;
  // errno is cleared just before, so a value found after a failed flush comes from the flush and
  // not from some older call.
  const bool flushed = std::fflush(stdout) == 0;
  // Both conditions are needed: the flush reports on what is still in the buffer, ferror on writes
  // that failed before.
  if (flushed && !std::ferror(stdout)) return;
  // When the flush succeeds but the flag is set, the reason of the earlier failure is no longer
  // known, so EIO stands in. If the flush fails with ENOSPC, that reason is shown.
  const int error = !flushed && errno ? errno : EIO;
  throw DataError(std::string("cannot write to standard output: ") + std::strerror(error));
}

// Null means the option was not given, while a flag that was given yields an empty string. The
// pointer leads into the map, so it must not outlive this ParsedArgs.
const std::string* ParsedArgs::Value(std::string_view Name) const {
  // The map's std::less<> lets find take the string_view directly, without building a std::string
  // for each lookup.
  const auto it = Options.find(Name);
  return it == Options.end() ? nullptr : &it->second;
}

namespace {

// Matches the whole name with its dashes, so abbreviations are not accepted, and -j and --jobs
// need an entry each. The result points into the caller's table.
const OptionSpec* FindOption(std::span<const OptionSpec> Options, std::string_view Name) {
  for (const OptionSpec& option : Options) {
    if (option.Name == Name) return &option;
  }
  return nullptr;
}

}  // namespace

// One pass from left to right that throws at the first mistake. Options and positionals may be
// mixed; values stay text, and the caller checks them later.
ParsedArgs ParseArgs(std::span<const char* const> Args, std::span<const OptionSpec> Options) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string_view arg = Args[i];
    // A lone "-" is too short for an option and becomes a positional. So does everything after
    // "--", even a name that starts with a dash.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.Positionals.emplace_back(arg);
      continue;
    }
    // Only the first "--" is dropped; a second one is a positional, as the options have already
    // ended.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Handled before the table lookup, so no command has to list these two. Parsing goes on, and a
    // mistake later in the line still throws even though help was asked for.
    if (arg == "-h" || arg == "--help") {
      parsed.Help = true;
      continue;
    }
    // "--name=value" carries its value; otherwise the value is the next argument.
    std::string_view name = arg;
    // Only long options are split, at the first '=': "--palette=a=b" has the value "a=b", while
    // "-o=x" is looked up whole and is unknown.
    const std::string_view::size_type equals = arg.starts_with("--") ? arg.find('=') : arg.npos;
    if (equals != arg.npos) name = arg.substr(0, equals);

    const OptionSpec* option = FindOption(Options, name);
    if (!option) throw UsageError("unknown option '" + std::string(name) + "'");
    // Repeats are found by spelling, so "-j 2 --jobs 3" passes here and is left for JobsOption to
    // refuse.
    if (parsed.Has(name)) throw UsageError("option " + std::string(name) + " given twice");

    std::string value;
    if (option->TakesValue) {
      if (equals != arg.npos) {
        // "--frame=" counts as given with an empty value; it is ParseInt32 that refuses it when a
        // number is wanted.
        value = arg.substr(equals + 1);
      } else if (i + 1 < Args.size()) {
        // Takes the next argument whatever it looks like, which is what makes "--frame -1" and "-o
        // -" work. It also means that "-o --all" names a file "--all". Advancing i keeps the value
        // from being read again as an argument.
        value = Args[++i];
      } else {
        throw UsageError("option " + std::string(name) + " needs a value");
      }
    } else if (equals != arg.npos) {
      throw UsageError("option " + std::string(name) + " takes no value");
    }
    // The check for repeats above ensures that emplace really inserts; it would silently keep the
    // old value otherwise.
    parsed.Options.emplace(name, std::move(value));
  }
  return parsed;
}

// The message names the second argument, the first one too many. Default must not be null, as it
// is turned into a std::string when no argument was given.
std::string SingleFileArgument(const ParsedArgs& Args, const char* Default) {
  if (Args.Positionals.size() > 1) {
    throw UsageError("unexpected argument '" + Args.Positionals[1] + "'");
  }
  return Args.Positionals.empty() ? Default : Args.Positionals.front();
}

std::int32_t ParseInt32(std::string_view Text, std::string_view Option) {
  std::string_view digits = Text;
  if (digits.starts_with('+')) digits.remove_prefix(1);  // from_chars takes '-' but not '+'
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, error] = std::from_chars(digits.data(), end, value);
  // from_chars itself refuses empty text, leading spaces and numbers out of range, such as
  // 2147483648. Stopping before the end catches "3x". The last test catches "+-5": with the '+'
  // removed, "-5" would otherwise be read as a number.
  if (error != std::errc() || ptr != end || (Text.starts_with('+') && digits.starts_with('-'))) {
    throw UsageError("option " + std::string(Option) + ": '" + std::string(Text) +
                     "' is not a whole number from -2147483648 to 2147483647");
  }
  return value;
}

std::int32_t ParseIntInRange(std::string_view Text, std::string_view Option, std::int32_t Min,
                             std::int32_t Max) {
  const std::int32_t value = ParseInt32(Text, Option);
  // Both ends are allowed. The message shows the number as read, not as typed: "+0" for -j gives
  // "option -j: 0 is not in 1 ... 1024".
  if (value < Min || value > Max) {
    throw UsageError("option " + std::string(Option) + ": " + std::to_string(value) +
                     " is not in " + std::to_string(Min) + " ... " + std::to_string(Max));
  }
  return value;
}

int JobsOption(const ParsedArgs& Args) {
  const std::string* shortForm = Args.Value(kJobsOption.Name);
  const std::string* longForm = Args.Value(kJobsLongOption.Name);
  if (shortForm && longForm) throw UsageError("give either -j N or --jobs N, not both");
  // The core count is returned as it is; the range check applies only to a number the user gave.
  if (!shortForm && !longForm) return UsableCores();
  // Passes on the spelling that was used, so an error names the option the user typed.
  return ParseIntInRange(shortForm ? *shortForm : *longForm,
                         shortForm ? kJobsOption.Name : kJobsLongOption.Name, 1, kMaxJobs);
}

void PrintError(std::string_view Message) {
  // A string_view need not end in a zero byte, so the length is passed as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "shape-tool: %.*s\n", static_cast<int>(Message.size()), Message.data());
}

// Only builds the text and neither prints nor throws, which leaves it to the caller whether a
// damaged frame ends the command.
std::string DamagedFrameMessage(int FrameIndex, std::string_view Reason) {
  return "frame " + std::to_string(FrameIndex) + ": damaged frame data (" + std::string(Reason) +
         ")";
}
