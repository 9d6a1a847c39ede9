""""Save all" in the viewer window when a file cannot be written: onto a small file system that
fills up on the way (with and without files to replace), onto a file made immutable and onto a
FIFO. The stop box names the file and the reason, the files written before are complete (the
bytes `shape-tool export --all` writes, read back by PIL), the files it would have replaced are
as they were, no later or temporary file is left behind, and the window still answers Next.
Also shape-tool's pack on a full file system, export into a folder that takes no new files, and
pack and export as a user who may write the files of a folder but not create files in it or
rename over them (a root-owned folder, a sticky one).

All cases need root (mount, chattr); they are skipped otherwise. A directory in the way of a
file, a missing folder and a full device are covered by the Qt tests of tests/gui."""

import errno
import os
import random
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

from cli_support import color_table, frame, paint_rows, palette_file, shape_file, test_palette, write

DRIVER = os.environ["VIEWER_DRIVER"]
TOOL = os.environ["SHAPE_TOOL"]
PALETTE = palette_file(test_palette())
TABLE = color_table(PALETTE)
FRAMES = 12
NOBODY = 65534


def as_nobody():
    """Runs the child as the user nobody, without supplementary groups."""
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def rows_of(seed):
    """40 x 40: about 4.7 KB as a BMP, so that a 64 KiB file system fills after a few files."""
    return [[1 + (seed * 53 + 7 * y + x) % 255 for x in range(40)] for y in range(40)]


ROWS = [rows_of(seed) for seed in range(FRAMES)]


def application_title():
    """The executable's name without folder, cut at its first dot, every character after the
    first in lower case."""
    name = os.path.basename(DRIVER).split(".")[0]
    return name[:1] + name[1:].lower()


class Faults(unittest.TestCase):
    """The sample files, what shape-tool writes of them, and temporary folders."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a file system or make a file immutable")
        self.data = self.temporary_directory()
        write(os.path.join(self.data, "Snow.Pal"), PALETTE)
        write(os.path.join(self.data, "Mouse.SHP"), shape_file([frame(rows) for rows in ROWS]))
        # What "Save all" writes, as the command-line tool writes it through the same code.
        self.reference = self.temporary_directory()
        result = subprocess.run([TOOL, "export", "--all", "-o",
                                 os.path.join(self.reference, "cursor.bmp")], cwd=self.data,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)

    def temporary_directory(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        return directory.name

    def save_all(self, chosen):
        """Runs "Save all" with the name `chosen`, then Next; returns the driver's lines."""
        result = subprocess.run([DRIVER, "--save-all", chosen, "--next", "--timeout", "120"],
                                cwd=self.data, capture_output=True, timeout=180,
                                env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout.decode().splitlines()

    def assertStoppedAt(self, lines, directory, failed, reason):
        """One stop box for cursor<failed>.bmp with the text of errno `reason` (None: a FIFO);
        the window answers Next afterwards."""
        path = os.path.join(directory, f"cursor{failed}.bmp")
        boxes = [line for line in lines if line.startswith("box=")]
        text = os.strerror(reason) if reason is not None else "Is a named pipe"
        self.assertEqual(boxes, [f'box={application_title()}|Cannot create file "{path}". '
                                 f'{text}|stop|OK'])
        self.assertEqual(lines[-2:], ["shown=Frame: 1", "loop=ended"])

    def assertWrittenBefore(self, directory, failed):
        """cursor0 ... cursor<failed - 1>.bmp complete and readable."""
        for i in range(failed):
            path = os.path.join(directory, f"cursor{i}.bmp")
            with open(path, "rb") as written, \
                    open(os.path.join(self.reference, f"cursor{i}.bmp"), "rb") as expected:
                self.assertEqual(written.read(), expected.read(), path)
            with Image.open(path) as image:
                self.assertEqual((image.format, image.size), ("BMP", (40, 40)))
                self.assertEqual(list(image.convert("RGB").getdata()), paint_rows(ROWS[i], TABLE))

    def mount_small_tmpfs(self, options=""):
        target = self.temporary_directory()
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k" + options, "tmpfs",
                                target],
                               capture_output=True)
        if mount.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mount.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", target], check=True)
        return target


