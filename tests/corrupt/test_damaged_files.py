"""Damaged data files, each with the outcome expected of it, run through `shape-tool export --all`
and through the viewer window (offscreen, driven by viewer_driver: every frame shown forwards and
backwards, every box answered). Nothing may crash or trip a sanitizer; refused files end in their
message and exit status, damaged frames in their report, and every frame that paints shows the
pixels its stream gives."""

import os
import re
import struct
import subprocess
import tempfile
import unittest
from dataclasses import dataclass, field

from PIL import Image

from cli_support import (END, ON_WINDOWS, Record, color_table, encode_pixel_stream, frame,
                         literals, paint, palette_file, run, shape_file, test_palette, write)

DRIVER = os.environ.get("VIEWER_DRIVER")
PALETTE = palette_file(test_palette())
TABLE = color_table(PALETTE)
MISSING, DIRECTORY = "missing", "directory"
SANITIZER = re.compile(rb"Sanitizer|runtime error:")

# Reasons the tool gives for a frame it cannot paint.
TABLE_ENTRY_OUTSIDE = "offset table entry lies past the end of the file"
RECORD_OUTSIDE = "frame record lies past the end of the file"
CUT_SHORT = "command reads past the end of the compressed data"
BEFORE_OUTPUT = "back copy reaches before the output"
PAST_OUTPUT = "copy reaches past the end of the output"

# Two well-formed frames, with a zero run across a row end.
GOOD_ROWS = [[[1, 2, 3], [4, 0, 0]], [[0, 7], [7, 9]]]
GOOD = [frame(rows) for rows in GOOD_ROWS]


def stream_of(rows):
    return (len(rows[0]), len(rows), encode_pixel_stream(rows))


GOOD_STREAMS = [stream_of(rows) for rows in GOOD_ROWS]


def file_length(records):
    return len(shape_file(records))


# A frame of 8 x 4 written with every kind of command; the output is full before the end
# command, which is therefore never read.
MIXED_ROWS = [[1, 2, 3, 1, 2, 3, 1, 2], [0] * 8, [9] * 8, [1, 2, 3, 1, 2, 3, 4, 4]]
MIXED_DATA = bytes([
    0x83, 1, 2, 3,  # literal run: 1 2 3
    0xC2, 0, 0,  # short copy of 5 from position 0: 1 2 3 1 2
    0x82, 0, 8,  # literal run: the zero run 0 8 (row 1)
    0xFE, 8, 0, 9,  # fill: 9, eight times (row 2)
    0xFF, 6, 0, 0, 0,  # long copy of 6 from position 0: 1 2 3 1 2 3
    0x81, 4,  # literal run: 4
    0x00, 1,  # back copy of 3 at distance 1, clipped to the 1 byte of room left: 4
]) + END
MIXED_STREAM = encode_pixel_stream(MIXED_ROWS)
assert len(MIXED_STREAM) == 26


def mixed_frame(data=MIXED_DATA):
    return Record(8, 4, len(MIXED_STREAM), data)


# A 16 x 20 frame whose commands hold 0x80 as an operand byte everywhere it can stand: it is data
# there, not the end command. 277 pixels of index 128, then 43 of index 7.
OPERANDS_0X80 = bytes([
    0xFE, 0x80, 0x00, 0x80,  # fill: count 128, value 0x80
    0x81, 0x80,  # literal run of the byte 0x80
    0x70, 0x80,  # back copy of 10 at distance 128
    0xC7, 0x80, 0x00,  # short copy of 10 from position 128
    0xFF, 0x80, 0x00, 0x80, 0x00,  # long copy: count 128, position 128
    0xFE, 43, 0x00, 7,  # fill: the last 43 pixels, index 7
]) + END
OPERANDS_0X80_STREAM = bytes([128] * 277 + [7] * 43)


