"""shape-tool gif: the whole animation as one GIF whose frames, read back and composited by PIL
(and measured by ImageMagick), show exactly the exported frames centred on the canvas."""

import json
import os
import subprocess
import tempfile
import unittest

from PIL import Image

from cli_support import (SAMPLE_DIR, TOOL, Record, color_table, frame, paint_rows, palette_file,
                         run, shape_file, test_palette, write)

PALETTE = palette_file(test_palette())
TABLE = color_table(PALETTE)


def gif_frames(path):
    """(loop count, [(duration ms, width, height, RGB pixels)]) of a GIF read by PIL, each frame
    composited over the ones before it."""
    with Image.open(path) as gif:
        loop = gif.info.get("loop")
        frames = []
        for n in range(gif.n_frames):
            gif.seek(n)
            frames.append((gif.info["duration"], gif.width, gif.height,
                           list(gif.convert("RGB").getdata())))
        return loop, frames


def gif_layout(data):
    """(colour table entries, [(disposal, transparent, left, top, width, height)]) from the bytes
    of a GIF file, walking its blocks."""
    table = 2 << (data[10] & 7) if data[10] & 0x80 else 0
    at, control, images = 13 + 3 * table, (0, False), []
    while data[at] != 0x3B:
        if data[at] == 0x21:
            if data[at + 1] == 0xF9:
                control = (data[at + 3] >> 2 & 7, bool(data[at + 3] & 1))
            at += 2
        else:
            images.append(control + tuple(int.from_bytes(data[at + 1 + 2 * k:at + 3 + 2 * k],
                                                         "little") for k in range(4)))
            at += 11  # the descriptor and the LZW code size (no local tables are written)
        while data[at]:
            at += data[at] + 1
        at += 1
    return table, images


def scaled(rows, scale):
    return [[i for i in row for _ in range(scale)] for row in rows for _ in range(scale)]


def on_canvas(rows, width, height, scale=1):
    """A frame centred on a canvas painted in entry 0, as the viewer centres it, scaled."""
    canvas = [[0] * width for _ in range(height)]
    top, left = (height - len(rows)) // 2, (width - (len(rows[0]) if rows else 0)) // 2
    for y, row in enumerate(rows):
        canvas[top + y][left:left + len(row)] = row
    return paint_rows(scaled(canvas, scale), TABLE)


def exported_on_canvas(directory, shape, palette, width, height, scale):
    """Every frame as `export --all --format png` writes it, centred on the canvas in palette
    entry 0, scaled; a frame exported as an empty file shows the canvas alone."""
    background = color_table(open(palette, "rb").read())[0]
    out = os.path.join(directory, "f.png")
    run("export", shape, "--palette", palette, "--all", "--format", "png", "-o", out)
    count = json.loads(run("info", shape, "--json").stdout)["frames"]
    pictures = []
    for n in range(count):
        canvas = [[background] * width for _ in range(height)]
        path = os.path.join(directory, f"f{n}.png")
        if os.path.getsize(path):
            with Image.open(path) as image:
                w, h = image.size
                pixels = list(image.convert("RGB").getdata())
            top, left = (height - h) // 2, (width - w) // 2
            for y in range(h):
                canvas[top + y][left:left + w] = pixels[y * w:(y + 1) * w]
        pictures.append([p for row in scaled(canvas, scale) for p in row])
    return pictures


