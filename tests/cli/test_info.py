"""shape-tool info: the frame table, as text and as JSON, on the sample data and on damaged
files."""

import json
import os
import tempfile
import unittest

from cli_support import SAMPLE_DIR, frame, palette_file, run, shape_file, test_palette, write

GOOD = frame([[1, 2, 0], [0, 0, 3]])


class SampleData(unittest.TestCase):
    def test_json_matches_what_the_generator_drew(self):
        with open(os.path.join(SAMPLE_DIR, "frames.json")) as f:
            drawn = json.load(f)
        result = run("info", "--json", cwd=SAMPLE_DIR)  # SHAPE defaults to Mouse.SHP
        self.assertEqual(result.returncode, 0, result.stderr)
        info = json.loads(result.stdout)
        self.assertEqual(info["frames"], drawn["frames"])
        self.assertEqual(len(info["frame"]), info["frames"])
        file_size = os.path.getsize(os.path.join(SAMPLE_DIR, "Mouse.SHP"))
        for got, want in zip(info["frame"], drawn["frame"]):
            with self.subTest(frame=want["index"]):
                keys = ("index", "width", "height", "stream_length")
                self.assertEqual({k: got[k] for k in keys}, {k: want[k] for k in keys})
                self.assertGreaterEqual(got["offset"], 2 + 4 * info["frames"])
                self.assertLessEqual(got["offset"] + 10, file_size)

    def test_text_has_a_row_per_frame(self):
        info = json.loads(run("info", "--json", cwd=SAMPLE_DIR).stdout)
        result = run("info", os.path.join(SAMPLE_DIR, "Mouse.SHP"))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertTrue(lines[0].endswith(f": {info['frames']} frames"), lines[0])
        self.assertEqual(lines[1].split(), ["index", "offset", "width", "height", "stream_length"])
        rows = [[int(v) for v in line.split()] for line in lines[2:]]
        self.assertEqual(rows, [[f["index"], f["offset"], f["width"], f["height"],
                                 f["stream_length"]] for f in info["frame"]])


class DamagedFiles(unittest.TestCase):
    def info(self, data, *options):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "damaged.shp")
            write(path, data)
            return run("info", path, *options)

    def test_frames_outside_the_file_are_marked_and_the_rest_reported(self):
        # Three records, of which frame 1's lies at 0xFFFFFFFF + 2 (past the end, never wrapped
        # to offset 1) and frame 2's header starts 4 bytes before the end of the file.
        size = len(shape_file([GOOD] * 3))
        bad_records = shape_file([GOOD] * 3, offsets={1: 0xFFFFFFFF, 2: size - 4 - 2})
        # The table fits; both entries point outside the file.
        bad_table = b"\x02\x00" + b"\xff\xff\xff\xff" * 2
        cases = [
            ("records outside", bad_records, ["ok", "damaged", "damaged"]),
            ("table entries outside", bad_table, ["damaged", "damaged"]),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                result = self.info(data, "--json")
                self.assertEqual(result.returncode, 0, result.stderr)
                info = json.loads(result.stdout)
                self.assertEqual(info["frames"], len(expected))
                self.assertEqual([e["index"] for e in info["frame"]], list(range(len(expected))))
                for entry, state in zip(info["frame"], expected):
                    if state == "ok":
                        self.assertEqual(entry, {"index": entry["index"], "offset": 14,
                                                 "width": GOOD.width, "height": GOOD.height,
                                                 "stream_length": GOOD.stream_length})
                    else:
                        self.assertEqual(set(entry), {"index", "error"})
                        self.assertTrue(entry["error"])

                text = self.info(data)
                self.assertEqual(text.returncode, 0)
                rows = text.stdout.decode().splitlines()[2:]
                self.assertEqual(["damaged" if "damaged:" in row else "ok" for row in rows],
                                 expected)

    def test_file_without_frames_has_an_empty_table(self):
        result = self.info(b"\x00\x00", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout), {"frames": 0, "frame": []})

    def test_file_too_short_for_its_offset_table_is_no_shape_file(self):
        # A palette read as a shape file: its first two bytes declare 1026 frames.
        cases = [
            ("palette", palette_file(test_palette()), 1026, 768),
            ("table cut off", b"\x02\x00" + b"\xff\xff\xff\xff", 2, 6),
            ("one byte short", shape_file([GOOD] * 3)[:13], 3, 13),
        ]
        for name, data, count, size in cases:
            with self.subTest(name):
                for options in ([], ["--json"]):
                    result = self.info(data, *options)
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertRegex(result.stderr.decode(),
                                     rf'^shape-tool: ".*damaged.shp" is not a shape file: it '
                                     rf'declares {count} frames, whose offset table needs '
                                     rf'{2 + 4 * count} bytes, but the file has {size} bytes\n$')

    def test_unreadable_files_exit_1(self):
        cases = [
            ("one byte", b"\x01", "shorter than 2 bytes"),
            ("empty", b"", "cannot read shape file"),
            ("missing", None, "No such file or directory"),
        ]
        for name, data, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "x.shp")
                if data is not None:
                    write(path, data)
                result = run("info", path, "--json")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"shape-tool: "), result.stderr)
                self.assertIn(message, result.stderr.decode())


if __name__ == "__main__":
    unittest.main()
