"""The .ani and .cur files of shape-tool cursor as the system's own cursor loader reads them
(Wine's LoadImageW with LR_LOADFROMFILE): the frame count, the rate, the hotspot and the first
frame's pixels, against what the file holds by the tests' own reader."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))

from cursor_readers import parse_ani, parse_cur  # noqa: E402
from wine_program import run  # noqa: E402

TOOL = os.environ["SHAPE_TOOL"]
PROBE = os.environ["CURSOR_LOADER_PROBE"]
SAMPLE_DIR = os.environ["QCP_SAMPLE_DIR"]


def windows_name(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class SystemCursorLoader(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def load(self, *args):
        """Writes the sample as OUT with `args`, then loads it with the probe: (file bytes,
        frames, rate, hotspot, rows of (r, g, b, a))."""
        out = os.path.join(self.dir, args[0])
        result = subprocess.run([TOOL, "cursor", os.path.join(SAMPLE_DIR, "Mouse.SHP"), "-o",
                                 windows_name(out), *args[1:]], capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        probe = run([PROBE, windows_name(out)])
        self.assertEqual(probe.returncode, 0, probe.stderr)
        lines = probe.stdout.splitlines()
        fields = dict(line.split(" ", 1) for line in lines[:4])
        width, height = map(int, fields["size"].split())
        rows = [[(int(p, 16) >> 16 & 255, int(p, 16) >> 8 & 255, int(p, 16) & 255, int(p, 16) >> 24)
                 for p in line.split()] for line in lines[4:4 + height]]
        self.assertEqual([len(row) for row in rows], [width] * height)
        with open(out, "rb") as f:
            data = f.read()
        return (data, int(fields["frames"]), int(fields["rate"]),
                tuple(map(int, fields["hotspot"].split())), rows)

    def assertSamePixels(self, shown, written):
        # Where the file holds a transparent pixel only the alpha counts.
        self.assertEqual(len(shown), len(written))
        for y, (got, want) in enumerate(zip(shown, written)):
            got = [p if p[3] else (0, 0, 0, 0) for p in got]
            want = [tuple(p) if p[3] else (0, 0, 0, 0) for p in want]
            self.assertEqual(got, want, f"row {y}")

    def test_animated_cursor_plays_every_frame_at_100_ms(self):
        data, frames, rate, hotspot, rows = self.load("Mine.ani", "--hotspot", "3,5")
        header, _, icons = parse_ani(data)
        self.assertEqual((frames, rate), (header["frames"], 6))
        _, _, written_hotspot, written = parse_cur(icons[0])
        self.assertEqual(hotspot, written_hotspot)
        self.assertEqual(hotspot, (3, 5))
        self.assertSamePixels(rows, written)

    def test_one_frame_cursor(self):
        data, frames, _, hotspot, rows = self.load("Mine.cur", "--frame", "5", "--hotspot", "0,0")
        _, _, written_hotspot, written = parse_cur(data)
        self.assertEqual((frames, hotspot), (1, written_hotspot))
        self.assertSamePixels(rows, written)


if __name__ == "__main__":
    unittest.main()
