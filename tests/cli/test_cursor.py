"""shape-tool cursor: X cursor files (read back by libXcursor), Windows .ani and .cur files (read
back by our own parser, and by PIL where it can), theme folders, and the refusals that write
nothing."""

import io
import json
import os
import unittest

from PIL import Image

from cursor_readers import load_xcursor_library, parse_ani, parse_cur, read_xcursor
from cli_support import (SAMPLE_DIR, FolderTest, Record, color_table, frame, palette_file, run,
                         shape_file, test_palette, write)

PALETTE_COLOURS = test_palette()
PALETTE = palette_file(PALETTE_COLOURS)
TABLE = color_table(PALETTE)
HAVE_XCURSOR = os.environ.get("QCP_HAVE_XCURSOR") == "1"
XCURSOR = load_xcursor_library() if HAVE_XCURSOR else None
CLEAR = (0, 0, 0, 0)


def on_canvas(rows, width, height, table=TABLE):
    """RGBA rows of a frame of palette indices centred on a transparent canvas: index 0
    transparent, every other index opaque in its colour."""
    canvas = [[CLEAR] * width for _ in range(height)]
    top, left = (height - len(rows)) // 2, (width - (len(rows[0]) if rows else 0)) // 2
    for y, row in enumerate(rows):
        for x, index in enumerate(row):
            canvas[top + y][left + x] = (*table[index], 255) if index else CLEAR
    return canvas


def pil_rows(data):
    """RGBA rows of a .cur file as PIL reads it."""
    with Image.open(io.BytesIO(data)) as image:
        assert image.format == "CUR", image.format
        pixels = list(image.convert("RGBA").getdata())
        return [pixels[y * image.width:(y + 1) * image.width] for y in range(image.height)]


def kind(path):
    with open(path, "rb") as f:
        head = f.read(12)
    return {b"RIFF": "ani", b"\0\0\2\0": "cur", b"Xcur": "xcursor"}.get(head[:4], head)


class Workspace(FolderTest):
    """A temporary directory holding Snow.Pal and, once `shape` is called, Mouse.SHP."""

    palette = PALETTE

    def shape(self, records):
        write(self.file("Mouse.SHP"), shape_file(records))

    def cursor(self, *args):
        return run("cursor", *args, cwd=self.dir)

    def written(self, *args):
        result = self.cursor(*args)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
        return result

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def assertCurShows(self, data, rows, hotspot):
        width, height, hot, read = parse_cur(data)
        self.assertEqual(((width, height), hot), ((len(rows[0]), len(rows)), hotspot))
        self.assertEqual(read, rows)
        self.assertEqual(pil_rows(data), rows)

    def assertAniShows(self, data, pictures, hotspot):
        header, others, icons = parse_ani(data)
        self.assertEqual(header, dict(size=36, frames=len(pictures), steps=len(pictures),
                                      width=0, height=0, bits=0, planes=0, rate=6, flags=1))
        self.assertEqual(set(others), set())  # a uniform rate: no "rate", no "seq "
        self.assertEqual(len(icons), len(pictures))
        for n, (icon, rows) in enumerate(zip(icons, pictures)):
            with self.subTest(frame=n):
                self.assertCurShows(icon, rows, hotspot)

    def assertXcursorShows(self, path, pictures, hotspot):
        images = read_xcursor(XCURSOR, path)
        self.assertEqual(len(images), len(pictures))
        for n, (image, rows) in enumerate(zip(images, pictures)):
            with self.subTest(frame=n):
                width, height = len(rows[0]), len(rows)
                self.assertEqual((image["width"], image["height"], image["size"]),
                                 (width, height, max(width, height)))
                self.assertEqual((image["hot"], image["delay"]), (hotspot, 100))
                self.assertEqual(image["rows"], rows)