class Workspace(unittest.TestCase):
    """A temporary directory holding Snow.Pal and a shape file made of `records`."""

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        write(self.file("Snow.Pal"), PALETTE)

    def file(self, name):
        return os.path.join(self.dir, name)

    def gif(self, records, *options):
        write(self.file("Mouse.SHP"), shape_file(records))
        return run("gif", "-o", "out.gif", *options, cwd=self.dir)

    def assertShowsExports(self, scale):
        """Each composited GIF frame is the exported frame centred on the canvas."""
        info = json.loads(run("info", self.file("Mouse.SHP"), "--json").stdout)
        width = max([f["width"] for f in info["frame"] if "width" in f] + [1])
        height = max([f["height"] for f in info["frame"] if "height" in f] + [1])
        expected = exported_on_canvas(self.dir, self.file("Mouse.SHP"), self.file("Snow.Pal"),
                                      width, height, scale)
        _, frames = gif_frames(self.file("out.gif"))
        self.assertEqual(len(frames), len(expected))
        for n, ((_, w, h, pixels), picture) in enumerate(zip(frames, expected)):
            with self.subTest(frame=n):
                self.assertEqual((w, h), (width * scale, height * scale))
                self.assertTrue(pixels == picture, f"frame {n} differs")


class Canvas(Workspace):
    FRAMES = [[[1, 2, 3]], [[4], [5], [6]], [[7, 8], [9, 10]], [[11] * 4] * 3, [[0, 12], [13, 0]]]

    def test_frames_are_centred_on_the_largest_size(self):
        for scale in (1, 3):
            with self.subTest(scale=scale):
                result = self.gif([frame(rows) for rows in self.FRAMES], "--scale", scale)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                loop, frames = gif_frames(self.file("out.gif"))
                self.assertEqual(loop, 0)
                self.assertEqual(frames, [(100, 4 * scale, 3 * scale, on_canvas(rows, 4, 3, scale))
                                          for rows in self.FRAMES])

    def test_varied_sizes_and_a_damaged_frame_show_as_exported(self):
        wide = [[(x * 7 + y) % 5 for x in range(40)] for y in range(3)]
        tall = [[(x + y * 3) % 9 for x in range(3)] for y in range(30)]
        records = [frame(wide), frame(tall), Record(2, 2, 4, b"\x00\x05"), frame([[8]]),
                   frame(tall), frame([[0] * 5] * 5), frame(wide), Record(0, 0, 0, b"\x80")]
        for scale in (1, 2):
            with self.subTest(scale=scale):
                result = self.gif(records, "--scale", scale)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr.decode(),
                                 r"^shape-tool: frame 2: damaged frame data \(.+\)\n$")
                self.assertShowsExports(scale)

    def test_later_frames_cover_only_what_changes(self):
        still = [[1, 2, 3, 4]] * 4
        moved = [[1, 2, 3, 4]] * 3 + [[1, 9, 3, 4]]
        result = self.gif([frame(still), frame(still), frame(moved)])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.file("out.gif"), "rb") as f:
            table, images = gif_layout(f.read())
        self.assertEqual(table, 8)  # 5 colours shown, so a transparent index is left over
        self.assertEqual([image[2:] for image in images],
                         [(0, 0, 4, 4), (0, 0, 1, 1), (1, 3, 1, 1)])

    def test_delay_goes_to_the_nearest_10_ms_and_loop_is_stored(self):
        cases = [(20, 20), (24, 20), (25, 30), (35, 40), (250, 250), (655350, 655350)]
        for delay, shown in cases:
            with self.subTest(delay=delay):
                result = self.gif([frame([[1]]), frame([[2]])], "--delay-ms", delay, "--loop", 3)
                self.assertEqual(result.returncode, 0, result.stderr)
                loop, frames = gif_frames(self.file("out.gif"))
                self.assertEqual(loop, 3)
                self.assertEqual([f[0] for f in frames], [shown, shown])

    def test_every_number_of_jobs_gives_the_same_file(self):
        # Frames large enough to be coded on several threads.
        wide = [[1 + (x * x + 7 * y) % 23 for x in range(2000)] for y in range(30)]
        changed = [row[:] for row in wide]
        for y in range(30):
            changed[y][100:1900] = [1 + (x + y) % 5 for x in range(1800)]
        self.assertEqual(self.gif([frame(wide), frame(changed), frame(wide)], "-j", 1)
                         .returncode, 0)
        with open(self.file("out.gif"), "rb") as f:
            one = f.read()
        for option in (["-j", 2], ["--jobs", 5], []):
            with self.subTest(option=option):
                result = run("gif", "-o", "-", *option, cwd=self.dir)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout == one)
        self.assertShowsExports(1)

    def test_wrong_jobs_are_refused(self):
        for options, message in [(["-j", 0], "option -j: 0 is not in 1 ... 1024"),
                                 (["--jobs", 1025], "option --jobs: 1025 is not in 1 ... 1024"),
                                 (["-j", 2, "--jobs", 2], "give either -j N or --jobs N, not both")]:
            with self.subTest(options=options):
                result = self.gif([frame([[1]])], *options)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 [f"shape-tool: {message}", "Try 'shape-tool --help'."])

    def test_delays_under_20_ms_are_refused(self):
        for delay in (19, 10, 0, -20):
            with self.subTest(delay=delay):
                result = self.gif([frame([[1]])], "--delay-ms", delay)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 [f"shape-tool: option --delay-ms: {delay} is not in 20 ... "
                                  "655350", "Try 'shape-tool --help'."])
                self.assertFalse(os.path.exists(self.file("out.gif")))

    def test_standard_output(self):
        records = [frame(rows) for rows in self.FRAMES]
        self.assertEqual(self.gif(records).returncode, 0)
        result = run("gif", "-o", "-", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(self.file("out.gif"), "rb") as f:
            self.assertEqual(result.stdout, f.read())
        self.assertFalse(os.path.exists(self.file("-")))

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_full_standard_output_fails(self):
        write(self.file("Mouse.SHP"), shape_file([frame([[1]])]))
        with open("/dev/full", "wb") as full:
            result = subprocess.run([TOOL, "gif", "-o", "-"], cwd=self.dir, stdout=full,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, "shape-tool: cannot write to standard output: No space left on "
                          "device\n"))

    def test_damaged_frame_shows_empty(self):
        records = [frame(self.FRAMES[0]), Record(2, 2, 4, b"\x00\x05"), frame(self.FRAMES[3])]
        result = self.gif(records)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(),
                         r"^shape-tool: frame 1: damaged frame data \(.+\)\n$")
        _, frames = gif_frames(self.file("out.gif"))
        self.assertEqual([f[3] for f in frames],
                         [on_canvas(self.FRAMES[0], 4, 3), on_canvas([], 4, 3),
                          on_canvas(self.FRAMES[3], 4, 3)])

    def test_too_large_for_gif(self):
        result = self.gif([frame([[1] * 4096])], "--scale", 16)
        self.assertEqual(result.returncode, 1)
        self.assertIn("65536 x 16 pixels; a GIF holds at most 65535 a side", result.stderr.decode())
        self.assertFalse(os.path.exists(self.file("out.gif")))


class SampleData(unittest.TestCase):
    def test_every_frame_shows_as_exported(self):
        info = json.loads(run("info", "--json", cwd=SAMPLE_DIR).stdout)
        width = max(f["width"] for f in info["frame"])
        height = max(f["height"] for f in info["frame"])
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "cursor.gif")
            result = run("gif", "-o", out, "--scale", 2, cwd=SAMPLE_DIR)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            identify = subprocess.run(["identify", "-format", "%T %W %H\n", out],
                                      capture_output=True, text=True, check=True)
            self.assertEqual(identify.stdout.splitlines(),
                             [f"10 {2 * width} {2 * height}"] * info["frames"])

            expected = exported_on_canvas(tmp, os.path.join(SAMPLE_DIR, "Mouse.SHP"),
                                          os.path.join(SAMPLE_DIR, "Snow.Pal"), width, height, 2)
            _, frames = gif_frames(out)
            self.assertEqual(len(frames), info["frames"])
            for n, ((_, _, _, pixels), picture) in enumerate(zip(frames, expected)):
                with self.subTest(frame=n):
                    self.assertTrue(pixels == picture, f"frame {n} differs")


if __name__ == "__main__":
    unittest.main()
