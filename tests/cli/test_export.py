"""shape-tool export: frames painted by the renderer, written as BMP or PNG, one file or a
numbered series."""

import json
import os
import re
import tempfile
import unittest

from cli_support import (SAMPLE_DIR, SEP, Record, color_table, frame, linux_only, literals,
                         paint_rows, palette_file, read_image, run, shape_file, shown_name,
                         shown_path, test_palette, write)

PALETTE = palette_file(test_palette())
TABLE = color_table(PALETTE)
DAMAGE = re.compile(r"^shape-tool: frame (\d+): damaged frame data \((.+)\)$")


def rows_of(width, height, seed):
    """A frame of recognisable indices with a zero run crossing every row end."""
    return [[0 if x >= width - 1 else 1 + (seed * 31 + y * width + x) % 255 for x in range(width)]
            for y in range(height)]


class Workspace(unittest.TestCase):
    """A temporary directory holding Snow.Pal and a shape file built from `self.frames`."""

    frames = [rows_of(2, 2, 0), rows_of(3, 1, 1), rows_of(1, 3, 2)]

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        write(self.file("Snow.Pal"), PALETTE)
        write(self.file("Mouse.SHP"), shape_file([frame(rows) for rows in self.frames]))

    def file(self, name):
        return os.path.join(self.dir, name)

    def export(self, *args):
        return run("export", *args, cwd=self.dir)

    def assertShows(self, path, rows, image_format="BMP"):
        expected = (len(rows[0]), len(rows), paint_rows(rows, TABLE))
        self.assertEqual(read_image(path, image_format), expected)


