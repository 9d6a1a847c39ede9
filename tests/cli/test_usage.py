"""shape-tool's conventions: help, version, and wrong usage (exit 2, usage on stderr)."""

import os
import tempfile
import unittest

from cli_support import run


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
        (["bogus"], 'unknown command "bogus"'),
        (["info", "--bogus"], 'unknown option "--bogus"'),
        (["info", "a.shp", "b.shp"], 'unexpected argument "b.shp"'),
        (["info", "--json", "--json"], "option --json given twice"),
        (["info", "--json=yes"], "option --json takes no value"),
        (["decode"], "decode needs --frame N"),
        (["decode", "--frame"], "option --frame needs a value"),
        (["decode", "--frame", "one"], 'option --frame: "one" is not a whole number'),
        (["decode", "--frame", "1x"], 'option --frame: "1x" is not a whole number'),
        (["decode", "--frame", ""], 'option --frame: "" is not a whole number'),
        (["export", "--all"], "export needs -o OUT"),
        (["export", "-o", "x.bmp"], "export needs --frame N or --all"),
        (["export", "--all", "--frame", "0", "-o", "x.bmp"], "give either --frame N or --all"),
        (["export", "--all", "-o", "x.bmp", "--format", "gif"],
         'option --format: "gif" is neither bmp nor png'),
        (["export", "--frame", "2147483648", "-o", "x.bmp"], "is not a whole number"),
        (["export", "--frame=-2147483649", "-o", "x.bmp"], "is not a whole number"),
        (["gif"], "gif needs -o OUT.gif"),
        (["gif", "-o", "x.gif", "--scale", "0"], "option --scale: 0 is not in 1 ... 16"),
        (["gif", "-o", "x.gif", "--scale", "17"], "option --scale: 17 is not in 1 ... 16"),
        (["gif", "-o", "x.gif", "--delay-ms", "-1"],
         "option --delay-ms: -1 is not in 0 ... 655350"),
        (["gif", "-o", "x.gif", "--loop", "65536"], "option --loop: 65536 is not in 0 ... 65535"),
        (["pack", "-o", "x.shp", "--palette", "p"], "pack needs at least one IMAGE"),
        (["pack", "a.png", "--palette", "p"], "pack needs -o OUT.SHP"),
        (["pack", "a.png", "-o", "x.shp"],
         "pack needs either --palette PAL or --write-palette PAL"),
        (["pack", "a.png", "-o", "x.shp", "--palette", "p", "--write-palette", "q"],
         "pack needs either --palette PAL or --write-palette PAL"),
    ]

    def test_wrong_usage_exits_2_with_usage_on_stderr(self):
        with tempfile.TemporaryDirectory() as empty:
            for args, message in self.CASES:
                with self.subTest(args=args):
                    result = run(*args, cwd=empty)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    stderr = result.stderr.decode()
                    self.assertTrue(stderr.startswith("shape-tool: "), stderr)
                    self.assertIn(message, stderr.splitlines()[0])
                    self.assertIn("Usage: shape-tool", stderr)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(os.listdir(empty), [])


if __name__ == "__main__":
    unittest.main()
