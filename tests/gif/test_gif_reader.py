#!/usr/bin/env python3
"""The GIF reader against two other readings of the same files.

Each case is a GIF built here: pictures drawn with PIL and put together by gifsicle (disposal,
position, interlace, transparency, local tables), or written byte by byte where no tool writes
what the case needs (no colour table, minimum code size 1, a full dictionary, rectangles past
the canvas). Our frames (gif_frames_dump ours) must equal giflib's raw frames composited by the
browser rules (gif_frames_dump giflib), and PIL's composited frames where PIL follows those
rules too: PIL grows the canvas for a frame past its edge, paints a first frame's surroundings
with colour 0, fills a disposed rectangle with the background colour when there is no
transparent index, keeps the last disposal a frame names for frames that name none, and reads
a frame without a colour table as grey levels, and it reads minimum code size 1 otherwise than
giflib (whose reading matches the writers': the second code after a clear code is already one
bit wider).
"""

import io
import os
import subprocess
import tempfile
import unittest

from PIL import Image, ImageSequence

DUMP = os.environ["GIF_FRAMES_DUMP"]
GIFSICLE = os.environ["GIFSICLE"]

# Eight colours for the PIL pictures; entry 0 is never drawn, so a canvas painted with it shows.
PALETTE = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
           (255, 0, 255), (128, 128, 128)]
OTHER_PALETTE = [(10, 20, 30), (200, 100, 50), (50, 200, 100), (100, 50, 200)]


# --- GIFs byte by byte ---------------------------------------------------------------------

def le16(value):
    return bytes([value & 255, value >> 8])


def table_flags(colors):
    """The size field of a colour table of len(colors) entries (a power of two, 2 to 256)."""
    bits = max(len(colors).bit_length() - 2, 0)
    assert 2 << bits == len(colors), len(colors)
    return bits


