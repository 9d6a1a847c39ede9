"""The Windows scheme of shape-tool theme, installed as a Windows user installs it: its
install.inf run by `rundll32 setupapi.dll,InstallHinfSection DefaultInstall 128 .\\install.inf`
in its folder, under Wine. What the installer did is checked, not its exit status (Wine's ends 0
also when it installs nothing): the scheme's value under HKCU\\Control Panel\\Cursors\\Schemes
holds the 17 roles in order, the role values under HKCU\\Control Panel\\Cursors name the same
files and the scheme, the files are where they say, byte for byte; and the system's own loader
(LoadImageW at each scale's size, GetCursorFrameInfo) finds each scale with its hotspot and the
frames with their rates."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))

from cli_support import frame, palette_file, shape_file, test_palette, write  # noqa: E402
from cursor_readers import parse_ani, parse_cur_sizes  # noqa: E402
from wine_program import run  # noqa: E402

TOOL = os.environ["SHAPE_TOOL"]
PROBE = os.environ["CURSOR_LOADER_PROBE"]
WINE_RUN = os.environ["WINE_RUN"]
PREFIX = os.environ["WINE_PREFIX"]

# A scheme of its own, so that nothing else in the prefix answers for it.
NAME = f"Qcp Test {os.getpid()}"
ROLES = ["Arrow", "Help", "AppStarting", "Wait", "Crosshair", "IBeam", "NWPen", "No", "SizeNS",
         "SizeWE", "SizeNWSE", "SizeNESW", "SizeAll", "UpArrow", "Hand", "Pin", "Person"]

THEME = f"""\
[theme]
name = "{NAME}"
scales = [1, 2, 3]

[cursors.default]
shape = "Arrow.SHP"
hotspot = [1, 2]
delay_ms = [100, 400]

[cursors.pointer]
shape = "Hand.SHP"
hotspot = [3, 1]

[cursors.no-drop]
shape = "Arrow.SHP"
delay_ms = 250
"""

# pointer: (file, canvas width, height, hotspot, jiffies of each frame)
FILES = {"default": ("default.ani", 3, 3, (1, 2), [6, 24]),
         "pointer": ("pointer.cur", 4, 2, (3, 1), [0]),
         "no-drop": ("no-drop.ani", 3, 3, (0, 0), [15, 15])}
SCHEME = {"Arrow": "default.ani", "No": "no-drop.ani", "Hand": "pointer.cur"}


def windows_name(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*args, cwd=None):
    return run([WINE_RUN, *args], cwd=cwd)


def registry_values(key):
    """{name: data} of the values of `key` as `reg query` prints them ("" for the default)."""
    result = wine("reg", "query", key)
    values = {}
    for line in result.stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            name = "" if parts[0] == "(Default)" else parts[0]
            values[name] = parts[2] if len(parts) > 2 else ""
    return values


class SchemeInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        write(os.path.join(cls.tmp, "Snow.Pal"), palette_file(test_palette()))
        write(os.path.join(cls.tmp, "Arrow.SHP"), shape_file(
            [frame([[1, 2, 0], [3, 0, 4], [0, 5, 6]]), frame([[7, 8], [9, 10]])]))
        write(os.path.join(cls.tmp, "Hand.SHP"), shape_file([frame([[1, 2, 3, 4], [0, 5, 6, 0]])]))
        write(os.path.join(cls.tmp, "Theme.toml"), THEME.encode())
        result = subprocess.run([TOOL, "theme", windows_name(os.path.join(cls.tmp, "Theme.toml")),
                                 "-o", windows_name(os.path.join(cls.tmp, "out")),
                                 "--only", "windows"], capture_output=True, timeout=120)
        assert result.returncode == 0, result.stderr
        cls.scheme = os.path.join(cls.tmp, "out", NAME + "-windows")
        cls.installed = os.path.join(PREFIX, "drive_c", "windows", "Cursors", NAME)
        cls.install = wine("rundll32", "setupapi.dll,InstallHinfSection", "DefaultInstall", "128",
                           ".\\install.inf", cwd=cls.scheme)

    @classmethod
    def tearDownClass(cls):
        wine("reg", "delete", "HKCU\\Control Panel\\Cursors\\Schemes", "/v", NAME, "/f")
        shutil.rmtree(cls.installed, ignore_errors=True)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def paths(self):
        return [f"%SystemRoot%\\Cursors\\{NAME}\\{SCHEME[role]}" if role in SCHEME else ""
                for role in ROLES]

    def test_the_scheme_and_the_current_cursors_are_registered(self):
        schemes = registry_values("HKCU\\Control Panel\\Cursors\\Schemes")
        self.assertIn(NAME, schemes, (self.install.stdout, self.install.stderr))
        self.assertEqual(schemes[NAME].split(","), self.paths())
        current = registry_values("HKCU\\Control Panel\\Cursors")
        self.assertEqual(current[""], NAME)
        self.assertEqual([current.get(role) for role in ROLES], self.paths())

    def test_the_files_are_where_the_scheme_says(self):
        self.assertEqual(sorted(os.listdir(self.installed)), sorted(SCHEME.values()))
        for name in SCHEME.values():
            with self.subTest(name=name):
                with open(os.path.join(self.installed, name), "rb") as got, \
                        open(os.path.join(self.scheme, name), "rb") as made:
                    self.assertEqual(got.read(), made.read())

    def test_each_installed_file_lists_every_scale(self):
        for pointer, (name, width, height, hotspot, jiffies) in FILES.items():
            with self.subTest(pointer=pointer):
                with open(os.path.join(self.installed, name), "rb") as f:
                    data = f.read()
                icons = parse_ani(data)[2] if name.endswith(".ani") else [data]
                for icon in icons:
                    self.assertEqual(
                        [(w, h, hot) for w, h, hot, _ in parse_cur_sizes(icon)],
                        [(width * s, height * s, (hotspot[0] * s, hotspot[1] * s))
                         for s in (1, 2, 3)])

    def test_the_system_loads_every_scale_and_every_frame(self):
        for pointer, (name, width, height, hotspot, jiffies) in FILES.items():
            for scale in (1, 2, 3):
                with self.subTest(pointer=pointer, scale=scale):
                    probe = run([PROBE, f"%SystemRoot%\\Cursors\\{NAME}\\{name}",
                                 str(width * scale), str(height * scale)])
                    self.assertEqual(probe.returncode, 0, probe.stderr)
                    lines = probe.stdout.splitlines()
                    fields = dict(line.split(" ", 1) for line in lines[:4])
                    self.assertEqual(fields["size"], f"{width * scale} {height * scale}")
                    self.assertEqual(fields["hotspot"],
                                     f"{hotspot[0] * scale} {hotspot[1] * scale}")
                    if name.endswith(".ani"):
                        self.assertEqual(int(fields["frames"]), len(jiffies))
                        self.assertEqual(lines[-1], "rates " + " ".join(map(str, jiffies)))


if __name__ == "__main__":
    unittest.main()