class SaveAllUnderFaults(Faults):
    def test_file_system_fills_up(self):
        target = self.mount_small_tmpfs()

        lines = self.save_all(os.path.join(target, "cursor.bmp"))
        written = sorted(os.listdir(target), key=lambda name: int(name[6:-4]))
        failed = len(written)
        self.assertTrue(0 < failed < FRAMES, written)
        # The frames before the full one are all there, and nothing of the one that failed.
        self.assertEqual(written, [f"cursor{i}.bmp" for i in range(failed)])
        self.assertStoppedAt(lines, target, failed, errno.ENOSPC)
        self.assertWrittenBefore(target, failed)

    def test_full_file_system_keeps_the_files_it_would_replace(self):
        # Every new file is written beside the old one first, so the disk fills while the old
        # files are still there: the one that does not fit, and every later one, stay as they
        # were.
        target = self.mount_small_tmpfs()
        old = [f"old picture {i}".encode() for i in range(FRAMES)]
        for i, data in enumerate(old):
            write(os.path.join(target, f"cursor{i}.bmp"), data)

        lines = self.save_all(os.path.join(target, "cursor.bmp"))
        replaced = [i for i in range(FRAMES)
                    if os.path.getsize(os.path.join(target, f"cursor{i}.bmp")) != len(old[i])]
        failed = len(replaced)
        self.assertTrue(0 < failed < FRAMES, replaced)
        self.assertEqual(replaced, list(range(failed)))
        self.assertStoppedAt(lines, target, failed, errno.ENOSPC)
        self.assertWrittenBefore(target, failed)
        for i in range(failed, FRAMES):
            with open(os.path.join(target, f"cursor{i}.bmp"), "rb") as f:
                self.assertEqual(f.read(), old[i], i)
        self.assertEqual(len(os.listdir(target)), FRAMES)  # no temporary file left

    def test_fifo_is_refused_at_once(self):
        # Nothing reads the FIFO: a writer that opened it would wait for ever.
        target = self.temporary_directory()
        os.mkfifo(os.path.join(target, "cursor2.bmp"))
        lines = self.save_all(os.path.join(target, "cursor.bmp"))
        self.assertStoppedAt(lines, target, 2, None)
        self.assertWrittenBefore(target, 2)

    def test_immutable_file(self):
        target = self.temporary_directory()
        blocked = os.path.join(target, "cursor3.bmp")
        write(blocked, b"kept as it was")
        if subprocess.run(["chattr", "+i", blocked], capture_output=True).returncode != 0:
            self.skipTest("this file system has no immutable files")
        self.addCleanup(subprocess.run, ["chattr", "-i", blocked], check=True)

        lines = self.save_all(os.path.join(target, "cursor.bmp"))
        self.assertStoppedAt(lines, target, 3, errno.EPERM)
        self.assertWrittenBefore(target, 3)
        self.assertEqual(sorted(os.listdir(target)), [f"cursor{i}.bmp" for i in range(4)])
        with open(blocked, "rb") as f:
            self.assertEqual(f.read(), b"kept as it was")


