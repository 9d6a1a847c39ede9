"""Helpers for the shape-tool tests: running the tool, and small shape and palette files built
from readable parts (rows of palette indices)."""

import os
import struct
import subprocess
import tempfile
import unittest

from PIL import Image

# SHAPE_TOOL: a program, or in the Windows build a script that runs shape-tool.exe under Wine.
TOOL = os.environ["SHAPE_TOOL"]
SAMPLE_DIR = os.environ.get("QCP_SAMPLE_DIR", "")

# The system the tool is built for: "Windows" in the Windows build, run under Wine.
ON_WINDOWS = os.environ.get("QCP_TARGET_SYSTEM") == "Windows"
# The separator of the names the tool builds and prints.
SEP = "\\" if ON_WINDOWS else "/"


def linux_only(reason):
    """Skips a test (or a class of them) in the Windows build; `reason` names what Windows has
    not."""
    return unittest.skipIf(ON_WINDOWS, "Linux only: " + reason)


def shown_path(path):
    """`path` as the tool names it in full: absolute; in the Windows build on Wine's drive Z:
    (the root of the Linux file system), with backslashes."""
    full = os.path.abspath(path)
    return "Z:" + full.replace("/", "\\") if ON_WINDOWS else full


def shown_name(relative):
    """A relative name that the tool built itself, with its separators."""
    return relative.replace("/", SEP)


def run(*args, cwd=None):
    """Runs shape-tool; returns the completed process with bytes stdout and stderr."""
    return subprocess.run([TOOL, *map(str, args)], cwd=cwd, capture_output=True, timeout=120)


def encode_pixel_stream(rows):
    """Rows of palette indices -> pixel stream: indices 1-255 as themselves, index 0 as zero
    runs (0, count 1-255) that go on across rows."""
    stream, run_length = bytearray(), 0
    for index in [i for row in rows for i in row] + [None]:
        if index == 0 and run_length < 255:
            run_length += 1
            continue
        if run_length:
            stream += bytes([0, run_length])
            run_length = 0
        if index == 0:
            run_length = 1
        elif index is not None:
            stream.append(index)
    return bytes(stream)


END = b"\x80"


def literals(data):
    """Commands that write `data` as literal runs (0x80 | count, up to 63 bytes each)."""
    out = bytearray()
    for at in range(0, len(data), 63):
        chunk = data[at:at + 63]
        out += bytes([0x80 | len(chunk)]) + chunk
    return bytes(out)


class Record:
    """One frame record: Width, Height, StreamLength and the compressed data."""

    def __init__(self, width, height, stream_length, data):
        self.width, self.height, self.stream_length, self.data = width, height, stream_length, data

    def to_bytes(self):
        return (bytes(3) + struct.pack("<HB", self.width, self.height) + bytes(2) +
                struct.pack("<H", self.stream_length) + self.data)


def frame(rows):
    """A well-formed record for rows of palette indices, compressed as literal runs."""
    stream = encode_pixel_stream(rows)
    return Record(len(rows[0]) if rows else 0, len(rows), len(stream), literals(stream) + END)


def shape_file(records, offsets=None, frame_count=None):
    """A shape file: frame count, offset table (counted from file offset 2), then the records in
    order. `offsets` replaces table entries by index ({1: 0xFFFFFFFF}); `frame_count` replaces
    the count."""
    table_end = 2 + 4 * len(records)
    entries, body = [], bytearray()
    for record in records:
        entries.append(table_end + len(body) - 2)
        body += record.to_bytes()
    for index, value in (offsets or {}).items():
        entries[index] = value
    count = len(records) if frame_count is None else frame_count
    return struct.pack("<H", count) + b"".join(struct.pack("<I", e) for e in entries) + body


def test_palette():
    """256 different 6-bit colours (red i % 64, green 16 * (i // 64) plus a few), entry 0 a dark
    blue so that the background is not black."""
    colors = [(i % 64, 16 * (i // 64) + (5 * i) % 16, (37 * i) % 64) for i in range(256)]
    colors[0] = (2, 4, 40)
    assert len(set(colors)) == 256
    return colors


def palette_file(colors):
    return bytes(component for color in colors for component in color)


def color_table(palette_bytes):
    """The 256 (red, green, blue) colours a palette file paints with: 6-bit components times 4,
    cut to 8 bits."""
    return [tuple((palette_bytes[3 * i + k] * 4) & 0xFF for k in range(3)) for i in range(256)]


def paint(width, height, stream, table):
    """Row-major RGB pixels of a frame painted from its pixel stream; bytes past the end of the
    stream read as 0."""
    def byte(at):
        return stream[at] if at < len(stream) else 0

    pixels, at, run_left = [], 0, 0
    for _ in range(width * height):
        if run_left > 0:
            pixels.append(table[0])
            run_left -= 1
            continue
        b = byte(at)
        at += 1
        if b:
            pixels.append(table[b])
        else:
            pixels.append(table[0])
            run_left = byte(at) - 1
            at += 1
    return pixels


def paint_rows(rows, table):
    return [table[i] for row in rows for i in row]


def read_image(path, expected_format):
    """(width, height, RGB pixels) of an image file read by PIL, checking its format."""
    with Image.open(path) as image:
        assert image.format == expected_format, (path, image.format)
        return image.width, image.height, list(image.convert("RGB").getdata())


class FolderTest(unittest.TestCase):
    """A test case with a temporary folder of its own, `self.dir`, holding `palette` (the bytes
    of a palette file) as Snow.Pal."""

    palette = None

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        write(self.file("Snow.Pal"), self.palette)

    def file(self, name):
        return os.path.join(self.dir, name)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