@dataclass
class Case:
    name: str
    shape: object  # the shape file's bytes, MISSING or DIRECTORY
    palette: object = PALETTE  # the palette file's bytes, MISSING or DIRECTORY
    # Refused at start-up: the window's box, and shape-tool's message (a pattern).
    refused: str = None
    tool_message: str = None
    # Frames that cannot be painted: frame number -> the reason shape-tool gives.
    damaged: dict = field(default_factory=dict)
    # Frames that paint: frame number -> (width, height, pixel stream) they must show.
    shows: dict = field(default_factory=dict)
    # Frames too large to compare pixel by pixel: frame number -> (width, height, stream).
    shows_sparse: dict = field(default_factory=dict)


def palette_refused(name, palette, reason):
    return Case(name, shape_file(GOOD), palette=palette, refused="SNOW.PAL load error!",
                tool_message=r'cannot read palette file "Snow\.Pal": ' + reason)


def shape_refused(name, shape, message):
    return Case(name, shape, refused="MOUSE.SHP load error!", tool_message=message)


def cut_case(position):
    records = [GOOD[0], mixed_frame(MIXED_DATA[:position])]
    ok = position >= len(MIXED_DATA) - 1  # only the end command is missing: never read
    return Case(f"mixed frame cut after {position} bytes of its data", shape_file(records),
                damaged={} if ok else {1: CUT_SHORT},
                shows={0: GOOD_STREAMS[0], **({1: stream_of(MIXED_ROWS)} if ok else {})})


def offset_case(name, entry, reason):
    return Case(name, shape_file(GOOD, offsets={1: entry}), damaged={1: reason},
                shows={0: GOOD_STREAMS[0]})


def data_case(name, width, height, stream_length, data, reason):
    return Case(name, shape_file([GOOD[0], Record(width, height, stream_length, data)]),
                damaged={1: reason}, shows={0: GOOD_STREAMS[0]})


LENGTH = file_length(GOOD)  # the table entry that puts a record at the very end of the file
NOT_A_SHAPE_FILE = r'"Mouse\.SHP" is not a shape file: it is shorter than 2 bytes'
NO_FRAMES = r'shape file "Mouse\.SHP" has no frames'

