"""shape-tool's conventions: help, version, and wrong usage (exit 2, one line and a hint on
stderr)."""

import os
import subprocess
import tempfile
import unittest

from cli_support import SAMPLE_DIR, TOOL, linux_only, run


class HelpAndVersion(unittest.TestCase):
    def test_help_prints_usage_on_stdout(self):
        for args in (["--help"], ["-h"], ["help"], ["info", "--help"], ["decode", "-h"],
                     ["export", "--help"], ["gif", "--help"], ["pack", "--help"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(b"Usage: shape-tool"))
                self.assertEqual(result.stderr, b"")

    def test_version(self):
        result = run("--version")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), f"shape-tool {os.environ['QCP_VERSION']}\n")


class WrongUsage(unittest.TestCase):
    # Run where no data files exist: each mistake must be found before any file is read.
    CASES = [
        ([], "no command given"),
        (["bogus"], "unknown command 'bogus'"),
        (["--version", "x"], "unexpected argument 'x'"),
        (["info", "--bogus"], "unknown option '--bogus'"),
        (["export", "--frmae", "1", "-o", "x.bmp"], "unknown option '--frmae'"),
        (["info", "a.shp", "b.shp"], "unexpected argument 'b.shp'"),
        (["info", "--json", "--json"], "option --json given twice"),
        (["info", "--json=yes"], "option --json takes no value"),
        (["decode"], "decode needs --frame N"),
        (["decode", "--frame"], "option --frame needs a value"),
        (["decode", "--frame", "one"], "option --frame: 'one' is not a whole number"),
        (["decode", "--frame", "1x"], "option --frame: '1x' is not a whole number"),
        (["decode", "--frame", ""], "option --frame: '' is not a whole number"),
        (["decode", "--frame", "0", "-o", ""], "option -o: the file name is empty"),
        (["export", "--all"], "export needs -o OUT"),
        (["export", "-o", "x.bmp"], "export needs --frame N, --all or --sheet COLS"),
        (["export", "--all", "--frame", "0", "-o", "x.bmp"],
         "give one of --frame N, --all and --sheet COLS"),
        (["export", "--all", "-o", "x.bmp", "--format", "gif"],
         "option --format: 'gif' is neither bmp nor png"),
        (["export", "--all", "-o", ""], "option -o: the file name is empty"),
        (["export", "--all", "-o", "-"], "option -o: standard output ('-') cannot be used with --all"),
        (["export", "--frame", "2147483648", "-o", "x.bmp"], "is not a whole number"),
        (["export", "--frame=-2147483649", "-o", "x.bmp"], "is not a whole number"),
        (["gif"], "gif needs -o OUT.gif"),
        (["gif", "-o", "x.gif", "--scale", "0"], "option --scale: 0 is not in 1 ... 16"),
        (["gif", "-o", "x.gif", "--scale", "17"], "option --scale: 17 is not in 1 ... 16"),
        (["gif", "-o", "x.gif", "--delay-ms", "-1"],
         "option --delay-ms: -1 is not in 20 ... 655350"),
        (["gif", "-o", "x.gif", "--loop", "65536"], "option --loop: 65536 is not in 0 ... 65535"),
        (["pack", "-o", "x.shp", "--palette", "p"], "pack needs at least one IMAGE"),
        (["pack", "a.png", "-o", "x.shp", "--palette", "p", "-j", "0"],
         "option -j: 0 is not in 1 ... 1024"),
        (["export", "--all", "-o", "x.bmp", "--jobs", "1025"],
         "option --jobs: 1025 is not in 1 ... 1024"),
        (["export", "--all", "-o", "x.bmp", "-j", "2", "--jobs", "2"],
         "give either -j N or --jobs N, not both"),
        (["pack", "a.png", "--palette", "p"], "pack needs -o OUT.SHP"),
        (["pack", "a.png", "-o", "x.shp"],
         "pack needs either --palette PAL or --write-palette PAL"),
        (["pack", "a.png", "-o", "x.shp", "--palette", "p", "--write-palette", "q"],
         "pack needs either --palette PAL or --write-palette PAL"),
        (["pack", "a.png", "-o", "-", "--palette", "p"],
         "option -o: standard output ('-') cannot be used with pack"),
        (["pack", "a.png", "-o", "x.shp", "--write-palette", "-"],
         "option --write-palette: standard output ('-') cannot be used with pack"),
        (["pack", "a.png", "-o", "x", "--write-palette", "x"],
         "-o and --write-palette name the same file 'x'"),
        (["pack", "a.png", "-o", "sub/../x", "--write-palette", "./x"],
         "-o and --write-palette name the same file"),
    ]

    def test_wrong_usage_exits_2_with_one_line_and_a_hint(self):
        with tempfile.TemporaryDirectory() as empty:
            for args, message in self.CASES:
                with self.subTest(args=args):
                    result = run(*args, cwd=empty)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    stderr = result.stderr.decode()
                    lines = stderr.splitlines()
                    self.assertEqual(len(lines), 2, stderr)
                    self.assertTrue(lines[0].startswith("shape-tool: "), stderr)
                    self.assertIn(message, lines[0])
                    self.assertEqual(lines[1], "Try 'shape-tool --help'.")
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(os.listdir(empty), [])


@linux_only("/dev/full is a device of Linux")
@unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
class StandardOutputFull(unittest.TestCase):
    # Whatever a command prints, it has not succeeded until the output has been written.
    CASES = [["--help"], ["--version"], ["info", "--help"], ["info"], ["info", "--json"],
             ["decode", "--frame", "0"], ["export", "--frame", "0", "-o", "-"]]

    def test_failed_write_exits_1_with_the_reason(self):
        for args in self.CASES:
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([TOOL, *args], cwd=SAMPLE_DIR, stdout=full,
                                        stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), "shape-tool: cannot write to standard "
                                 "output: No space left on device\n")


if __name__ == "__main__":
    unittest.main()
