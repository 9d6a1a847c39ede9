"""shape-tool pack: PNG and BMP pictures back into shape files, and the round trip through
export."""

import json
import os
import random
import struct
import subprocess
import tempfile
import unittest
import zlib

from PIL import Image

from cli_support import (ON_WINDOWS, SAMPLE_DIR, TOOL, color_table, encode_pixel_stream, frame,
                         paint_rows, palette_file, read_image, run, shape_file, test_palette,
                         write)

PALETTE = palette_file(test_palette())
TABLE = color_table(PALETTE)


def noise(width, height, seed, zero_share=0.0):
    rng = random.Random(seed)
    return [[0 if rng.random() < zero_share else rng.randrange(1, 256) for _ in range(width)]
            for _ in range(height)]


def picture(rows, table=TABLE):
    image = Image.new("RGB", (len(rows[0]), len(rows)))
    image.putdata([table[i] for row in rows for i in row])
    return image


def top_down_bmp32(rows):
    """A 32-bit BMP with a negative height (rows top first), written field by field."""
    width, height = len(rows[0]), len(rows)
    pixels = b"".join(bytes([b, g, r, 0]) for row in rows for (r, g, b) in
                      (TABLE[i] for i in row))
    info = struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + info + pixels


def bmp(pixels, bits, top_down=False, alpha=False):
    """A BMP of rows of (r, g, b, a) pixels, written field by field: 1, 4 or 8 bits a pixel with
    a colour table; 16 (5-6-5) or 32 bits with colour masks (and an alpha mask when `alpha`)."""
    width, height = len(pixels[0]), len(pixels)
    table, masks = b"", b""
    if bits <= 8:
        colors = sorted({p[:3] for row in pixels for p in row})
        table = b"".join(bytes([b, g, r, 0]) for r, g, b in colors)
    rows = []
    for row in pixels:
        if bits <= 8:
            indices = [colors.index(p[:3]) for p in row]
            per_byte = 8 // bits
            indices += [0] * (-len(indices) % per_byte)
            data = bytes(sum(i << (8 - bits * (k + 1))
                             for k, i in enumerate(indices[at:at + per_byte]))
                         for at in range(0, len(indices), per_byte))
        elif bits == 16:
            data = b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                            for r, g, b, _ in row)
        else:
            data = b"".join(struct.pack("<I", a << 24 | r << 16 | g << 8 | b) for r, g, b, a in row)
        rows.append(data + bytes(-len(data) % 4))
    if bits == 16:
        masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    elif bits == 32:
        masks = struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000 if alpha else 0)
    header_size = 40 + len(masks)  # 52 or 56 bytes: the masks inside the header
    compression = 3 if masks else 0
    body = b"".join(rows if top_down else reversed(rows))
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1,
                       bits, compression, len(body), 0, 0, len(table) // 4, 0) + masks
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + table + body


# Generated sets: (name, rows, how the picture is stored).
SETS = [
    ("1x1", [[7]], "png"),
    ("flat 300x255", [[0] * 300] * 200 + [[9] * 300] * 55, "png"),
    ("noise 256x255", noise(256, 255, 1), "png"),
    ("zero runs across rows", [[0] * 99 + [5]] * 50, "png"),
    ("sparse noise", noise(120, 80, 2, zero_share=0.7), "bmp24"),
    ("palettised BMP", noise(33, 17, 3, zero_share=0.3), "bmp8"),
    ("top-down BMP", noise(5, 3, 4), "bmp32"),
    ("odd width BMP", [[1, 2, 3], [0, 0, 4]], "bmp24"),
]


def save(path, rows, how):
    if how == "png":
        picture(rows).save(path, "PNG")
    elif how == "bmp24":
        picture(rows).save(path, "BMP")
    elif how == "bmp8":
        picture(rows).quantize(colors=256, method=Image.Quantize.MAXCOVERAGE).save(path, "BMP")
    else:
        write(path, top_down_bmp32(rows))


