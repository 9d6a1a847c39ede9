"""The Windows zip as a user gets it: one folder, named after the package and its version, that
holds what its README names; unpacked alone into an empty folder, the tool reads the sample data
beside it and the viewer, a GUI program, answers --version on the standard output it was
started with; and the README, with Windows line ends, names every command of the tool."""

import os
import re
import tempfile
import unittest
import zipfile

from wine_program import run as run_command

ZIP = os.environ["QCP_WINDOWS_ZIP"]
FOLDER = os.environ["QCP_WINDOWS_ZIP_FOLDER"]
WINE_RUN = os.environ["WINE_RUN"]
VERSION = os.environ["QCP_VERSION"]


def run(program, *args, cwd):
    return run_command([WINE_RUN, program, *args], cwd=cwd)


class WindowsZip(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        with zipfile.ZipFile(ZIP) as archive:
            self.names = archive.namelist()
            archive.extractall(self.dir)
        self.folder = os.path.join(self.dir, FOLDER)
        with open(os.path.join(self.folder, "README-windows.txt"), "rb") as f:
            self.readme = f.read().decode()

    def test_one_folder_holds_what_the_readme_names(self):
        self.assertEqual(FOLDER, f"cursor-player-{VERSION}-windows")
        self.assertEqual(os.listdir(self.dir), [FOLDER])
        # "This folder holds:", then one indented line a file.
        listed = re.search(r"This folder holds:\r\n\r\n((?:  \S+ .*\r\n)+)", self.readme)
        self.assertIsNotNone(listed, self.readme)
        files = [line.split()[0] for line in listed.group(1).splitlines()]
        self.assertEqual(self.names, [f"{FOLDER}/{name}" for name in files])

    def test_programs_run_in_the_folder(self):
        result = run("shape-tool.exe", "info", cwd=self.folder)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^Mouse\.SHP: [0-9]+ frames\n")
        result = run("cursor-player.exe", "--version", cwd=self.folder)
        self.assertEqual((result.returncode, result.stdout.strip()),
                         (0, f"cursor-player {VERSION}"))

    def test_readme_names_every_command_of_the_tool(self):
        self.assertNotRegex(self.readme, r"[^\r]\n")
        result = run("shape-tool.exe", "--help", cwd=self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        commands = re.findall(r"(?m)^  ([a-z]+) ", result.stdout.split("\nCommands:\n")[1]
                              .split("\n\n")[0])
        self.assertIn("cursor", commands)
        for command in commands:
            with self.subTest(command=command):
                self.assertIn(f"`{command}`", self.readme)
                self.assertIn(f"shape-tool {command}", self.readme)


if __name__ == "__main__":
    unittest.main()