class SmallShapes(Workspace):
    # Entry 7 has the colour of entry 0: index 7 shows it opaque, index 0 stays transparent.
    SHARED = palette_file([PALETTE_COLOURS[0] if i == 7 else c
                           for i, c in enumerate(PALETTE_COLOURS)])
    FRAMES = [[[1, 0, 7], [7, 2, 0], [0, 0, 3]], [[4, 5], [6, 0]], [[8, 9, 10, 11, 12]]]

    palette = SHARED

    def setUp(self):
        super().setUp()
        self.table = color_table(self.SHARED)
        self.shape([frame(rows) for rows in self.FRAMES])
        # The canvas is 5 x 3; frame 1 stands at 1,0, frame 2 at 0,1.
        self.pictures = [on_canvas(rows, 5, 3, self.table) for rows in self.FRAMES]

    def test_each_format_shows_every_frame_centred_with_index_0_transparent(self):
        self.assertEqual(self.pictures[0][1][1:4], [(*self.table[7], 255), (*self.table[2], 255),
                                                    CLEAR])
        self.written("-o", "out.ani", "--hotspot", "4,2")  # the bottom right pixel
        self.assertAniShows(self.read("out.ani"), self.pictures, (4, 2))
        for n in range(3):
            with self.subTest(frame=n):
                self.written("-o", f"out{n}.cur", "--frame", n, "--hotspot", "4,0")
                self.assertCurShows(self.read(f"out{n}.cur"), self.pictures[n], (4, 0))
        if XCURSOR:
            self.written("-o", "out.cursor", "--hotspot", "0,2")
            self.assertXcursorShows(self.file("out.cursor"), self.pictures, (0, 2))

    def test_one_frame(self):
        self.shape([frame([[0, 1]])])
        self.written("-o", "one.ani")
        self.assertAniShows(self.read("one.ani"), [[[CLEAR, (*self.table[1], 255)]]], (0, 0))
        if XCURSOR:
            self.written("-o", "one")
            self.assertXcursorShows(self.file("one"), [[[CLEAR, (*self.table[1], 255)]]], (0, 0))

    def test_frame_index_follows_the_viewer(self):
        for given, shown in [("3", 0), ("-1", 2), ("-30", 2), ("2147483647", 0), ("1", 1)]:
            with self.subTest(frame=given):
                self.written("-o", "f.cur", "--frame", given)
                self.assertEqual(parse_cur(self.read("f.cur"))[3], self.pictures[shown])

    def test_the_format_follows_the_name_and_format_wins(self):
        cases = [(["-o", "a.ANI"], "ani"), (["-o", "b.Cur"], "cur"),
                 (["-o", "c.cur", "--format", "ani"], "ani"),
                 (["-o", "d.ani", "--format", "cur"], "cur")]
        if XCURSOR:
            cases += [(["-o", "e.png"], "xcursor"), (["-o", "f"], "xcursor"),
                      (["-o", "g.ani", "--format", "xcursor"], "xcursor")]
        for args, expected in cases:
            with self.subTest(args=args):
                self.written(*args)
                self.assertEqual(kind(self.file(args[1])), expected)

    def test_delay_ms(self):
        # Whole jiffies in an .ani, said when they change the delay; exact in an X cursor file.
        for ms, rate, told in [(250, 15, ""), (70, 4, "shape-tool: d.ani: delays of 70 ms become "
                                                      "67 ms (whole 1/60 s)\n")]:
            with self.subTest(ms=ms):
                result = self.cursor("-o", "d.ani", "--delay-ms", ms)
                self.assertEqual((result.returncode, result.stderr.decode()), (0, told))
                header, others, _ = parse_ani(self.read("d.ani"))
                self.assertEqual((header["rate"], set(others)), (rate, set()))
        if XCURSOR:
            self.written("-o", "d", "--delay-ms", "70")
            self.assertEqual({i["delay"] for i in read_xcursor(XCURSOR, self.file("d"))}, {70})

    def test_standard_output(self):
        result = self.written("-o", "-", "--format", "ani")
        self.assertAniShows(result.stdout, self.pictures, (0, 0))