def lzw(indices, min_size, clear_every=4000):
    """LZW data of `indices` as literal codes only, the code width tracking the dictionary the
    reader builds; a clear code whenever the dictionary reaches `clear_every` entries (None:
    never, so a reader meets a full dictionary)."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, count = bytearray(), 0, 0

    def put(code, width):
        nonlocal acc, count
        acc |= code << count
        count += width
        while count >= 8:
            out.append(acc & 255)
            acc >>= 8
            count -= 8

    width, entries, first = min_size + 1, end + 1, True
    put(clear, width)
    for index in indices:
        put(index, width)
        if not first and entries < 4096:
            entries += 1
        first = False
        if entries >= 1 << width and width < 12:
            width += 1
        if clear_every is not None and entries >= clear_every:
            put(clear, width)
            width, entries, first = min_size + 1, end + 1, True
    put(end, width)
    if count:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        chunk = data[at:at + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")


def interlaced(rows):
    order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2))
             for y in range(start, len(rows), step)]
    return [rows[y] for y in order]


def raw_frame(left, top, rows, colors=None, interlace=False, disposal=0, delay=0,
              transparent=None, min_size=None, clear_every=4000):
    """An image block with its graphic control extension; `rows` are palette indices."""
    height, width = len(rows), len(rows[0]) if rows else 0
    out = bytearray(b"\x21\xf9\x04")
    out += bytes([disposal << 2 | (transparent is not None)]) + le16(delay)
    out += bytes([transparent or 0, 0])
    flags = 0x40 if interlace else 0
    if colors:
        flags |= 0x80 | table_flags(colors)
    out += b"\x2c" + le16(left) + le16(top) + le16(width) + le16(height) + bytes([flags])
    if colors:
        out += b"".join(bytes(c) for c in colors)
    if min_size is None:
        min_size = max(table_flags(colors) + 1 if colors else 2, 2)
    order = interlaced(rows) if interlace else rows
    out += bytes([min_size]) + sub_blocks(lzw([i for row in order for i in row], min_size,
                                               clear_every))
    return bytes(out)


def raw_gif(width, height, frames, colors=None, tail=b"\x3b"):
    flags = 0x80 | table_flags(colors) if colors else 0
    out = b"GIF89a" + le16(width) + le16(height) + bytes([flags, 0, 0])
    if colors:
        out += b"".join(bytes(c) for c in colors)
    return out + b"".join(frames) + tail


def block(width, height, index):
    return [[index] * width for _ in range(height)]


def pattern(width, height, colors):
    return [[(x * 3 + y * 5) % colors for x in range(width)] for y in range(height)]


# --- GIFs by PIL and gifsicle --------------------------------------------------------------

def picture(width, height, colors, palette=PALETTE, transparency=None):
    """A one-frame GIF by PIL of `pattern` over `colors` palette entries from 1."""
    image = Image.new("P", (width, height))
    flat = [c for rgb in palette for c in rgb]
    image.putpalette(flat + [0] * (768 - len(flat)))
    image.putdata([1 + i for row in pattern(width, height, colors) for i in row])
    out = io.BytesIO()
    extra = {} if transparency is None else {"transparency": transparency}
    image.save(out, "GIF", optimize=False, **extra)
    return out.getvalue()


def gifsicle(work, *parts):
    """gifsicle in merge mode over `parts`: option strings, and GIF bytes (written to files)."""
    args = [GIFSICLE, "--no-warnings", "--merge"]
    for n, part in enumerate(parts):
        if isinstance(part, bytes):
            path = os.path.join(work, f"part{n}.gif")
            with open(path, "wb") as f:
                f.write(part)
            args.append(path)
        else:
            args.append(part)
    return subprocess.run(args, check=True, capture_output=True).stdout


# Each case: name, how to build it (given a working folder), whether PIL reads it as browsers do.
CASES = [
    ("one frame", lambda w: picture(12, 9, 7), True),
    ("global table, leave", lambda w: gifsicle(
        w, "-D", "none", "-d", "5", picture(10, 8, 7), "-d", "7", picture(10, 8, 3)), True),
    ("transparency, global table", lambda w: gifsicle(
        w, picture(10, 8, 7), "-t", "3", picture(10, 8, 5)), True),
    ("transparent first frame", lambda w: gifsicle(
        w, "-t", "4", picture(10, 8, 7), picture(4, 3, 2)), True),
    ("interlaced", lambda w: gifsicle(w, "-i", picture(11, 19, 7), picture(11, 19, 5)), True),
    ("smaller frames, offset", lambda w: gifsicle(
        w, picture(16, 12, 7), "-p", "3,2", picture(5, 4, 3), "-p", "9,7", picture(7, 5, 2)),
     True),
    ("a frame that changes nothing", lambda w: gifsicle(
        w, picture(10, 8, 7), "-t", "1", picture(10, 8, 1), picture(10, 8, 2)), True),
    ("restore to background", lambda w: gifsicle(
        w, picture(16, 12, 7), "-D", "background", "-p", "2,3", picture(6, 5, 3),
        "-D", "none", "-p", "4,1", picture(6, 5, 2)), False),
    ("restore to background, transparent index", lambda w: gifsicle(
        w, "-t", "3", picture(16, 12, 7), "-D", "background", "-p", "2,3", picture(6, 5, 3),
        "-p", "4,1", picture(6, 5, 2)), True),
    ("restore to previous", lambda w: gifsicle(
        w, picture(16, 12, 7), "-D", "previous", "-p", "2,3", picture(6, 5, 3),
        "-p", "5,4", picture(6, 5, 2), "-D", "none", "-p", "0,0", picture(4, 4, 1)), True),
    ("every disposal in turn", lambda w: gifsicle(
        w, "-S", "12x10", "-D", "previous", picture(12, 10, 7), "-D", "background", "-p", "1,1",
        picture(8, 6, 3), "-D", "asis", "-p", "3,2", picture(6, 6, 2), "-D", "previous",
        "-p", "0,4", picture(5, 5, 4), "-D", "none", "-p", "6,0", picture(5, 5, 5)), False),
    ("first frame smaller than the canvas", lambda w: gifsicle(
        w, "-S", "14x10", "-p", "3,2", picture(6, 5, 7), "-p", "0,0", picture(4, 4, 3)), False),
    # Byte by byte.
    ("local tables", lambda w: raw_gif(
        8, 6, [raw_frame(0, 0, pattern(8, 6, 4), colors=OTHER_PALETTE),
               raw_frame(2, 1, pattern(4, 4, 8), colors=PALETTE)], colors=PALETTE[4:]), True),
    ("transparency, local table", lambda w: raw_gif(
        8, 6, [raw_frame(0, 0, pattern(8, 6, 8), min_size=3),
               raw_frame(1, 1, pattern(5, 4, 4), colors=OTHER_PALETTE, transparent=2)],
        colors=PALETTE), True),
    ("no colour table at all", lambda w: raw_gif(
        6, 5, [raw_frame(0, 0, pattern(6, 5, 4))]), False),
    ("global table only for the second frame's lack", lambda w: raw_gif(
        6, 5, [raw_frame(0, 0, pattern(6, 5, 4), colors=PALETTE[:4]),
               raw_frame(1, 1, pattern(3, 3, 4))], colors=PALETTE[4:]), True),
    ("indices past the colour table", lambda w: raw_gif(
        8, 4, [raw_frame(0, 0, pattern(8, 4, 8), colors=PALETTE[:4], min_size=3)]), False),
    ("frames reaching past the canvas", lambda w: raw_gif(
        10, 8, [raw_frame(6, 5, pattern(9, 7, 8), disposal=2, min_size=3),
                raw_frame(8, 0, pattern(5, 12, 8), disposal=3, interlace=True, min_size=3),
                raw_frame(0, 7, pattern(12, 3, 8), min_size=3),
                raw_frame(10, 8, pattern(2, 2, 8), min_size=3)],
        colors=PALETTE), False),
    ("disposal 4 as restore to previous", lambda w: raw_gif(
        8, 8, [raw_frame(0, 0, block(8, 8, 1)), raw_frame(2, 2, block(4, 4, 2), disposal=4),
               raw_frame(0, 0, block(2, 2, 3))], colors=PALETTE), True),
    ("minimum code size 1", lambda w: raw_gif(
        9, 7, [raw_frame(0, 0, pattern(9, 7, 2), colors=PALETTE[:2], min_size=1)]), False),
    ("code size 8 for four colours", lambda w: raw_gif(
        9, 7, [raw_frame(0, 0, pattern(9, 7, 4), colors=PALETTE[:4], min_size=8)]), True),
    ("a full dictionary, no clear code", lambda w: raw_gif(
        100, 60, [raw_frame(0, 0, pattern(100, 60, 8), colors=PALETTE, clear_every=None)]),
     True),
    ("garbage after the trailer", lambda w: raw_gif(
        5, 5, [raw_frame(0, 0, pattern(5, 5, 8), colors=PALETTE)], colors=None,
        tail=b"\x3bnot a block"), True),
]


def frames(kind, path):
    """The frames gif_frames_dump gives: [(width, height, delay, rgba bytes)]."""
    run = subprocess.run([DUMP, kind, path], capture_output=True)
    if run.returncode != 0:
        raise AssertionError(f"{kind}: {run.stderr.decode().strip()}")
    out, at, result = run.stdout, 0, []
    while at < len(out):
        end = out.index(b"\n", at)
        width, height, delay = map(int, out[at:end].split())
        at = end + 1 + width * height * 4
        result.append((width, height, delay, out[end + 1:at]))
    return result


def without_hidden_colours(rgba):
    """RGBA bytes with every transparent pixel made (0, 0, 0, 0)."""
    out = bytearray(rgba)
    for at in range(0, len(out), 4):
        if out[at + 3] == 0:
            out[at:at + 4] = b"\0\0\0\0"
    return bytes(out)


def pil_frames(path):
    with Image.open(path) as image:
        return [(f.width, f.height, f.info.get("duration", 0),
                 without_hidden_colours(f.convert("RGBA").tobytes()))
                for f in ImageSequence.Iterator(image)]


class GifReaderTest(unittest.TestCase):
    def test_frames_equal_giflib_and_pil(self):
        with tempfile.TemporaryDirectory() as work:
            for name, build, pil_agrees in CASES:
                with self.subTest(name):
                    path = os.path.join(work, "case.gif")
                    with open(path, "wb") as f:
                        f.write(build(work))
                    ours = frames("ours", path)
                    self.assertEqual(ours, frames("giflib", path))
                    self.assertTrue(ours)
                    if pil_agrees:
                        self.assertEqual([(w, h, rgba) for w, h, _, rgba in ours],
                                         [(w, h, rgba) for w, h, _, rgba in pil_frames(path)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