CASES = [
    Case("well-formed", shape_file(GOOD), shows=dict(enumerate(GOOD_STREAMS))),
    # Data files that cannot be loaded.
    palette_refused("palette missing", MISSING, "No such file or directory"),
    palette_refused("palette empty", b"", "empty file"),
    palette_refused("directory in place of the palette", DIRECTORY, "Is a directory"),
    palette_refused("palette of 767 bytes", PALETTE[:767], "palette file is shorter than 768"),
    shape_refused("shape file missing", MISSING,
                  r'cannot read shape file "Mouse\.SHP": No such file or directory'),
    shape_refused("shape file empty", b"", r'cannot read shape file "Mouse\.SHP": empty file'),
    shape_refused("directory in place of the shape file", DIRECTORY,
                  r'cannot read shape file "Mouse\.SHP": Is a directory'),
    shape_refused("shape file of 1 byte", b"\x01", NOT_A_SHAPE_FILE),
    shape_refused("shape file of 2 bytes, no frames", b"\x00\x00", NO_FRAMES),
    # A byte past the 768 of a palette is never read.
    Case("palette of 769 bytes", shape_file(GOOD), palette=PALETTE + b"\x3f",
         shows=dict(enumerate(GOOD_STREAMS))),
    # The offset table and the records.
    Case("shape file of 2 bytes, one frame and no table", b"\x01\x00",
         damaged={0: TABLE_ENTRY_OUTSIDE}),
    Case("shape file of 2 bytes, 65535 frames and no table", b"\xff\xff",
         damaged={i: TABLE_ENTRY_OUTSIDE for i in range(65535)}),
    # Entries 2 and 3 are read from the first record (bytes 0 0 0 3, then 0 2 0 0): both point
    # past the end.
    Case("FrameCount larger than the table", shape_file(GOOD, frame_count=4),
         damaged={2: RECORD_OUTSIDE, 3: RECORD_OUTSIDE}, shows=dict(enumerate(GOOD_STREAMS))),
    offset_case("record starts at the end of the file", LENGTH - 2, RECORD_OUTSIDE),
    offset_case("record starts far past the end", 0x10000, RECORD_OUTSIDE),
    offset_case("record starts at the last byte", LENGTH - 3, RECORD_OUTSIDE),
    offset_case("offset 0xFFFFFFFE", 0xFFFFFFFE, RECORD_OUTSIDE),
    offset_case("offset 0xFFFFFFFF", 0xFFFFFFFF, RECORD_OUTSIDE),
    Case("record header cut short", shape_file(GOOD)[:-len(GOOD[1].to_bytes()) + 6],
         damaged={1: RECORD_OUTSIDE}, shows={0: GOOD_STREAMS[0]}),
    Case("duplicate offsets", shape_file(GOOD, offsets={1: 8}),
         shows={0: GOOD_STREAMS[0], 1: GOOD_STREAMS[0]}),
    # The compressed data.
    *[cut_case(position) for position in range(len(MIXED_DATA) + 1)],
    data_case("back copy reaching before the output", 3, 2, 6,
              bytes([0x82, 1, 2, 0x10, 5]) + END, BEFORE_OUTPUT),
    data_case("short copy past the limit", 3, 2, 6, bytes([0x83, 1, 2, 3, 0xC0, 5, 0]) + END,
              PAST_OUTPUT),
    data_case("long copy past the limit", 3, 2, 6,
              bytes([0x83, 1, 2, 3, 0xFF, 3, 0, 4, 0]) + END, PAST_OUTPUT),
    Case("StreamLength 0 with a size, then an end command",
         shape_file([GOOD[0], Record(3, 2, 0, END)]),
         shows={0: GOOD_STREAMS[0], 1: (3, 2, b"")}),
    Case("StreamLength 0 with a size, and no data at all",
         shape_file([GOOD[0], Record(3, 2, 0, b"")]),
         shows={0: GOOD_STREAMS[0], 1: (3, 2, b"")}),
    Case("Width 65535 x Height 255 with a tiny stream",
         shape_file([Record(65535, 255, 3, literals(bytes([5, 0, 200])) + END)]),
         shows_sparse={0: (65535, 255, bytes([5, 0, 200]))}),
    Case("0x80 inside operands", shape_file([Record(16, 20, 320, OPERANDS_0X80)]),
         shows={0: (16, 20, OPERANDS_0X80_STREAM)}),
]


def frame_count(case):
    if not isinstance(case.shape, bytes) or len(case.shape) < 2:
        return 0
    return struct.unpack_from("<H", case.shape)[0]


def make_files(case, directory):
    for name, content in (("Snow.Pal", case.palette), ("Mouse.SHP", case.shape)):
        path = os.path.join(directory, name)
        if content == DIRECTORY:
            os.mkdir(path)
        elif content != MISSING:
            write(path, content)