@unittest.skipUnless(XCURSOR, "this build writes no X cursor files")
class Theme(Workspace):
    """--theme writes a theme of one pointer as `theme` writes one: cursors/default and its
    other names as links to it."""

    NAMES = ["arrow", "default", "left_arrow", "left_ptr", "top_left_arrow"]

    def assertTheme(self, index):
        cursors = self.file("icons/Snowy/cursors")
        self.assertEqual(sorted(os.listdir(cursors)), self.NAMES)
        self.assertFalse(os.path.islink(os.path.join(cursors, "default")))
        for alias in set(self.NAMES) - {"default"}:
            self.assertEqual(os.readlink(os.path.join(cursors, alias)), "default")
        self.assertEqual(self.read("icons/Snowy/index.theme").decode().splitlines(), index)

    def test_theme_folder(self):
        self.shape([frame([[1, 2], [3, 0]])])
        for attempt in range(2):  # and once more over the theme it wrote
            with self.subTest(attempt=attempt):
                self.written("--theme", "Snowy", "-o", "icons", "--hotspot", "1,1")
                self.written("-o", "plain", "--hotspot", "1,1")
                self.assertTheme(["[Icon Theme]", "Name=Snowy", "X-Made-By=shape-tool"])
                self.assertEqual(self.read("icons/Snowy/cursors/default"), self.read("plain"))
        self.assertEqual(sorted(os.listdir(self.file("icons"))), ["Snowy"])

    def test_over_a_theme_of_an_earlier_version_nothing_is_written_through_its_links(self):
        self.shape([frame([[1, 2], [3, 0]])])
        os.makedirs(self.file("icons/Snowy/cursors"))
        write(self.file("icons/Snowy/index.theme"),
              b"[Icon Theme]\nName=Snowy\nComment=Snowy pointer, made with shape-tool\n")
        write(self.file("outside"), b"kept")
        # The links of an earlier theme, or of a user's hand: one into a loop, one out of it.
        os.symlink("default", self.file("icons/Snowy/cursors/left_ptr"))
        os.symlink("../../../outside", self.file("icons/Snowy/cursors/default"))
        os.symlink("../../../outside", self.file("icons/Snowy/cursors/arrow"))
        self.written("--theme", "Snowy", "-o", "icons")
        self.assertTheme(["[Icon Theme]", "Name=Snowy", "X-Made-By=shape-tool"])
        self.assertEqual(self.read("outside"), b"kept")

    def test_inherits_scales_and_delay(self):
        self.shape([frame([[1, 2], [3, 0]]), frame([[4]])])
        self.written("--theme", "Snowy", "-o", "icons", "--inherits", "Adwaita", "--scales", "2,1",
                     "--delay-ms", "250", "--hotspot", "1,0")
        self.assertTheme(["[Icon Theme]", "Name=Snowy", "Inherits=Adwaita",
                          "X-Made-By=shape-tool"])
        images = read_xcursor(XCURSOR, self.file("icons/Snowy/cursors/default"))
        self.assertEqual([(i["size"], i["width"], i["hot"], i["delay"]) for i in images],
                         [(2, 2, (1, 0), 250)] * 2 + [(4, 4, (2, 0), 250)] * 2)
        self.assertEqual(images[3]["rows"][0][:2], [(*TABLE[4], 255)] * 2)

    def test_a_folder_it_did_not_make_is_kept(self):
        self.shape([frame([[1]])])
        os.makedirs(self.file("icons/Snowy/cursors"))
        write(self.file("icons/Snowy/cursors/mine"), b"mine")
        result = self.cursor("--theme", "Snowy", "-o", "icons")
        self.assertEqual((result.returncode, result.stderr.decode()), (
            1, f'shape-tool: Cannot create folder "{os.path.join(self.dir, "icons", "Snowy")}". '
               'It was not made by shape-tool (its index.theme has no line '
               '"X-Made-By=shape-tool"); it is kept.\n'))
        self.assertEqual(os.listdir(self.file("icons")), ["Snowy"])
        self.assertEqual(os.listdir(self.file("icons/Snowy/cursors")), ["mine"])


@unittest.skipIf(HAVE_XCURSOR, "this build has libXcursor")
class WithoutXcursor(Workspace):
    def test_x_cursor_forms_say_so(self):
        self.shape([frame([[1]])])
        for args in [["-o", "x"], ["--theme", "T", "-o", "icons"]]:
            with self.subTest(args=args):
                result = self.cursor(*args)
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (1, "shape-tool: X cursor files need libXcursor, which this "
                                     "build lacks\n"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["Mouse.SHP", "Snow.Pal"])
        self.written("-o", "x.ani")


