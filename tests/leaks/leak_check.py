"""The viewer and shape-tool, checked for leaks: the window started, stepped through every frame
forwards and backwards, 200 auto-play ticks, "Save all", closed; shape-tool exporting every frame.
Each runs on our sample data and on a small file with a damaged frame (its box and the failure
path on every paint).

  leak_check.py valgrind   memcheck (a non-sanitized build), suppressions in qt.supp
  leak_check.py lsan       LeakSanitizer (the asan build), suppressions in lsan.supp

A leak of any kind but "still reachable" (Qt's and fontconfig's caches that live to the end)
fails, and so does any memory error memcheck or AddressSanitizer finds."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from cli_support import END, Record, frame, literals, palette_file, shape_file, test_palette, write

DRIVER = os.environ["VIEWER_DRIVER"]
TOOL = os.environ["SHAPE_TOOL"]
SAMPLE_DIR = os.environ["QCP_SAMPLE_DIR"]
HERE = os.path.dirname(os.path.abspath(__file__))
FAILED = 99  # the exit status of a run in which a leak or a memory error was found
TICKS = 200


def damaged_shape_file():
    """Three frames; the second one's back copy reaches before the output."""
    damaged = Record(4, 4, 16, literals(bytes([1, 2])) + bytes([0x10, 9]) + END)
    return shape_file([frame([[1, 2], [0, 3]]), damaged, frame([[5, 0, 0, 6]])])


def checked(tool, command, cwd):
    """`command` under the leak checker `tool`; returns the completed process."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if tool == "valgrind":
        command = ["valgrind", "--tool=memcheck", "--leak-check=full",
                   "--show-leak-kinds=definite,indirect,possible",
                   "--errors-for-leak-kinds=definite,indirect,possible",
                   f"--error-exitcode={FAILED}", "--num-callers=40",
                   f"--suppressions={os.path.join(HERE, 'qt.supp')}", *command]
    else:
        env["ASAN_OPTIONS"] = f"detect_leaks=1:exitcode={FAILED}"
        env["LSAN_OPTIONS"] = f"suppressions={os.path.join(HERE, 'lsan.supp')}"
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=600)


class Leaks(unittest.TestCase):
    tool = "valgrind"

    def data_dir(self, shape):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        if shape is None:
            for name in ("Mouse.SHP", "Snow.Pal"):
                shutil.copy(os.path.join(SAMPLE_DIR, name), directory.name)
        else:
            write(os.path.join(directory.name, "Snow.Pal"), palette_file(test_palette()))
            write(os.path.join(directory.name, "Mouse.SHP"), shape)
        os.mkdir(os.path.join(directory.name, "out"))
        return directory.name

    def assertNoLeak(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace")[-6000:])

    def check_window(self, shape, frames, damaged):
        directory = self.data_dir(shape)
        result = checked(self.tool, [DRIVER, "--steps", "--ticks", str(TICKS), "--save-all",
                                     os.path.join(directory, "out", "cursor.bmp"), "--timeout",
                                     "500"], directory)
        self.assertNoLeak(result)
        lines = result.stdout.decode().splitlines()
        # The whole run took place: every step, the ticks, the files, the end of the loop.
        self.assertEqual(sum(line.startswith("shown=") for line in lines), 2 * frames + 2)
        self.assertIn(f"ticks={TICKS}", lines)
        self.assertEqual(len(os.listdir(os.path.join(directory, "out"))), frames)
        self.assertEqual(lines[-1], "loop=ended")
        self.assertEqual(any("Exception! Error!" in line for line in lines), damaged)

    def check_tool(self, shape, status):
        directory = self.data_dir(shape)
        result = checked(self.tool, [TOOL, "export", "--all", "-o", "out/cursor.bmp"], directory)
        self.assertEqual(result.returncode, status, result.stderr.decode(errors="replace")[-6000:])

    def test_window_on_sample_data(self):
        with open(os.path.join(SAMPLE_DIR, "Mouse.SHP"), "rb") as f:
            frames = int.from_bytes(f.read(2), "little")
        self.check_window(None, frames, damaged=False)

    def test_window_with_a_damaged_frame(self):
        self.check_window(damaged_shape_file(), 3, damaged=True)

    def test_shape_tool(self):
        self.check_tool(None, 0)
        self.check_tool(damaged_shape_file(), 1)


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in ("valgrind", "lsan"):
        sys.exit("usage: leak_check.py valgrind|lsan [unittest options]")
    Leaks.tool = sys.argv.pop(1)
    unittest.main()