def sanitizer_environment(leaks):
    """On a sanitized build, any fault found must fail the run. The window's leaks are the leak
    test's business (Qt keeps caches to the end); the tool's are checked here too."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = f"detect_leaks={int(leaks)}:abort_on_error=0:exitcode=99"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    return env


class DamagedFiles(unittest.TestCase):

    def assertClean(self, result):
        self.assertGreaterEqual(result.returncode, 0, "killed by a signal")
        self.assertIsNone(SANITIZER.search(result.stderr), result.stderr.decode(errors="replace"))

    def assertFileShows(self, path, width, height, stream):
        with Image.open(path) as image:
            self.assertEqual((image.format, image.size), ("BMP", (width, height)))
            self.assertEqual(list(image.convert("RGB").getdata()),
                             paint(width, height, stream, TABLE))

    def assertFileShowsSparse(self, path, width, height, stream):
        """Large frames: the colours and how often each is used."""
        expected = {}
        for pixel in paint(width, 1, stream, TABLE):  # the stream ends in the first row
            expected[pixel] = expected.get(pixel, 0) + 1
        expected[TABLE[0]] = expected.get(TABLE[0], 0) + width * (height - 1)
        with Image.open(path) as image:
            self.assertEqual((image.format, image.size), ("BMP", (width, height)))
            colors = image.convert("RGB").getcolors(maxcolors=16)
        self.assertEqual({color: count for count, color in colors}, expected)

    def test_shape_tool_export_all(self):
        for case in CASES:
            with self.subTest(case.name), tempfile.TemporaryDirectory() as directory:
                if ON_WINDOWS and frame_count(case) > 10000:
                    # Wine looks each new name up in the whole folder, ignoring letter case: the
                    # 65535 files take tens of minutes there, and would on no real Windows.
                    self.skipTest("tens of thousands of files in one folder, too slow in Wine")
                make_files(case, directory)
                env = sanitizer_environment(leaks=True)
                result = subprocess.run([os.environ["SHAPE_TOOL"], "export", "--all", "-o",
                                         "out.bmp"], cwd=directory, capture_output=True,
                                        timeout=300, env=env)
                self.assertClean(result)
                lines = result.stderr.decode().splitlines()
                if case.refused:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertRegex(lines[0], "^shape-tool: " + case.tool_message)
                    self.assertEqual(sorted(os.listdir(directory)),
                                     sorted(n for n in ("Mouse.SHP", "Snow.Pal")
                                            if os.path.exists(os.path.join(directory, n))))
                    continue
                self.assertEqual(result.returncode, 1 if case.damaged else 0, lines)
                self.assertEqual(len(lines), len(case.damaged), lines[:5])
                for line, (i, reason) in zip(lines, sorted(case.damaged.items())):
                    self.assertRegex(line, rf"^shape-tool: frame {i}: damaged frame data "
                                     rf"\({re.escape(reason)}.*\)$")
                for i in range(frame_count(case)):
                    path = os.path.join(directory, f"out{i}.bmp")
                    if i in case.damaged:
                        # Each fails before the bitmap is sized: an empty file.
                        self.assertEqual(os.path.getsize(path), 0, path)
                    elif i in case.shows:
                        self.assertFileShows(path, *case.shows[i])
                    elif i in case.shows_sparse:
                        self.assertFileShowsSparse(path, *case.shows_sparse[i])

    @unittest.skipUnless(DRIVER, "built without the viewer")
    def test_window(self):
        for case in CASES:
            count = frame_count(case)
            # Thousands of frames: only the start, which paints frame 0.
            steps = count <= 64
            with self.subTest(case.name), tempfile.TemporaryDirectory() as directory:
                make_files(case, directory)
                result = subprocess.run([DRIVER, *(["--steps"] if steps else []), "--timeout",
                                         "240"], cwd=directory,
                                        capture_output=True, timeout=300,
                                        env=sanitizer_environment(leaks=False))
                self.assertClean(result)
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                seen = result.stdout.decode().splitlines()
                if case.refused:
                    self.assertEqual(seen, [f"box=Error|{case.refused}|stop|&Yes"])
                    continue
                self.assertEqual(seen[-1], "loop=ended")
                # Boxes come before the "shown" line of the frame whose painting raised them.
                shown = [0]
                if steps:
                    shown += [(i + 1) % count for i in range(count)]
                    shown += [(count - 1 - i) % count for i in range(count)]
                expected = []
                for step, index in enumerate(shown):
                    if index in case.damaged:
                        expected.append("box=Error|Exception! Error!|stop|OK")
                    if step == 0:
                        expected.append(f"window=created, {count} frames")
                    expected.append(f"shown=Frame: {index}")
                expected.append("loop=ended")
                self.assertEqual(seen, expected)


if __name__ == "__main__":
    unittest.main()