class Refusals(Workspace):
    """Each case: the frames, the arguments, the exit status and a part of the message; none
    writes anything."""

    WIDE = Record(257, 1, 257, bytes([0x80 | 63]) + bytes([1] * 63) + b"\x80")  # too wide
    DAMAGED = Record(2, 2, 4, b"\x00\x05")  # a copy from before the output

    CASES = [
        ([frame([[1]]), WIDE], ["-o", "x.ani"], 1,
         "frame 1 is 257 x 1 pixels; an .ani cursor holds at most 256 x 256"),
        ([frame([[1]]), WIDE], ["-o", "x.cur", "--frame", "0"], 1,
         "frame 1 is 257 x 1 pixels; a .cur cursor holds at most 256 x 256"),
        ([frame([[1] * 3] * 2)], ["-o", "x.ani", "--hotspot", "3,0"], 1,
         "the hotspot 3,0 lies outside the canvas of 3 x 2 pixels (0,0 to 2,1)"),
        ([frame([[1] * 3] * 2)], ["-o", "x.cur", "--hotspot", "0,2"], 1,
         "the hotspot 0,2 lies outside the canvas"),
        ([frame([[1] * 3] * 2)], ["-o", "x.ani", "--hotspot", "-1,0"], 1,
         "the hotspot -1,0 lies outside the canvas"),
        ([frame([[1]])], ["-o", "x.ani", "--hotspot", "3"], 2, "is not X,Y"),
        ([frame([[1]])], ["-o", "x.ani", "--hotspot", "1,y"], 2, "option --hotspot: 'y'"),
        ([frame([[1]])], ["-o", "x.ani", "--format", "png"], 2,
         "option --format: 'png' is neither xcursor, ani nor cur"),
        ([frame([[1]])], ["--theme", "T", "-o", "icons.ani"], 2,
         "option --theme: a theme holds X cursor files, not an .ani cursor"),
        ([frame([[1]])], ["--theme", "T", "-o", "icons", "--format", "cur"], 2,
         "a theme holds X cursor files, not a .cur cursor"),
        ([frame([[1]])], ["--theme", "a/b", "-o", "icons"], 2,
         "option --theme: 'a/b' holds '/'; a name holds letters, digits, spaces, '-', '_' and '.'"),
        ([frame([[1]])], ["--theme", "a\nb", "-o", "icons"], 2, "holds byte 10"),
        ([frame([[1]])], ["--theme", "CON", "-o", "icons"], 2,
         "option --theme: 'CON' is a name Windows keeps for a device"),
        ([frame([[1]])], ["--theme", "T", "-o", "icons", "--inherits", ".x"], 2,
         "option --inherits: '.x' starts with a space or a dot"),
        ([frame([[1]])], ["--theme", "T", "-o", "icons", "--scales", "0"], 2,
         "option --scales: scale 0 is not in 1 to 8"),
        ([frame([[1]])], ["--theme", "T", "-o", "icons", "--scales", "1,2,1"], 2,
         "option --scales: scale 1 is given twice"),
        ([frame([[1]])], ["--theme", "T", "-o", "icons", "--scales", "1,"], 2,
         "option --scales: '' is not a whole number"),
        ([frame([[1]])], ["-o", "x.ani", "--scales", "2"], 2,
         "option --scales: only a theme (--theme NAME) has it"),
        ([frame([[1]])], ["-o", "x.ani", "--inherits", "A"], 2,
         "option --inherits: only a theme (--theme NAME) has it"),
        ([frame([[1]])], ["-o", "x.ani", "--delay-ms", "0"], 2,
         "option --delay-ms: 0 is not in 1 ... 60000"),
        ([frame([[1]])], ["-o", "x.cur", "--delay-ms", "100"], 2,
         "option --delay-ms: a .cur cursor holds one frame"),
        ([frame([[1]])], ["--theme", "T", "-o", "-"], 2, "cannot be used with --theme"),
        ([frame([[1]])], ["-o", "x.ani", "--frame", "0"], 2,
         "option --frame: an .ani cursor holds every frame; only a .cur holds one"),
        ([frame([[1]])], [], 2, "cursor needs -o OUT"),
        ([frame([[1]]), DAMAGED, frame([[2]]), DAMAGED], ["-o", "x.ani"], 1,
         "shape-tool: frame 1: damaged frame data ("),
        ([frame([[1]]), DAMAGED], ["-o", "x.cur", "--frame", "-1"], 1,
         "shape-tool: frame 1: damaged frame data ("),
    ]
    if HAVE_XCURSOR:
        CASES += [
            ([frame([[1]]), Record(32768, 1, 2, b"\x00\x00\x80")], ["-o", "x"], 1,
             "frame 1 is 32768 x 1 pixels; an X cursor file holds at most 32767 x 32767"),
            ([frame([[1]]), DAMAGED], ["--theme", "T", "-o", "icons"], 1,
             "shape-tool: frame 1: damaged frame data ("),
            ([frame([[1]])], ["--theme", "T", "-o", "icons", "--hotspot", "1,0"], 1,
             "the hotspot 1,0 lies outside the canvas of 1 x 1 pixels (0,0 to 0,0)"),
        ]

    def test_refusals_write_nothing(self):
        for records, args, status, message in self.CASES:
            with self.subTest(args=args, message=message):
                self.shape(records)
                result = self.cursor(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(result.stdout, b"")
                self.assertEqual(sorted(os.listdir(self.dir)), ["Mouse.SHP", "Snow.Pal"])

    def test_every_damaged_frame_is_reported(self):
        self.shape([frame([[1]]), self.DAMAGED, frame([[2]]), self.DAMAGED])
        lines = self.cursor("-o", "x.ani").stderr.decode().splitlines()
        self.assertEqual([line.split(":")[1] for line in lines], [" frame 1", " frame 3"])

    def test_a_cur_of_a_sound_frame_ignores_damaged_ones(self):
        self.shape([frame([[1]]), self.DAMAGED])
        self.written("-o", "x.cur", "--frame", "0")
        # The damaged frame's record still sizes the canvas.
        self.assertEqual(parse_cur(self.read("x.cur"))[3], on_canvas([[1]], 2, 2))


class SampleData(Workspace):
    """The sample cursor, with the test palette (whose entry 0 no other entry shares), against
    `export --all --format png` centred on the canvas."""

    def test_every_frame_shows_as_exported(self):
        shape = os.path.join(SAMPLE_DIR, "Mouse.SHP")
        info = json.loads(run("info", shape, "--json").stdout)
        width = max(f["width"] for f in info["frame"])
        height = max(f["height"] for f in info["frame"])
        run("export", shape, "--palette", "Snow.Pal", "--all", "--format", "png", "-o", "f.png",
            cwd=self.dir)
        pictures = []
        for n in range(info["frames"]):
            with Image.open(self.file(f"f{n}.png")) as image:
                pixels = list(image.convert("RGB").getdata())
                w, h = image.size
            canvas = [[CLEAR] * width for _ in range(height)]
            top, left = (height - h) // 2, (width - w) // 2
            for y in range(h):
                for x in range(w):
                    colour = pixels[y * w + x]
                    canvas[top + y][left + x] = CLEAR if colour == TABLE[0] else (*colour, 255)
            pictures.append(canvas)

        args = [shape, "--palette", "Snow.Pal", "--hotspot", "5,7"]
        self.written(*args, "-o", "sample.ani")
        self.assertAniShows(self.read("sample.ani"), pictures, (5, 7))
        self.written(*args, "-o", "sample.cur", "--frame", 5)
        self.assertCurShows(self.read("sample.cur"), pictures[5], (5, 7))
        if XCURSOR:
            self.written(*args, "-o", "sample")
            self.assertXcursorShows(self.file("sample"), pictures, (5, 7))


if __name__ == "__main__":
    unittest.main()