class OneFrame(Workspace):
    # The renderer's index rule: past the last frame -> frame 0, then below 0 -> the last.
    CASES = [(0, 0), (1, 1), (2, 2), (3, 0), (7, 0), (-1, 2), (-3, 2), (2147483647, 0),
             (-2147483648, 2)]

    def test_index_rule(self):
        for number, shown in self.CASES:
            with self.subTest(frame=number):
                result = self.export("--frame", number, "-o", "out.bmp")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertShows(self.file("out.bmp"), self.frames[shown])

    def test_name_is_used_as_given_and_png_holds_the_same_pixels(self):
        # The name's extension chooses the format, in any letter case; --format wins over it.
        cases = [("picture", [], "BMP"), ("picture.png", [], "PNG"), ("P.PNG", [], "PNG"),
                 ("picture.pngx", [], "BMP"), ("p.bmp", ["--format", "png"], "PNG"),
                 ("x.png", ["--format", "bmp"], "BMP")]
        for name, options, image_format in cases:
            with self.subTest(name=name, options=options):
                result = self.export("--frame", 1, "-o", name, *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertShows(self.file(name), self.frames[1], image_format)


    def test_dash_writes_the_file_to_standard_output(self):
        for image_format in ("bmp", "png"):
            with self.subTest(format=image_format):
                options = ["--frame", 1, "--format", image_format]
                self.assertEqual(self.export(*options, "-o", "file").returncode, 0)
                result = self.export(*options, "-o", "-")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(self.file("file"), "rb") as f:
                    self.assertEqual(result.stdout, f.read())
                self.assertFalse(os.path.exists(self.file("-")))


class PaletteBesideShape(Workspace):
    def test_default_palette_is_read_from_the_folder_of_the_shape_file(self):
        other = test_palette()[::-1]  # a different colour for every index
        os.mkdir(self.file("other"))
        os.mkdir(self.file("bare"))
        write(self.file("other/Mouse.SHP"), shape_file([frame(self.frames[0])]))
        write(self.file("other/SNOW.PAL"), palette_file(other))  # the letter-case rule holds
        write(self.file("bare/Mouse.SHP"), shape_file([frame(self.frames[0])]))
        cases = [
            ([os.path.join("other", "Mouse.SHP")], color_table(palette_file(other))),
            ([os.path.join("other", "Mouse.SHP"), "--palette", "Snow.Pal"], TABLE),
        ]
        for args, table in cases:
            with self.subTest(args=args):
                result = self.export(*args, "--frame", 0, "-o", "out.bmp")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                rows = self.frames[0]
                self.assertEqual(read_image(self.file("out.bmp"), "BMP"),
                                 (len(rows[0]), len(rows), paint_rows(rows, table)))
        result = self.export(os.path.join("bare", "Mouse.SHP"), "--frame", 0, "-o", "out.bmp")
        self.assertEqual(result.returncode, 1)
        self.assertIn(f'cannot read palette file "{shown_name("bare/Snow.Pal")}"',
                      result.stderr.decode())


class AllFrames(Workspace):
    frames = [rows_of(1 + i, 2 + i % 3, i) for i in range(12)]

    def test_numbered_files_hold_every_frame(self):
        for image_format in ("BMP", "PNG"):
            with self.subTest(format=image_format):
                out = os.path.join("out", "cursor.bmp")
                os.mkdir(self.file("out"))
                result = self.export("--all", "-o", out, "--format", image_format.lower())
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                # 0 to 11 without leading zeros; the chosen name itself is never written.
                self.assertEqual(sorted(os.listdir(self.file("out"))),
                                 sorted(f"cursor{i}.bmp" for i in range(12)))
                for i, rows in enumerate(self.frames):
                    self.assertShows(self.file(f"out/cursor{i}.bmp"), rows, image_format)
                for name in os.listdir(self.file("out")):
                    os.remove(self.file(os.path.join("out", name)))
                os.rmdir(self.file("out"))

    def test_number_goes_before_the_last_four_characters(self):
        cases = [("frame", "f{}rame", "BMP"), ("ab", "{}ab", "BMP"), ("x.png", "x{}.png", "PNG")]
        for chosen, pattern, image_format in cases:
            with self.subTest(chosen=chosen):
                result = self.export("--all", "-o", chosen)
                self.assertEqual(result.returncode, 0, result.stderr)
                for i in (0, 5, 11):
                    self.assertShows(self.file(pattern.format(i)), self.frames[i], image_format)
                self.assertFalse(os.path.exists(self.file(chosen)))


class DamagedFrames(Workspace):
    # 0 and 2 sound; 1 a back copy before the output; 3 a record past the end of the file;
    # 4 a frame of width 0 (empty, not damaged); 5 the last record, its literal run cut off.
    frames = [rows_of(3, 2, 0), rows_of(2, 2, 1)]

    def setUp(self):
        super().setUp()
        good = [frame(rows) for rows in self.frames]
        records = [good[0], Record(3, 2, 6, b"\x00\x05"), good[1], good[1],
                   Record(0, 4, 0, literals(b"\x01")), Record(2, 2, 4, b"\x84\x01")]
        write(self.file("Mouse.SHP"), shape_file(records, offsets={3: 0xFFFFFFFF}))

    def test_damaged_frames_are_reported_and_written_empty(self):
        result = self.export("--all", "-o", "f.bmp")
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual([DAMAGE.match(line).group(1) for line in lines], ["1", "3", "5"], lines)
        self.assertShows(self.file("f0.bmp"), self.frames[0])
        self.assertShows(self.file("f2.bmp"), self.frames[1])
        for i in (1, 3, 4, 5):
            self.assertEqual(os.path.getsize(self.file(f"f{i}.bmp")), 0, i)

    def test_one_damaged_frame(self):
        for image_format in ("bmp", "png"):
            with self.subTest(format=image_format):
                result = self.export("--frame", 1, "-o", "one", "--format", image_format)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr.decode(), DAMAGE.pattern[:-1] + r"\n$")
                self.assertEqual(os.path.getsize(self.file("one")), 0)

    def test_messages_and_files_are_the_same_for_every_number_of_jobs(self):
        seen = set()
        for jobs in (["-j", "1"], ["-j", "2"], ["--jobs", "6"], []):
            out = os.path.join(self.dir, "j" + "".join(jobs))
            os.mkdir(out)
            result = self.export("--all", "-o", os.path.join(out, "f.bmp"), *jobs)
            self.assertEqual(result.returncode, 1)
            files = tuple((name, open(os.path.join(out, name), "rb").read())
                          for name in sorted(os.listdir(out)))
            seen.add((result.stderr, files))
        self.assertEqual(len(seen), 1)

    def test_empty_frame_is_an_empty_file_without_error(self):
        for image_format in ("bmp", "png"):
            with self.subTest(format=image_format):
                result = self.export("--frame", 4, "-o", "empty", "--format", image_format)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(os.path.getsize(self.file("empty")), 0)


