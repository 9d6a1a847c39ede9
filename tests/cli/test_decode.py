"""shape-tool decode: the exact bytes the decompressor produces for one frame."""

import json
import os
import subprocess
import tempfile
import unittest

from cli_support import (END, SAMPLE_DIR, TOOL, Record, color_table, encode_pixel_stream,
                         frame, linux_only, literals, paint, read_image, run, shape_file, write)

ROWS = [
    [[1, 2, 3], [4, 5, 6]],
    [[7, 0, 0], [0, 0, 8]],    # a zero run across the end of a row
    [[0] * 20] * 15,           # 300 zeros: runs of 255 and 45
    [[9] + [0] * 39] * 2,      # runs between pixels on every row
]
# Records whose output is not simply an encoded frame: (record, expected output).
ODD_RECORDS = [
    (Record(3, 2, 6, literals(b"\x05\x06") + END), b"\x05\x06"),  # ends early: 2 bytes only
    (Record(1, 1, 4, literals(b"\x00\x01\x00\x01") + END), b"\x00\x01\x00\x01"),  # 4 > 1 x 1
    (Record(0, 5, 0, END), b""),                                     # no pixels, no bytes
]
DAMAGED_RECORD_DATA = [
    bytes([0x00, 0x05]),        # back copy of 3 from distance 5 at write point 0
    literals(b"\x01\x02") + b"\xc0\x00\x10",  # short copy from position 4096, limit 4
]


class WellFormedFrames(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.path = os.path.join(self.tmp.name, "frames.shp")
        records = [frame(rows) for rows in ROWS] + [record for record, _ in ODD_RECORDS]
        write(self.path, shape_file(records))
        self.expected = ([encode_pixel_stream(rows) for rows in ROWS] +
                         [out for _, out in ODD_RECORDS])

    def test_output_is_the_decompressed_stream(self):
        for index, expected in enumerate(self.expected):
            with self.subTest(frame=index):
                result = run("decode", self.path, "--frame", index)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, expected)

                out = os.path.join(self.tmp.name, f"frame{index}.bin")
                result = run("decode", self.path, "--frame", index, "-o", out)
                self.assertEqual((result.returncode, result.stdout), (0, b""))
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), expected)

    def test_frame_must_name_a_frame(self):
        for frame_number in (len(self.expected), -1, 2147483647):
            with self.subTest(frame=frame_number):
                result = run("decode", self.path, "--frame", frame_number)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"is not in 0 ... {len(self.expected) - 1}", result.stderr.decode())


class WriteFailures(unittest.TestCase):
    @linux_only("/dev/full is a device of Linux")
    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_full_device_is_reported_and_kept(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "one.shp")
            write(path, shape_file([frame([[1, 2], [3, 4]])]))
            result = run("decode", path, "--frame", 0, "-o", "/dev/full")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(), 'shape-tool: Cannot create file "/dev/full". '
                             'No space left on device\n')
            self.assertTrue(os.path.exists("/dev/full"))
            with open("/dev/full", "wb") as full:
                result = subprocess.run([TOOL, "decode", path, "--frame", "0", "-o", "-"],
                                        stdout=full, stderr=subprocess.PIPE)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"cannot write to standard output", result.stderr)


class DamagedFrames(unittest.TestCase):
    def test_reason_on_stderr_exit_1_and_no_file(self):
        # Frame 0 is sound; 1 and 2 hold damaged commands; 3's record lies past the end; 4 is
        # the last record, whose literal run is cut off by the end of the file.
        good = frame([[1, 2], [3, 4]])
        records = [good] + [Record(2, 2, 4, data) for data in DAMAGED_RECORD_DATA]
        records += [good, Record(2, 2, 4, b"\x84\x01\x02")]
        data = shape_file(records, offsets={3: 0xFFFFFFF0})
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "damaged.shp")
            write(path, data)
            kept = os.path.join(tmp, "kept.bin")
            write(kept, b"earlier output")
            for index in range(1, len(records)):
                with self.subTest(frame=index):
                    out = os.path.join(tmp, f"frame{index}.bin")
                    for target in (out, kept):
                        result = run("decode", path, "--frame", index, "-o", target)
                        self.assertEqual(result.returncode, 1)
                        self.assertRegex(
                            result.stderr.decode(),
                            rf"^shape-tool: frame {index}: damaged frame data \(.+\)\n$")
                    self.assertFalse(os.path.exists(out))
                    with open(kept, "rb") as f:
                        self.assertEqual(f.read(), b"earlier output")
                    result = run("decode", path, "--frame", index)
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
            self.assertEqual(run("decode", path, "--frame", 0).returncode, 0)


class SampleData(unittest.TestCase):
    def test_decoded_streams_repaint_to_the_exported_frames(self):
        info = json.loads(run("info", "--json", cwd=SAMPLE_DIR).stdout)
        with open(os.path.join(SAMPLE_DIR, "Snow.Pal"), "rb") as f:
            table = color_table(f.read())
        with tempfile.TemporaryDirectory() as tmp:
            base = os.path.join(tmp, "frame.bmp")
            result = run("export", "--all", "-o", base, cwd=SAMPLE_DIR)
            self.assertEqual(result.returncode, 0, result.stderr)
            for entry in info["frame"]:
                index = entry["index"]
                with self.subTest(frame=index):
                    result = run("decode", "--frame", index, cwd=SAMPLE_DIR)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    stream = result.stdout
                    self.assertEqual(len(stream), entry["stream_length"])
                    width, height = entry["width"], entry["height"]
                    exported = read_image(os.path.join(tmp, f"frame{index}.bmp"), "BMP")
                    self.assertEqual(exported, (width, height, paint(width, height, stream, table)))


if __name__ == "__main__":
    unittest.main()
