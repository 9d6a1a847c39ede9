"""shape-tool gif: the whole animation as one GIF, read back by PIL and ImageMagick."""

import json
import os
import subprocess
import tempfile
import unittest

from PIL import Image

from cli_support import (SAMPLE_DIR, Record, color_table, frame, paint_rows, palette_file,
                         read_image, run, shape_file, test_palette, write)

PALETTE = palette_file(test_palette())
TABLE = color_table(PALETTE)


def gif_frames(path):
    """(loop count, [(duration ms, width, height, RGB pixels)]) of a GIF read by PIL."""
    with Image.open(path) as gif:
        loop = gif.info.get("loop")
        frames = []
        for n in range(gif.n_frames):
            gif.seek(n)
            frames.append((gif.info["duration"], gif.width, gif.height,
                           list(gif.convert("RGB").getdata())))
        return loop, frames


def on_canvas(rows, width, height, scale=1):
    """A frame centred on a canvas painted in entry 0, as the viewer centres it, scaled."""
    canvas = [[0] * width for _ in range(height)]
    top, left = (height - len(rows)) // 2, (width - (len(rows[0]) if rows else 0)) // 2
    for y, row in enumerate(rows):
        canvas[top + y][left:left + len(row)] = row
    scaled = [[i for i in row for _ in range(scale)] for row in canvas for _ in range(scale)]
    return paint_rows(scaled, TABLE)


class Canvas(unittest.TestCase):
    FRAMES = [[[1, 2, 3]], [[4], [5], [6]], [[7, 8], [9, 10]], [[11] * 4] * 3, [[0, 12], [13, 0]]]

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        write(os.path.join(self.dir, "Snow.Pal"), PALETTE)

    def gif(self, records, *options):
        write(os.path.join(self.dir, "Mouse.SHP"), shape_file(records))
        return run("gif", "-o", "out.gif", *options, cwd=self.dir)

    def test_frames_are_centred_on_the_largest_size(self):
        for scale in (1, 3):
            with self.subTest(scale=scale):
                result = self.gif([frame(rows) for rows in self.FRAMES], "--scale", scale)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                loop, frames = gif_frames(os.path.join(self.dir, "out.gif"))
                self.assertEqual(loop, 0)
                self.assertEqual(frames, [(100, 4 * scale, 3 * scale, on_canvas(rows, 4, 3, scale))
                                          for rows in self.FRAMES])

    def test_delay_goes_to_the_nearest_10_ms_and_loop_is_stored(self):
        cases = [(0, 0), (4, 0), (5, 10), (14, 10), (15, 20), (35, 40), (250, 250),
                 (655350, 655350)]
        for delay, shown in cases:
            with self.subTest(delay=delay):
                result = self.gif([frame([[1]]), frame([[2]])], "--delay-ms", delay, "--loop", 3)
                self.assertEqual(result.returncode, 0, result.stderr)
                loop, frames = gif_frames(os.path.join(self.dir, "out.gif"))
                self.assertEqual(loop, 3)
                self.assertEqual([f[0] for f in frames], [shown, shown])

    def test_damaged_frame_shows_empty(self):
        records = [frame(self.FRAMES[0]), Record(2, 2, 4, b"\x00\x05"), frame(self.FRAMES[3])]
        result = self.gif(records)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(),
                         r"^shape-tool: frame 1: damaged frame data \(.+\)\n$")
        _, frames = gif_frames(os.path.join(self.dir, "out.gif"))
        self.assertEqual([f[3] for f in frames],
                         [on_canvas(self.FRAMES[0], 4, 3), on_canvas([], 4, 3),
                          on_canvas(self.FRAMES[3], 4, 3)])

    def test_too_large_for_gif(self):
        result = self.gif([frame([[1] * 4096])], "--scale", 16)
        self.assertEqual(result.returncode, 1)
        self.assertIn("65536 x 16 pixels; a GIF holds at most 65535 a side", result.stderr.decode())
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out.gif")))


class SampleData(unittest.TestCase):
    def test_every_frame_with_its_delay(self):
        info = json.loads(run("info", "--json", cwd=SAMPLE_DIR).stdout)
        width = max(f["width"] for f in info["frame"])
        height = max(f["height"] for f in info["frame"])
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "cursor.gif")
            result = run("gif", "-o", out, "--scale", 2, cwd=SAMPLE_DIR)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            identify = subprocess.run(["identify", "-format", "%T %w %h\n", out],
                                      capture_output=True, text=True, check=True)
            self.assertEqual(identify.stdout.splitlines(),
                             [f"10 {2 * width} {2 * height}"] * info["frames"])

            result = run("export", "--all", "-o", os.path.join(tmp, "f.bmp"), cwd=SAMPLE_DIR)
            self.assertEqual(result.returncode, 0, result.stderr)
            _, frames = gif_frames(out)
            self.assertEqual(len(frames), info["frames"])
            for entry, (_, _, _, pixels) in zip(info["frame"], frames):
                with self.subTest(frame=entry["index"]):
                    w, h, painted = read_image(os.path.join(tmp, f"f{entry['index']}.bmp"), "BMP")
                    left, top = (width - w) // 2, (height - h) // 2
                    for y in range(h):
                        for x in range(w):
                            at = (2 * (top + y)) * 2 * width + 2 * (left + x)
                            if pixels[at] != painted[y * w + x]:
                                self.fail(f"pixel {x},{y}: {pixels[at]} != {painted[y * w + x]}")


if __name__ == "__main__":
    unittest.main()