class ToolUnderFaults(Faults):
    """shape-tool's outputs on the same faults: pack's pair of files and a file in a folder
    that takes no new files."""

    def test_pack_on_a_full_file_system_keeps_the_old_pair(self):
        target = self.mount_small_tmpfs()
        # Noise does not compress: a shape file of about 60 KiB, more than the 64 KiB file
        # system has left beside the old pair.
        rng = random.Random(3)
        rows = [[rng.randrange(1, 256) for _ in range(235)] for _ in range(255)]
        image = Image.new("RGB", (235, 255))
        image.putdata(paint_rows(rows, TABLE))
        picture = os.path.join(self.data, "noise.png")
        image.save(picture)
        old = {"My.SHP": b"the old shape file", "My.Pal": b"the old palette"}
        for name, data in old.items():
            write(os.path.join(target, name), data)

        result = subprocess.run([TOOL, "pack", picture, "-o", os.path.join(target, "My.SHP"),
                                 "--write-palette", os.path.join(target, "My.Pal")],
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), 'shape-tool: Cannot create file '
                         f'"{os.path.join(target, "My.SHP")}". No space left on device\n')
        self.assertEqual(sorted(os.listdir(target)), sorted(old))
        for name, data in old.items():
            with open(os.path.join(target, name), "rb") as f:
                self.assertEqual(f.read(), data, name)

    def test_folder_closed_to_new_files_gets_the_file_written_in_place(self):
        folder = os.path.join(self.temporary_directory(), "closed")
        os.mkdir(folder)
        out = os.path.join(folder, "cursor0.bmp")
        write(out, b"old")
        os.chmod(out, 0o640)
        if subprocess.run(["chattr", "+i", folder], capture_output=True).returncode != 0:
            self.skipTest("this file system has no immutable folders")
        self.addCleanup(subprocess.run, ["chattr", "-i", folder], check=True)

        result = subprocess.run([TOOL, "export", "--frame", "0", "-o", out], cwd=self.data,
                                capture_output=True, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(os.listdir(folder), ["cursor0.bmp"])
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o640)
        self.assertWrittenBefore(folder, 1)
        result = subprocess.run([TOOL, "export", "--frame", "0", "-o",
                                 os.path.join(folder, "new.bmp")], cwd=self.data,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Operation not permitted", result.stderr.decode())


class ToolAsAnotherUser(Faults):
    """shape-tool run as nobody on root's files, 0666, in a folder nobody may not create files
    in (0755) or a sticky one (1777): what fails leaves the old files byte for byte."""

    OLD = {"Mouse.SHP": b"the old shape file", "Snow.Pal": b"the old palette"}

    def setUp(self):
        super().setUp()
        os.chmod(self.data, 0o755)  # the pictures and sample files readable by nobody
        for name in os.listdir(self.data):
            os.chmod(os.path.join(self.data, name), 0o644)
        result = subprocess.run([TOOL, "export", "--frame", "0", "-o", "p.png", "--format",
                                 "png"], cwd=self.data, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        write(os.path.join(self.data, "bad.png"), b"not a picture")
        # A copy of the tool that nobody can reach: the build tree may lie in a folder closed to
        # other users (a checkout in /root).
        self.tool = os.path.join(self.temporary_directory(), "shape-tool")
        os.chmod(os.path.dirname(self.tool), 0o755)
        shutil.copy2(TOOL, self.tool)
        os.chmod(self.tool, 0o755)

    def old_files_in(self, folder, mode=0o755):
        os.chmod(folder, mode)
        for name, data in self.OLD.items():
            write(os.path.join(folder, name), data)
            os.chmod(os.path.join(folder, name), 0o666)

    def tool_as_nobody(self, *args):
        return subprocess.run([self.tool, *args], cwd=self.data, capture_output=True,
                              timeout=120, preexec_fn=as_nobody)

    def assertOldFiles(self, folder):
        self.assertEqual(sorted(os.listdir(folder)), sorted(self.OLD))  # no temporary file
        for name, data in self.OLD.items():
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(f.read(), data, name)

    def test_closed_folder_keeps_the_old_files_when_pack_fails(self):
        shared = self.temporary_directory()
        cases = [  # (arguments with the shared folder as {}, error)
            (["p.png", "bad.png", "-o", "{}/Mouse.SHP", "--palette", "Snow.Pal"],
             'image "bad.png": not a PNG or BMP file'),
            (["p.png", "-o", "nowhere/x.shp", "--write-palette", "{}/Snow.Pal"],
             f'Cannot create file "{self.data}/nowhere/x.shp". No such file or directory'),
        ]
        for args, message in cases:
            with self.subTest(message):
                self.old_files_in(shared)
                result = self.tool_as_nobody("pack", *(a.format(shared) for a in args))
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (1, f"shape-tool: {message}\n"))
                self.assertOldFiles(shared)
        # What does not fail is written in place.
        result = self.tool_as_nobody("pack", "p.png", "-o", f"{shared}/Mouse.SHP",
                                     "--write-palette", f"{shared}/Snow.Pal")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(shared)), sorted(self.OLD))
        self.assertEqual(os.path.getsize(os.path.join(shared, "Snow.Pal")), 768)

    def test_closed_folder_on_a_full_disk_keeps_the_old_file(self):
        # Not even room for the new picture beside the old one's: refused before it is touched.
        target = self.mount_small_tmpfs(",mode=0755")
        self.old_files_in(target)
        with open(os.path.join(target, "filler"), "wb", buffering=0) as filler:
            with self.assertRaises(OSError) as full:
                while True:
                    filler.write(bytes(4096))
            self.assertEqual(full.exception.errno, errno.ENOSPC)
        out = os.path.join(target, "Mouse.SHP")
        result = self.tool_as_nobody("export", "--frame", "0", "-o", out)
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, f'shape-tool: Cannot create file "{out}". No space left on device\n'))
        os.remove(os.path.join(target, "filler"))
        self.assertOldFiles(target)

    def test_sticky_folder_keeps_the_old_pair_when_one_rename_is_refused(self):
        # nobody may replace its own palette but not root's shape file there.
        sticky = self.temporary_directory()
        self.old_files_in(sticky, 0o1777)
        os.chown(os.path.join(sticky, "Snow.Pal"), NOBODY, NOBODY)
        shape = os.path.join(sticky, "Mouse.SHP")
        result = self.tool_as_nobody("pack", "p.png", "-o", shape, "--write-palette",
                                     os.path.join(sticky, "Snow.Pal"))
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, f'shape-tool: Cannot create file "{shape}". Operation not '
                          'permitted\n'))
        self.assertOldFiles(sticky)


if __name__ == "__main__":
    unittest.main()