class Sheet(Workspace):
    """export --sheet COLS: every frame in one picture of cells as large as the largest frame."""

    frames = [rows_of(3, 2, 0), rows_of(1, 1, 1), rows_of(2, 4, 2), rows_of(3, 1, 3),
              rows_of(2, 3, 4)]

    def expected_sheet(self, columns, frames, damaged=()):
        """Rows of palette indices: each frame centred in its cell, the rest index 0."""
        width = max(len(rows[0]) for rows in frames)
        height = max(len(rows) for rows in frames)
        sheet = [[0] * (columns * width) for _ in range(-(-len(frames) // columns) * height)]
        for i, rows in enumerate(frames):
            if i in damaged:
                continue
            left = i % columns * width + (width - len(rows[0])) // 2
            top = i // columns * height + (height - len(rows)) // 2
            for y, row in enumerate(rows):
                sheet[top + y][left:left + len(row)] = row
        return sheet

    def test_frames_stand_centred_in_their_cells(self):
        # Cells of 3 x 4; the last row of cells is not full for 2 and 3 columns.
        for columns in (1, 2, 3, 5, 8):
            for image_format in ("PNG", "BMP"):
                with self.subTest(columns=columns, format=image_format):
                    result = self.export("--sheet", columns, "-o", "sheet." + image_format)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertShows(self.file("sheet." + image_format),
                                     self.expected_sheet(columns, self.frames), image_format)

    def test_format_option_and_standard_output(self):
        self.assertEqual(self.export("--sheet", 2, "-o", "s.bmp", "--format", "png").returncode, 0)
        self.assertShows(self.file("s.bmp"), self.expected_sheet(2, self.frames), "PNG")
        result = self.export("--sheet", 2, "-o", "-", "--format", "png")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(self.file("s.bmp"), "rb") as f:
            self.assertEqual(result.stdout, f.read())

    def test_damaged_frames_leave_their_cells_empty(self):
        # Frame 1 a back copy before the output (its size still counts), 2 past the end of the
        # file, 3 without pixels (0 x 2).
        good = frame(rows_of(2, 2, 5))
        records = [good, Record(4, 3, 6, b"\x00\x05"), good, Record(0, 2, 0, literals(b"\x01")),
                   good]
        write(self.file("Mouse.SHP"), shape_file(records, offsets={2: 0xFFFFFFFF}))
        for jobs in ("1", "4"):
            with self.subTest(jobs=jobs):
                result = self.export("--sheet", 2, "-o", "s.png", "-j", jobs)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.decode().splitlines()
                self.assertEqual([DAMAGE.match(line).group(1) for line in lines], ["1", "2"])
                shown = [rows_of(2, 2, 5), [[0] * 4] * 3, [[0]], [[0]], rows_of(2, 2, 5)]
                self.assertShows(self.file("s.png"), self.expected_sheet(2, shown), "PNG")

    def test_too_large_a_sheet_is_refused(self):
        # Five cells of 65535 x 255: 83,556,225 pixels, more than 2^26. Only the records' sizes
        # are looked at.
        large = Record(65535, 255, 1, b"\x81\x01\x80")
        write(self.file("Mouse.SHP"), shape_file([large] * 5))
        for columns, size in ((5, "327675 x 255"), (2, "131070 x 765")):
            with self.subTest(columns=columns):
                result = self.export("--sheet", columns, "-o", "s.png")
                self.assertEqual((result.returncode, result.stderr.decode()), (1, (
                    f"shape-tool: the frames would make a sheet of {size} pixels, more than "
                    f"67108864 ({columns} x {-(-5 // columns)} cells of 65535 x 255)\n")))
                self.assertFalse(os.path.exists(self.file("s.png")))

    def test_wrong_usage(self):
        cases = [
            (["--sheet", "0"], "option --sheet: 0 is not in 1 ... 65535"),
            (["--sheet", "2", "--all"], "give one of --frame N, --all and --sheet COLS"),
            (["--sheet", "2", "--frame", "0"], "give one of --frame N, --all and --sheet COLS"),
            ([], "export needs --frame N, --all or --sheet COLS"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                result = self.export(*options, "-o", "s.png")
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.decode().startswith(f"shape-tool: {message}\n"),
                                result.stderr)


class UnusableInput(Workspace):
    CASES = [
        ("palette missing", {"Snow.Pal": None}, [], 'cannot read palette file "Snow.Pal"'),
        ("palette short", {"Snow.Pal": PALETTE[:767]}, [], "shorter than 768 bytes"),
        ("other palette missing", {}, ["--palette", "other.pal"], '"other.pal"'),
        ("shape missing", {"Mouse.SHP": None}, [], 'cannot read shape file "Mouse.SHP"'),
        ("shape of one byte", {"Mouse.SHP": b"\x01"}, [], "shorter than 2 bytes"),
        ("shape without frames", {"Mouse.SHP": b"\x00\x00"}, [], "has no frames"),
    ]

    def test_nothing_is_written(self):
        for name, files, options, message in self.CASES:
            with self.subTest(name):
                self.setUp()
                for file_name, data in files.items():
                    os.remove(self.file(file_name))
                    if data is not None:
                        write(self.file(file_name), data)
                before = sorted(os.listdir(self.dir))
                for mode in (["--all"], ["--frame", "0"]):
                    result = self.export(*mode, *options, "-o", "out.bmp")
                    self.assertEqual(result.returncode, 1)
                    self.assertTrue(result.stderr.startswith(b"shape-tool: "), result.stderr)
                    self.assertIn(message, result.stderr.decode())
                    self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_names_are_found_regardless_of_letter_case(self):
        os.rename(self.file("Snow.Pal"), self.file("SNOW.PAL"))
        os.rename(self.file("Mouse.SHP"), self.file("mouse.shp"))
        result = self.export("--frame", 2, "-o", "out.bmp")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertShows(self.file("out.bmp"), self.frames[2])


class WriteFailures(Workspace):
    def test_missing_folder(self):
        result = self.export("--frame", 0, "-o", "no/such/dir/out.bmp")
        self.assertEqual(result.returncode, 1)
        path = shown_path(os.path.join(os.path.realpath(self.dir), "no/such/dir/out.bmp"))
        self.assertEqual(result.stderr.decode(),
                         f'shape-tool: Cannot create file "{path}". No such file or directory\n')

    @linux_only("/dev/full is a device of Linux")
    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_full_device(self):
        for image_format in ("bmp", "png"):
            with self.subTest(format=image_format):
                result = self.export("--frame", 0, "-o", "/dev/full", "--format", image_format)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), 'shape-tool: Cannot create file '
                                 '"/dev/full". No space left on device\n')

    def test_series_stops_at_the_first_file_that_cannot_be_written(self):
        os.mkdir(self.file("out1.bmp"))
        result = self.export("--all", "-o", "out.bmp")
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(),
                         r'^shape-tool: Cannot create file ".*' + re.escape(SEP) +
                         r'out1\.bmp"\. Is a directory\n$')
        self.assertShows(self.file("out0.bmp"), self.frames[0])
        self.assertFalse(os.path.exists(self.file("out2.bmp")))


class SampleData(unittest.TestCase):
    def test_every_frame_as_bmp_and_png(self):
        info = json.loads(run("info", "--json", cwd=SAMPLE_DIR).stdout)
        with tempfile.TemporaryDirectory() as tmp:
            for image_format in ("bmp", "png"):
                result = run("export", "--all", "-o", os.path.join(tmp, f"s.{image_format}"),
                             "--format", image_format, cwd=SAMPLE_DIR)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(len(os.listdir(tmp)), 2 * info["frames"])
            for entry in info["frame"]:
                with self.subTest(frame=entry["index"]):
                    bmp = read_image(os.path.join(tmp, f"s{entry['index']}.bmp"), "BMP")
                    png = read_image(os.path.join(tmp, f"s{entry['index']}.png"), "PNG")
                    self.assertEqual(bmp[:2], (entry["width"], entry["height"]))
                    self.assertEqual(png, bmp)


if __name__ == "__main__":
    unittest.main()