class Workspace(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        write(self.file("test.pal"), PALETTE)

    def file(self, name):
        return os.path.join(self.dir, name)

    def tool(self, *args):
        return run(*args, cwd=self.dir)

    def decoded(self, shape, index):
        result = self.tool("decode", shape, "--frame", index)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout


class RoundTrip(Workspace):
    def test_generated_sets_come_back_pixel_identical(self):
        names = []
        for n, (name, rows, how) in enumerate(SETS):
            names.append(f"in{n}.{how[:3]}")
            save(self.file(names[-1]), rows, how)
        result = self.tool("pack", *names, "-o", "out.shp", "--palette", "test.pal")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        result = self.tool("export", "out.shp", "--palette", "test.pal", "--all", "-o", "f.png",
                           "--format", "png")
        self.assertEqual(result.returncode, 0, result.stderr)
        for n, (name, rows, _) in enumerate(SETS):
            with self.subTest(name):
                self.assertEqual(read_image(self.file(f"f{n}.png"), "PNG"),
                                 (len(rows[0]), len(rows), paint_rows(rows, TABLE)))

    def test_sample_through_export_pack_export(self):
        for palette_option in ("--palette", "--write-palette"):
            with self.subTest(palette_option):
                first = self.file("first.png")
                result = run("export", "--all", "-o", first, "--format", "png", cwd=SAMPLE_DIR)
                self.assertEqual(result.returncode, 0, result.stderr)
                count = len([n for n in os.listdir(self.dir) if n.startswith("first")])
                palette = (os.path.join(SAMPLE_DIR, "Snow.Pal") if palette_option == "--palette"
                           else self.file("built.pal"))
                images = [f"first{i}.png" for i in range(count)]
                result = self.tool("pack", *images, "-o", "packed.shp", palette_option, palette)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(os.path.getsize(palette), 768)
                result = self.tool("export", "packed.shp", "--palette", palette, "--all",
                                   "-o", "again.png", "--format", "png")
                self.assertEqual(result.returncode, 0, result.stderr)
                for i in range(count):
                    self.assertEqual(read_image(self.file(f"again{i}.png"), "PNG"),
                                     read_image(self.file(f"first{i}.png"), "PNG"), i)


class Jobs(Workspace):
    def test_output_and_errors_are_the_same_for_every_number_of_jobs(self):
        names = []
        for n in range(40):
            names.append(f"p{n}.png")
            picture(noise(30 + n % 7, 20 + n % 5, n, zero_share=0.5)).save(self.file(names[-1]))
        write(self.file("bad.png"), b"not a picture\n")
        gifs = []  # 12 frames each, drawn one after another while other pictures are packed
        for n in range(3):
            gifs.append(f"g{n}.gif")
            save_gif(self.file(gifs[-1]), [canvas(20 + n, 10, [(k, 0, k + 3, 5 + n, [RED, BLUE][
                k % 2])]) for k in range(12)], disposal=1 + n)
        mixed = names[:5] + gifs[:1] + names[5:20] + gifs[1:] + names[20:]
        cases = [  # (images, exit status, options)
            (names, 0, ["--palette", "test.pal"]),
            (names, 0, ["--write-palette", "built.pal"]),
            (mixed, 0, ["--palette", "test.pal"]),
            (mixed, 0, ["--write-palette", "built.pal"]),
            # Two bad pictures: the first one in order is reported, whichever thread finds it.
            (names[:7] + ["bad.png"] + names[7:30] + ["missing.png"] + names[30:], 1,
             ["--write-palette", "built.pal"]),
        ]
        for images, status, options in cases:
            with self.subTest(options=options, status=status):
                outputs = set()
                for jobs in (["-j", "1"], ["-j", "3"], ["--jobs", "8"], []):
                    result = self.tool("pack", *images, "-o", "out.shp", *options, *jobs)
                    self.assertEqual(result.returncode, status, result.stderr)
                    files = tuple(open(self.file(n), "rb").read() if os.path.exists(self.file(n))
                                  else None for n in ("out.shp", "built.pal"))
                    outputs.add((result.stderr, files))
                    for name in ("out.shp", "built.pal"):
                        if os.path.exists(self.file(name)):
                            os.remove(self.file(name))
                self.assertEqual(len(outputs), 1, outputs)


class BmpVariants(Workspace):
    # Pure colours only, so that every depth holds them exactly: 5 and 6 bits scale to 255.
    K, W, R, G, B = (0, 0, 0, 255), (255, 255, 255, 255), (255, 0, 0, 255), (0, 255, 0, 255), \
        (0, 0, 255, 255)
    CLEAR = (255, 0, 255, 0)

    def test_depths_and_row_orders(self):
        two = [[self.K, self.W, self.W, self.K, self.W, self.K, self.K, self.K, self.W],
               [self.W, self.W, self.K, self.K, self.K, self.W, self.K, self.W, self.K]]
        five = [[self.K, self.R, self.G, self.B, self.W], [self.B, self.B, self.R, self.K, self.G],
                [self.W, self.G, self.K, self.R, self.R]]
        cases = [
            ("1 bit", two, bmp(two, 1)),
            ("4 bits", five, bmp(five, 4)),
            ("8 bits top-down", five, bmp(five, 8, top_down=True)),
            ("16 bits 5-6-5", five, bmp(five, 16)),
            ("32 bits with alpha", [five[0], [self.CLEAR] * 5, five[2]],
             bmp([five[0], [self.CLEAR] * 5, five[2]], 32, alpha=True)),
            ("32 bits top-down", five, bmp(five, 32, top_down=True)),
        ]
        for name, pixels, data in cases:
            with self.subTest(name):
                write(self.file("in.bmp"), data)
                result = self.tool("pack", "in.bmp", "-o", "out.shp", "--write-palette", "out.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                result = self.tool("export", "out.shp", "--palette", "out.pal", "--frame", 0,
                                   "-o", "out.png", "--format", "png")
                self.assertEqual(result.returncode, 0, result.stderr)
                # 6-bit precision: 255 is painted as 252; transparent pixels as index 0, which
                # holds black, or (1, 0, 0) at 6 bits when opaque black takes an entry of its own.
                opaque = {p[:3] for row in pixels for p in row if p[3]}
                clear = (4, 0, 0) if (0, 0, 0) in opaque else (0, 0, 0)
                shown = [tuple(min(252, c) for c in p[:3]) if p[3] else clear
                         for row in pixels for p in row]
                self.assertEqual(read_image(self.file("out.png"), "PNG"),
                                 (len(pixels[0]), len(pixels), shown))

    def test_damaged_bmp_headers_are_refused(self):
        good = bmp([[self.R, self.G]], 8)
        cases = [
            ("cut in header", good[:30], "BMP file is cut off in its header"),
            ("header size", good[:14] + struct.pack("<I", 64) + good[18:],
             "BMP information header of 64 bytes is not supported"),
            ("RLE", good[:30] + struct.pack("<I", 1) + good[34:],
             "compressed BMP (method 1) is not supported"),
            ("zero width", good[:18] + struct.pack("<i", 0) + good[22:],
             "BMP of 0 x 1 pixels holds no picture"),
            ("pixel past its table", good[:-4] + bytes([5, 0, 0, 0]),
             "BMP pixel uses colour 5 of a table of 2"),
            ("pixel data offset", good[:10] + struct.pack("<I", 0xFFFFFFF0) + good[14:],
             "BMP file is cut off in its pixels"),
            ("table too long", good[:46] + struct.pack("<I", 300) + good[50:],
             "BMP colour table is too long"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                write(self.file("bad.bmp"), data)
                result = self.tool("pack", "bad.bmp", "-o", "out.shp", "--palette", "test.pal")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 f'shape-tool: image "bad.bmp": {message}\n')
                self.assertFalse(os.path.exists(self.file("out.shp")))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_head(width, height, depth=8, colour=2, before=()):
    """A PNG's signature and header chunk, after the chunks `before` ((type, data) pairs)."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + b"".join(png_chunk(kind, data) for kind, data in before) +
            png_chunk(b"IHDR", header))


def png16(pixels, extra_chunks=(), gray=False, before=()):
    """A 16-bit PNG of rows of 16-bit (r, g, b) samples (or gray ones), written chunk by chunk
    with `extra_chunks` ((type, data) pairs) before the pixels and `before` before the header."""
    width, height = len(pixels[0]), len(pixels)
    raw = b"".join(b"\0" + b"".join(struct.pack(">H" if gray else ">HHH", *(
        (p,) if gray else p)) for p in row) for row in pixels)
    return (png_head(width, height, 16, 0 if gray else 2, before) +
            b"".join(png_chunk(kind, data) for kind, data in extra_chunks) +
            png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


class SixteenBitPng(Workspace):
    # Colour chunks that must change nothing: samples are taken as stored.
    CHUNKS = [
        ("none", []),
        ("gamma 1.0", [(b"gAMA", struct.pack(">I", 100000))]),
        ("gamma 1/2.2", [(b"gAMA", struct.pack(">I", 45455))]),
        ("sRGB", [(b"sRGB", b"\0")]),
        ("gamma and chromaticities", [(b"gAMA", struct.pack(">I", 45455)),
                                      (b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000,
                                                            30000, 60000, 15000, 6000))]),
    ]

    def test_same_indices_as_the_8_bit_twin(self):
        rows = noise(17, 5, 6, zero_share=0.2) + [[1, 2, 3, 4] * 4 + [5]]
        picture(rows).save(self.file("twin.png"))
        self.assertEqual(self.tool("pack", "twin.png", "-o", "twin.shp", "--palette",
                                   "test.pal").returncode, 0)
        expected = self.decoded("twin.shp", 0)
        for name, chunks in self.CHUNKS:
            with self.subTest(name):
                samples = [[tuple(257 * c for c in TABLE[i]) for i in row] for row in rows]
                write(self.file("deep.png"), png16(samples, chunks))
                result = self.tool("pack", "deep.png", "-o", "deep.shp", "--palette", "test.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(self.decoded("deep.shp", 0), expected)

    def test_samples_are_rounded_to_8_bits(self):
        # Entries 40 and 44 in red: 16-bit 10948 is 42.6 in 8 bits, rounded 43 (nearer 44),
        # cut 42 (a tie, so the lower index); 10897 is 42.4, rounded 42. 16-bit gray too.
        write(self.file("two.pal"), palette_file([(0, 0, 0), (10, 0, 0), (11, 0, 0)] +
                                                 [(63, 63, 63)] * 253))
        cases = [
            ("colour", png16([[(10948, 0, 0), (10897, 0, 0), (8 * 257, 8 * 257, 16 * 257)]])),
            ("gray", png16([[10948, 10897]], gray=True)),
        ]
        for name, data in cases:
            with self.subTest(name):
                write(self.file("r.png"), data)
                result = self.tool("pack", "r.png", "-o", "r.shp", "--write-palette", "r.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                result = self.tool("pack", "r.png", "-o", "r.shp", "--palette", "two.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                stream = self.decoded("r.shp", 0)
                self.assertEqual(list(stream[:2]), [2, 1])

    def test_built_palette_keeps_the_stored_values(self):
        # (8, 8, 16) with no colour chunk: read as stored, not as linear light.
        write(self.file("dark.png"), png16([[(8 * 257, 8 * 257, 16 * 257), (0, 0, 0)]]))
        result = self.tool("pack", "dark.png", "-o", "d.shp", "--write-palette", "d.pal")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(self.file("d.pal"), "rb") as f:
            self.assertEqual(f.read(3), bytes([2, 2, 4]))  # 6-bit: 8 / 4, 16 / 4


class ColourMapping(Workspace):
    def test_nearest_colour_exact_match_first_and_ties_to_the_lowest_index(self):
        colors = [(0, 0, 0), (10, 0, 0), (20, 0, 0), (10, 0, 0)] + [(63, 63, 63)] * 252
        write(self.file("few.pal"), palette_file(colors))
        # (pixel RGBA, expected index without and with a transparent pixel in the picture)
        cases = [
            ((40, 0, 0, 255), 1, 1),        # exact: entry 1, not its twin 3
            ((60, 0, 0, 255), 1, 1),        # halfway between 1 (40) and 2 (80): the lower index
            ((61, 0, 0, 255), 2, 2),
            ((80, 0, 0, 128), 2, 2),        # partly transparent: its colour counts
            ((3, 1, 2, 255), 0, 1),         # index 0 only while no pixel is transparent
            ((0, 0, 0, 255), 0, 1),         # even an exact match of entry 0
            ((255, 255, 255, 255), 4, 4),
        ]
        clear = (250, 250, 250, 0)  # fully transparent: index 0
        for name, pixels, indices in [
                ("opaque", [c[0] for c in cases], [c[1] for c in cases]),
                ("transparent", [c[0] for c in cases] + [clear], [c[2] for c in cases] + [0])]:
            with self.subTest(name):
                image = Image.new("RGBA", (len(pixels), 1))
                image.putdata(pixels)
                image.save(self.file("mix.png"))
                result = self.tool("pack", "mix.png", "-o", "mix.shp", "--palette", "few.pal")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.decoded("mix.shp", 0), encode_pixel_stream([indices]))

    def test_built_palette_background_first_then_colours_in_order(self):
        rows = [[3, 3, 8, 3], [9, 8, 3, 3]]  # top-left colour (entry 3) becomes index 0
        picture(rows).save(self.file("a.png"))
        result = self.tool("pack", "a.png", "-o", "a.shp", "--write-palette", "a.pal")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.decoded("a.shp", 0),
                         encode_pixel_stream([[0, 0, 1, 0], [2, 1, 0, 0]]))
        with open(self.file("a.pal"), "rb") as f:
            built = f.read()
        self.assertEqual(built[:9], PALETTE[9:12] + PALETTE[24:27] + PALETTE[27:30])
        self.assertEqual(built[9:], bytes(768 - 9))

    def test_many_colours_are_quantised_closely(self):
        # 64 x 64 x 4 distinct 6-bit colours: more than a palette holds.
        rows = [[(r, g, 4 * b) for r in range(0, 256, 4)]
                for g in range(0, 256, 4) for b in range(4)]
        image = Image.new("RGB", (64, 256))
        image.putdata([pixel for row in rows for pixel in row])
        image.save(self.file("many.png"))
        result = self.tool("pack", "many.png", "-o", "many.shp", "--write-palette", "many.pal")
        self.assertEqual(result.returncode, 1)  # 256 rows: refused, and nothing written
        self.assertIn("256 pixels high, more than 255", result.stderr.decode())
        image.crop((0, 0, 64, 255)).save(self.file("many.png"))
        result = self.tool("pack", "many.png", "-o", "many.shp", "--write-palette", "many.pal")
        self.assertEqual(result.returncode, 0, result.stderr)
        result = self.tool("export", "many.shp", "--palette", "many.pal", "--frame", 0,
                           "-o", "many.bmp")
        self.assertEqual(result.returncode, 0, result.stderr)
        _, _, painted = read_image(self.file("many.bmp"), "BMP")
        original = list(image.crop((0, 0, 64, 255)).getdata())
        error = sum(abs(a - b) for p, q in zip(painted, original) for a, b in zip(p, q))
        self.assertLess(error / (3 * len(original)), 8)


def rgba_picture(rows):
    image = Image.new("RGBA", (len(rows[0]), len(rows)))
    image.putdata([pixel for row in rows for pixel in row])
    return image


def canvas(width, height, rects):
    """An RGBA picture, transparent but for filled rectangles (x0, y0, x1, y1, colour)."""
    rows = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for x0, y0, x1, y1, colour in rects:
        for y in range(y0, y1):
            rows[y][x0:x1] = [colour] * (x1 - x0)
    return rgba_picture(rows)


def save_gif(path, frames, disposal=1, duration=100):
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=duration,
                   disposal=disposal, loop=0)


def composited(path):
    """PIL's frames of a GIF, each the whole canvas as RGBA."""
    with Image.open(path) as image:
        frames = []
        for i in range(image.n_frames):
            image.seek(i)
            frames.append(list(image.convert("RGBA").getdata()))
        return image.size, frames


# Colours at the palette's 6-bit precision, none black: transparent pixels paint as black.
RED, GREEN, BLUE, GREY = (252, 0, 0, 255), (0, 252, 0, 255), (0, 0, 252, 255), (128, 128, 128, 255)


def gif_cases():
    """(name, frames, disposal): offset frames on a canvas partly transparent or not. On the
    opaque canvas the first frame is left: PIL reads a first frame's "restore to previous" other
    than browsers do."""
    growing = [canvas(8, 5, [(0, 0, 8, 5, GREY)] + [(1 + 2 * k, 1, 3 + 2 * k, 3, c)
                                                   for k, c in enumerate([RED, GREEN, BLUE][:n])])
               for n in range(4)]
    moving = [canvas(9, 4, [(k, k % 3, k + 3, k % 3 + 2, [RED, BLUE][k % 2])]) for k in range(6)]
    return [
        ("leave, opaque", growing, 1),
        ("restore to background, opaque", growing, 2),
        ("restore to previous, opaque", growing, [1, 3, 3, 3]),
        ("leave, transparent", moving, 1),
        ("restore to background, transparent", moving, 2),
        ("restore to previous, transparent", moving, 3),
    ]


class GifPictures(Workspace):
    def exported(self, shape, palette, count):
        result = self.tool("export", shape, "--palette", palette, "--all", "-o", "f.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        return [read_image(self.file(f"f{i}.png"), "PNG") for i in range(count)]

    def test_frames_come_back_as_composited(self):
        for name, frames, disposal in gif_cases():
            with self.subTest(name):
                save_gif(self.file("a.gif"), frames, disposal)
                (width, height), expected = composited(self.file("a.gif"))
                result = self.tool("pack", "a.gif", "-o", "a.shp", "--write-palette", "a.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                shown = [(width, height, [p[:3] if p[3] else (0, 0, 0) for p in pixels])
                         for pixels in expected]
                self.assertEqual(self.exported("a.shp", "a.pal", len(expected)), shown)

    def test_gifs_and_pictures_mix_in_order(self):
        _, moving, _ = gif_cases()[3]
        save_gif(self.file("a.gif"), moving)
        save_gif(self.file("one.gif"), [canvas(2, 2, [(0, 0, 1, 2, GREEN)])])
        rgba_picture([[RED, GREY, BLUE]]).save(self.file("b.png"))
        _, gif_frames = composited(self.file("a.gif"))
        result = self.tool("pack", "a.gif", "b.png", "one.gif", "a.gif", "-o", "m.shp",
                           "--write-palette", "m.pal")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        clear = (0, 0, 0)
        gif = [(9, 4, [p[:3] if p[3] else clear for p in pixels]) for pixels in gif_frames]
        expected = gif + [(3, 1, [RED[:3], GREY[:3], BLUE[:3]]),
                          (2, 2, [GREEN[:3], clear, GREEN[:3], clear])] + gif
        self.assertEqual(self.exported("m.shp", "m.pal", len(expected)), expected)

    def test_other_delays_are_reported_once_a_gif(self):
        frames = [canvas(3, 2, [(0, 0, k + 1, 1, RED)]) for k in range(3)]
        cases = [  # (delays of the frames, message)
            (100, None),
            ([40, 40, 40], "frame delays of 40 ms become 100 ms"),
            ([40, 100, 120], "frame delays of 40-120 ms become 100 ms"),
            ([100, 100, 20], "frame delays of 20-100 ms become 100 ms"),
        ]
        for delays, message in cases:
            with self.subTest(delays=delays):
                save_gif(self.file("d.gif"), frames, duration=delays)
                # A GIF of one frame is a still picture: its delay is never reported.
                save_gif(self.file("still.gif"), frames[:1], duration=40)
                for option, palette in (("--palette", "test.pal"), ("--write-palette", "d.pal")):
                    result = self.tool("pack", "d.gif", "still.gif", "d.gif", "-o", "d.shp",
                                       option, palette)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    line = f'shape-tool: image "d.gif": {message}\n' if message else ""
                    self.assertEqual(result.stderr.decode(), line * 2)

    def test_frames_are_counted_over_every_image(self):
        # 65535 frames of 1 x 1, each an image descriptor and its LZW data, then one picture.
        one = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
        write(self.file("many.gif"), b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) +
              bytes(6) + one * 65535 + b"\x3b")
        rgba_picture([[RED]]).save(self.file("b.png"))
        result = self.tool("pack", "many.gif", "b.png", "-o", "out.shp", "--palette", "test.pal")
        self.assertEqual((result.returncode, result.stderr.decode()), (1, (
            'shape-tool: image "many.gif": frame delays of 0 ms become 100 ms\n'
            "shape-tool: 65536 frames in the images: a shape file holds at most 65535 frames\n")))
        self.assertFalse(os.path.exists(self.file("out.shp")))

    def test_damaged_gif_is_refused_by_name(self):
        _, moving, _ = gif_cases()[3]
        save_gif(self.file("a.gif"), moving)
        with open(self.file("a.gif"), "rb") as f:
            whole = f.read()
        for cut in (13, len(whole) // 2, len(whole) - 5):
            with self.subTest(cut=cut):
                write(self.file("cut.gif"), whole[:cut])
                for jobs in ("1", "4"):
                    result = self.tool("pack", "a.gif", "cut.gif", "-o", "out.shp", "--palette",
                                       "test.pal", "-j", jobs)
                    self.assertEqual(result.returncode, 1)
                    self.assertRegex(result.stderr.decode(), r'^shape-tool: image "cut\.gif"'
                                     r'( frame \d+)?: .+\n$')
                    self.assertFalse(os.path.exists(self.file("out.shp")))


class Sheets(Workspace):
    def test_exported_sheet_gives_the_frames_back(self):
        frames = [noise(5, 3, seed, zero_share=0.3) for seed in range(7)]
        write(self.file("in.shp"), shape_file([frame(rows) for rows in frames]))
        for columns, rows, cells in ((3, 3, 7), (7, 1, 7), (1, 7, 7), (4, 2, 7), (4, 2, 5)):
            for image_format in ("png", "bmp"):
                with self.subTest(sheet=f"{columns}x{rows}", cells=cells, format=image_format):
                    result = self.tool("export", "in.shp", "--palette", "test.pal", "--sheet",
                                       columns, "-o", "s." + image_format)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    options = ["--cells", cells] if cells != columns * rows else []
                    result = self.tool("pack", "--sheet", f"{columns}x{rows}", *options,
                                       "s." + image_format, "-o", "out.shp", "--palette",
                                       "test.pal")
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    for i in range(cells):
                        self.assertEqual(self.decoded("out.shp", i),
                                         encode_pixel_stream(frames[i]), i)
                    info = json.loads(self.tool("info", "out.shp", "--json").stdout)
                    self.assertEqual(info["frames"], cells)

    def test_sheets_of_more_than_a_million_pixels_a_row_or_a_column(self):
        # Far below 2^26 pixels, and past libpng's default limit of 1,000,000 on either side.
        wide = [list(range(1, 17))]
        tall = [[i] for i in range(1, 256)]
        for rows, columns, cells_down in ((wide, 65535, 1), (tall, 1, 3922)):
            size = (columns * len(rows[0]), cells_down * len(rows))
            with self.subTest(size=size):
                write(self.file("in.shp"), shape_file([frame(rows)] * cells_down))
                result = self.tool("export", "in.shp", "--palette", "test.pal", "--sheet",
                                   columns, "-o", "s.png")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with Image.open(self.file("s.png")) as sheet:
                    self.assertEqual(sheet.size, size)
                result = self.tool("pack", "--sheet", f"{columns}x{cells_down}", "--cells", 1,
                                   "s.png", "-o", "out.shp", "--palette", "test.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(self.decoded("out.shp", 0), encode_pixel_stream(rows))

    def test_one_cell(self):
        rgba_picture([[RED, GREY], [BLUE, (0, 0, 0, 0)]]).save(self.file("one.png"))
        rgba_picture([[RED, GREY], [BLUE, (0, 0, 0, 0)]]).save(self.file("s.png"))
        for options in ([], ["--sheet", "1x1"], ["--sheet", "1x1", "--cells", "1"]):
            with self.subTest(options=options):
                result = self.tool("pack", *options, "s.png", "-o", "s.shp", "--write-palette",
                                   "s.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(self.decoded("s.shp", 0), encode_pixel_stream([[1, 2], [3, 0]]))

    def test_refused(self):
        rgba_picture([[RED] * 6] * 4).save(self.file("s.png"))
        save_gif(self.file("s.gif"), [canvas(6, 4, [(0, 0, 1, 1, RED)])] * 2)
        Image.new("RGB", (65536 * 2, 1)).save(self.file("wide.png"))
        Image.new("RGB", (3, 512)).save(self.file("tall.png"))
        Image.new("RGB", (8193, 8213)).save(self.file("huge.png"))
        cases = [  # (arguments, exit status, message)
            (["--sheet", "4x2", "s.png"], 1,
             'image "s.png": a sheet of 6 x 4 pixels does not divide into 4 x 2 cells'),
            (["--sheet", "3x3", "s.png"], 1,
             'image "s.png": a sheet of 6 x 4 pixels does not divide into 3 x 3 cells'),
            (["--sheet", "1x1", "wide.png"], 1,
             'image "wide.png": cells of 131072 x 1 pixels; a frame is at most 65535 x 255'),
            (["--sheet", "1x2", "tall.png"], 1,
             'image "tall.png": cells of 3 x 256 pixels; a frame is at most 65535 x 255'),
            (["--sheet", "1x43", "huge.png"], 1,
             'image "huge.png": a sheet of 8193 x 8213 pixels, more than 67108864'),
            (["--sheet", "2x2", "s.gif"], 1,
             'image "s.gif": --sheet takes a PNG or BMP picture, not a GIF'),
            (["--sheet", "256x256", "s.png"], 1,
             "65536 cells: a shape file holds at most 65535 frames"),
            (["--sheet", "3x2", "--cells", "7", "s.png"], 2, "option --cells: 7 is not in 1 ... 6"),
            (["--sheet", "3x2", "--cells", "0", "s.png"], 2, "option --cells: 0 is not in 1 ... 6"),
            (["--cells", "2", "s.png"], 2, "--cells needs --sheet COLSxROWS"),
            (["--sheet", "3x2", "s.png", "s.png"], 2, "--sheet takes exactly one IMAGE"),
            (["--sheet", "3", "s.png"], 2, "option --sheet: '3' is not COLSxROWS"),
            (["--sheet", "0x2", "s.png"], 2, "option --sheet: '0x2' is not COLSxROWS"),
            (["--sheet", "3x65536", "s.png"], 2, "option --sheet: '3x65536' is not COLSxROWS"),
        ]
        before = sorted(os.listdir(self.dir))
        for args, status, message in cases:
            with self.subTest(args=args):
                result = self.tool("pack", *args, "-o", "out.shp", "--palette", "test.pal")
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stderr.decode().startswith(f"shape-tool: {message}"),
                                result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), before)


class IndexZero(Workspace):
    """Index 0 means transparent, and only that, when any frame has a transparent pixel."""

    CLEAR, BLACK, ORANGE = (0, 0, 0, 0), (0, 0, 0, 255), (255, 128, 0, 255)
    # A transparent, an opaque black and an orange pixel.
    OUTLINED = [[CLEAR, BLACK, ORANGE, CLEAR], [BLACK, CLEAR, CLEAR, BLACK]]

    def test_opaque_black_beside_transparent_black(self):
        rgba_picture(self.OUTLINED).save(self.file("o.png"))
        result = self.tool("pack", "o.png", "-o", "o.shp", "--write-palette", "o.pal")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.decoded("o.shp", 0), encode_pixel_stream([[0, 1, 2, 0], [1, 0, 0, 1]]))
        # Entry 0 is not black, which opaque black holds: the first free colour after it.
        with open(self.file("o.pal"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 0, 0, 0, 0, 0, 63, 32, 0]) + bytes(759))
        # A given palette holding black in entry 0 and in entry 7: opaque black takes 7.
        colors = [(0, 0, 0)] + [(63, 63, 63)] * 6 + [(0, 0, 0), (20, 20, 20), (63, 32, 0)] + \
            [(63, 63, 63)] * 246
        write(self.file("black.pal"), palette_file(colors))
        result = self.tool("pack", "o.png", "-o", "o.shp", "--palette", "black.pal")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.decoded("o.shp", 0), encode_pixel_stream([[0, 7, 9, 0], [7, 0, 0, 7]]))

    def test_entry_0_of_a_built_palette_for_transparency(self):
        cases = [  # (opaque colours beside a transparent pixel, entry 0 at 6 bits)
            ([self.ORANGE], (0, 0, 0)),
            ([self.BLACK, (4, 0, 0, 255), (12, 0, 0, 255)], (2, 0, 0)),
        ]
        for colours, entry in cases:
            with self.subTest(colours=colours):
                rgba_picture([[self.CLEAR] + colours]).save(self.file("e.png"))
                result = self.tool("pack", "e.png", "-o", "e.shp", "--write-palette", "e.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(self.file("e.pal"), "rb") as f:
                    self.assertEqual(f.read(3), bytes(entry))
                self.assertEqual(self.decoded("e.shp", 0),
                                 encode_pixel_stream([list(range(len(colours) + 1))]))

    def test_one_transparent_frame_keeps_index_0_off_every_frame(self):
        # Frame "dark" alone maps its near-black pixels to entry 0; beside a frame with a
        # transparent pixel they take entry 7 (black) in every order and for every -j.
        write(self.file("black.pal"), palette_file([(0, 0, 0)] + [(63, 63, 63)] * 6 +
                                                   [(0, 0, 0)] + [(63, 0, 0)] * 248))
        rgba_picture([[(2, 2, 2, 255), (255, 0, 0, 255)]] * 2).save(self.file("dark.png"))
        rgba_picture([[self.CLEAR, (255, 0, 0, 128)]]).save(self.file("clear.png"))
        dark_alone, dark, clear = [[0, 8]] * 2, [[7, 8]] * 2, [[0, 8]]
        cases = [  # (pictures, their frames' indices)
            (["dark.png"], [dark_alone]),
            (["dark.png", "clear.png"], [dark, clear]),
            (["clear.png", "dark.png", "dark.png"], [clear, dark, dark]),
        ]
        for images, frames in cases:
            for jobs in ("1", "3"):
                with self.subTest(images=images, jobs=jobs):
                    result = self.tool("pack", *images, "-o", "x.shp", "--palette", "black.pal",
                                       "-j", jobs)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    for i, rows in enumerate(frames):
                        self.assertEqual(self.decoded("x.shp", i), encode_pixel_stream(rows), i)

    def test_pictures_without_transparency_pack_as_before(self):
        # The bytes this tool wrote before index 0 was kept for transparency; the partly
        # transparent pixel (alpha 128) counts as opaque.
        rgba_picture([[(200, 100, 0, 255), (0, 0, 0, 255), (200, 100, 0, 255)],
                      [(0, 0, 0, 128), (10, 20, 30, 255), (4, 8, 160, 255)]]).save(
                          self.file("p.png"))
        cases = [
            (["--write-palette", "p.pal"],
             "0100040000000000000300020000080088000101000101020380",
             bytes.fromhex("321900000000030508010228") + bytes(756)),
            (["--palette", "test.pal"], "01000400000000000003000200000700877407740702000180",
             None),
        ]
        for options, shape, palette in cases:
            with self.subTest(options=options):
                result = self.tool("pack", "p.png", "-o", "p.shp", *options)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(self.file("p.shp"), "rb") as f:
                    self.assertEqual(f.read().hex(), shape)
                if palette:
                    with open(self.file("p.pal"), "rb") as f:
                        self.assertEqual(f.read(), palette)


class Refused(Workspace):
    def test_picture_cut_at_any_byte_is_refused_cleanly(self):
        # Interlaced, 16 bits and a palette with transparency; BMPs with colour tables and
        # masks: every reading step meets the end of the file somewhere.
        pixels = [[(255 * (x % 2), 0, 255, 255 * (y % 2)) for x in range(5)] for y in range(3)]
        whole = [png16([[(257 * i, 0, 65535 - 257 * i) for i in range(9)]] * 5),
                 bmp(pixels, 1), bmp(pixels, 4, top_down=True), bmp(pixels, 16),
                 bmp(pixels, 32, alpha=True)]
        for mode, options in (("P", {"transparency": 0}), ("RGBA", {})):
            picture(noise(9, 5, 7)).convert(mode).save(self.file("whole.png"), interlace=1,
                                                        **options)
            with open(self.file("whole.png"), "rb") as f:
                whole.append(f.read())
        for data in whole:
            for cut in range(len(data)):
                with self.subTest(size=len(data), cut=cut):
                    write(self.file("cut.png"), data[:cut])
                    result = self.tool("pack", "cut.png", "-o", "out.shp", "--palette",
                                       "test.pal")
                    self.assertEqual(result.returncode, 1)
                    self.assertRegex(result.stderr.decode(), r'^shape-tool: (cannot read image|'
                                     r'image) "cut\.png": .+\n$')
                    self.assertFalse(os.path.exists(self.file("out.shp")))

    def test_chunks_before_the_header_chunk(self):
        # libpng skips private chunks before IHDR; the size behind them is checked before
        # anything is decoded. These files end after IHDR: decoding would fail on that instead.
        private = (b"prVt", b"")
        not_found = "PNG header chunk not found in the first 4096 bytes"
        cases = [
            ([private], 3, 256, "256 pixels high, more than 255"),
            ([private, (b"abCd", bytes(100)), private], 65536, 1,
             "65536 pixels wide, more than 65535"),
            ([(b"prVt", bytes(4096 - 8 - 12))], 1, 1, not_found),  # IHDR starts at byte 4096
            ([(b"PRVT", b"")], 1, 1, not_found),  # libpng refuses an unknown critical chunk
        ]
        for before, width, height, message in cases:
            with self.subTest(message, chunks=len(before)):
                write(self.file("x.png"), png_head(width, height, before=before))
                for jobs in ("1", "2"):
                    result = self.tool("pack", "x.png", "x.png", "-o", "out.shp", "--palette",
                                       "test.pal", "-j", jobs)
                    self.assertEqual((result.returncode, result.stderr.decode()),
                                     (1, f'shape-tool: image "x.png": {message}\n'))
                    self.assertFalse(os.path.exists(self.file("out.shp")))

        rows = [[(257 * x, 0, 0) for x in range(5)]] * 2
        write(self.file("plain.png"), png16(rows))
        self.assertEqual(self.tool("pack", "plain.png", "-o", "plain.shp", "--palette",
                                   "test.pal").returncode, 0)
        # The third ends the header chunk's width and height at byte 4096, the last one looked at.
        for before in ([private], [private] * 3, [(b"prVt", bytes(4096 - 8 - 12 - 16))]):
            with self.subTest(chunks=len(before), bytes=len(before[0][1])):
                write(self.file("x.png"), png16(rows, before=before))
                result = self.tool("pack", "x.png", "-o", "x.shp", "--palette", "test.pal")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(self.file("x.shp"), "rb") as f, open(self.file("plain.shp"), "rb") as g:
                    self.assertEqual(f.read(), g.read())

    def test_two_names_of_one_file_are_refused(self):
        picture([[1, 2]]).save(self.file("ok.png"))
        write(self.file("a.shp"), b"old")
        os.link(self.file("a.shp"), self.file("hard link.pal"))
        os.symlink("a.shp", self.file("symbolic link.pal"))
        before = sorted(os.listdir(self.dir))
        cases = [  # (-o, --write-palette)
            ("a.shp", "hard link.pal"),
            ("hard link.pal", "a.shp"),
            ("symbolic link.pal", "hard link.pal"),
            ("/dev/stdout", "a.shp"),  # standard output goes to a.shp
        ]
        for output, new_palette in cases:
            with self.subTest(output=output, palette=new_palette):
                if ON_WINDOWS and output.startswith("/dev/"):
                    self.skipTest("names of descriptors are Linux only")
                with open(self.file("a.shp"), "ab") as out:
                    result = subprocess.run([TOOL, "pack", "ok.png", "-o", output,
                                             "--write-palette", new_palette], cwd=self.dir,
                                            stdout=out, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.decode().startswith(
                    f"shape-tool: -o and --write-palette name the same file '{output}'\n"),
                    result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                with open(self.file("a.shp"), "rb") as f:
                    self.assertEqual(f.read(), b"old")

    def test_nothing_is_written(self):
        small = self.file("ok.png")
        picture([[1, 2]]).save(small)
        picture(noise(300, 255, 5)).save(self.file("noisy.png"))
        Image.new("RGB", (1, 256)).save(self.file("tall.png"))
        Image.new("RGB", (65536, 1)).save(self.file("wide.png"))
        write(self.file("text.png"), b"not a picture\n")
        with open(small, "rb") as f:
            write(self.file("cut.png"), f.read()[:40])
        picture([[1, 2, 3]]).save(self.file("cut.bmp"), "BMP")
        with open(self.file("cut.bmp"), "rb") as f:
            write(self.file("cut.bmp"), f.read()[:-3])
        write(self.file("no width.png"), png_head(0, 1))
        write(self.file("3 bits.png"), png_head(1, 1, depth=3))
        cases = [
            (["tall.png"], 'image "tall.png": 256 pixels high, more than 255'),
            (["wide.png"], 'image "wide.png": 65536 pixels wide, more than 65535'),
            (["noisy.png"], 'image "noisy.png": its pixel stream is'),  # 76500 bytes and more
            (["ok.png", "text.png"], 'image "text.png": not a PNG or BMP file'),
            (["cut.png"], 'image "cut.png": damaged PNG'),
            (["cut.bmp"], 'image "cut.bmp": BMP file is cut off in its pixels'),
            # libpng's reason for refusing a header chunk, from its warnings.
            (["no width.png"],
             'image "no width.png": damaged PNG: Invalid IHDR data (Image width is zero in IHDR)'),
            (["3 bits.png"],
             'image "3 bits.png": damaged PNG: Invalid IHDR data (Invalid bit depth in IHDR'),
            (["missing.png"], 'cannot read image "missing.png"'),
            (["ok.png"] * 65536, "65536 images: a shape file holds at most 65535 frames"),
        ]
        before = sorted(os.listdir(self.dir))
        for images, message in cases:
            with self.subTest(images[0]):
                if ON_WINDOWS and len(images) > 1000:
                    self.skipTest("a Windows command line holds at most 32767 characters")
                for option in ("--palette", "--write-palette"):
                    result = self.tool("pack", *images, "-o", "out.shp", option,
                                       "test.pal" if option == "--palette" else "new.pal")
                    self.assertEqual(result.returncode, 1)
                    self.assertTrue(result.stderr.decode().startswith(f"shape-tool: {message}"),
                                    result.stderr)
                    self.assertEqual(sorted(os.listdir(self.dir)), before)


if __name__ == "__main__":
    unittest.main()
