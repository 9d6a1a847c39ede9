"""How shape-tool writes its files: a new file replaces the old one only when complete, links
stay links, permissions stay, targets that are no files are refused or written directly, names
of open descriptors are written through them, and an interrupt leaves no temporary file.
Full disks, immutable files and other users' folders are in tests/faults (they need root)."""

import os
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

from cli_support import (ON_WINDOWS, TOOL, frame, linux_only, palette_file, run, shape_file,
                         shown_path, test_palette, write)

OLD = b"the old file, kept byte for byte"
INTERRUPTS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def default_interrupts():
    for number in INTERRUPTS:
        signal.signal(number, signal.SIG_DFL)


class Workspace(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = os.path.realpath(tmp.name)
        write(self.file("Snow.Pal"), palette_file(test_palette()))
        write(self.file("Mouse.SHP"), shape_file([frame([[1, 2, 3], [0, 0, 4]])]))
        self.assertEqual(self.export("expected.bmp").returncode, 0)
        with open(self.file("expected.bmp"), "rb") as f:
            self.expected = f.read()

    def file(self, name):
        return os.path.join(self.dir, name)

    def export(self, out, **kwargs):
        return subprocess.run([TOOL, "export", "--frame", "0", "-o", out], cwd=self.dir,
                              capture_output=True, timeout=60, **kwargs)

    def contents(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def assertOnlyFiles(self, *names):
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(("Snow.Pal", "Mouse.SHP", "expected.bmp") + names))


class NotFiles(Workspace):
    @linux_only("FIFOs, sockets and names of descriptors")
    def test_fifos_and_sockets_are_refused_at_once(self):
        os.mkfifo(self.file("fifo"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(self.file("socket"))
        os.symlink("fifo", self.file("link to fifo"))
        cases = [("fifo", "Is a named pipe"), ("socket", "Is a socket"),
                 ("link to fifo", "Is a named pipe")]
        for name, reason in cases:
            with self.subTest(name):
                result = self.export(name)  # no reader: a blocking open would never return
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 f'shape-tool: Cannot create file "{self.file(name)}". {reason}\n')
        self.assertOnlyFiles("fifo", "socket", "link to fifo")
        # A name of an open descriptor is written through it, also to the pipe this test reads.
        result = self.export("/dev/stdout")
        self.assertEqual((result.returncode, result.stderr, result.stdout), (0, b"", self.expected))

    def test_character_devices_are_written_directly(self):
        result = self.export("/dev/null")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))


@linux_only("names of descriptors (/dev/fd/N, /dev/stdout)")
class Descriptors(Workspace):
    def test_names_of_descriptors_are_written_where_the_descriptor_stands(self):
        decoded = run("decode", "--frame", "0", cwd=self.dir).stdout
        os.symlink("/dev/stdout", self.file("link to stdout"))
        # (name, how standard output is opened: "wb" as with >, "ab" as with >>)
        cases = [("/dev/stdout", "wb"), ("/dev/stdout", "ab"), ("/dev/fd/1", "ab"),
                 ("/proc/self/fd/1", "wb"), ("link to stdout", "ab")]
        for name, mode in cases:
            with self.subTest(name=name, mode=mode):
                write(self.file("out"), b"the old log\n")
                with open(self.file("out"), mode) as out:
                    out.write(b"header\n")
                    out.flush()
                    result = subprocess.run([TOOL, "decode", "--frame", "0", "-o", name],
                                            cwd=self.dir, stdout=out, stderr=subprocess.PIPE,
                                            timeout=60)
                    out.write(b"trailer\n")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                kept = b"the old log\n" if mode == "ab" else b""
                self.assertEqual(self.contents("out"), kept + b"header\n" + decoded + b"trailer\n")
        self.assertOnlyFiles("out", "link to stdout")

    def test_descriptor_not_open_for_writing_is_refused(self):
        for name in ("/dev/fd/9", "/dev/stdin"):  # not open; open to read
            with self.subTest(name), open(self.file("Snow.Pal"), "rb") as palette:
                result = subprocess.run([TOOL, "decode", "--frame", "0", "-o", name],
                                        cwd=self.dir, stdin=palette, capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.decode().endswith(". Bad file descriptor\n"),
                                result.stderr)


class Replacing(Workspace):
    @linux_only("Wine shows a Windows program the file a Linux symbolic link leads to")
    def test_symbolic_links_stay_and_the_file_they_lead_to_is_replaced(self):
        os.mkdir(self.file("real"))
        write(self.file("real/old.bmp"), OLD)
        os.symlink("real/old.bmp", self.file("relative"))
        os.symlink(self.file("relative"), self.file("chain"))  # a link to a link
        os.symlink("real/new.bmp", self.file("dangling"))
        for link, target in [("relative", "real/old.bmp"), ("chain", "real/old.bmp"),
                             ("dangling", "real/new.bmp")]:
            with self.subTest(link):
                write(self.file("real/old.bmp"), OLD)
                result = self.export(link)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(os.path.islink(self.file(link)))
                self.assertEqual(self.contents(target), self.expected)
        self.assertEqual(sorted(os.listdir(self.file("real"))), ["new.bmp", "old.bmp"])

    @linux_only("permission bits and the umask")
    def test_permission_bits_are_kept_and_new_files_follow_the_umask(self):
        for mode in (0o600, 0o640, 0o755, 0o664):
            with self.subTest(replaced=oct(mode)):
                write(self.file("kept.bmp"), OLD)
                os.chmod(self.file("kept.bmp"), mode)
                self.assertEqual(self.export("kept.bmp").returncode, 0)
                self.assertEqual(stat.S_IMODE(os.stat(self.file("kept.bmp")).st_mode), mode)
                self.assertEqual(self.contents("kept.bmp"), self.expected)
        for umask, mode in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o664)):
            with self.subTest(umask=oct(umask)):
                name = f"new{umask:o}.bmp"
                self.assertEqual(self.export(name, preexec_fn=lambda: os.umask(umask))
                                 .returncode, 0)
                self.assertEqual(stat.S_IMODE(os.stat(self.file(name)).st_mode), mode)

    @unittest.skipIf(os.geteuid() == 0, "root may write a read-only file")
    def test_read_only_file_is_refused_before_anything_is_written(self):
        write(self.file("locked.bmp"), OLD)
        os.chmod(self.file("locked.bmp"), 0o444)
        result = self.export("locked.bmp")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), f'shape-tool: Cannot create file '
                         f'"{self.file("locked.bmp")}". Permission denied\n')
        self.assertEqual(self.contents("locked.bmp"), OLD)
        self.assertOnlyFiles("locked.bmp")


@linux_only("signals, and the writer's seam that stops the process before the rename")
class Killed(Workspace):
    def stopped_before_rename(self, args):
        """Starts shape-tool with the writer's test seam and waits until it has stopped itself
        with a complete temporary file, just before renaming it. The signals of an interrupt
        have their default action in it, whatever this test inherited (nohup)."""
        process = subprocess.Popen([TOOL, *args], cwd=self.dir, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL,
                                   env={**os.environ, "QCP_FILE_WRITER_STOP_BEFORE_RENAME": "1"},
                                   preexec_fn=default_interrupts)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(f"/proc/{process.pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "T":
                    return process
            time.sleep(0.01)
        self.fail("shape-tool did not reach the rename")

    def kill(self, process):
        process.send_signal(signal.SIGKILL)
        process.wait()

    def test_killed_before_the_rename_leaves_the_old_file(self):
        write(self.file("out.bmp"), OLD)
        self.kill(self.stopped_before_rename(["export", "--frame", "0", "-o", "out.bmp"]))
        self.assertEqual(self.contents("out.bmp"), OLD)
        # At most a stray temporary file beside it, already complete.
        stray = [n for n in os.listdir(self.dir) if n.startswith(".out.bmp.")]
        self.assertEqual(len(stray), 1, os.listdir(self.dir))
        self.assertEqual(self.contents(stray[0]), self.expected)

    def test_pack_killed_before_its_first_rename_leaves_the_old_pair(self):
        self.assertEqual(run("export", "--frame", "0", "-o", "in.png", "--format", "png",
                             cwd=self.dir).returncode, 0)
        write(self.file("My.SHP"), OLD + b" shape")
        write(self.file("My.Pal"), OLD + b" palette")
        process = self.stopped_before_rename(["pack", "in.png", "-o", "My.SHP",
                                              "--write-palette", "My.Pal"])
        # Both temporary files are complete before either replaces its file.
        self.assertEqual(len([n for n in os.listdir(self.dir) if n.startswith((".My.SHP.",
                                                                             ".My.Pal."))]), 2)
        self.kill(process)
        self.assertEqual(self.contents("My.SHP"), OLD + b" shape")
        self.assertEqual(self.contents("My.Pal"), OLD + b" palette")

    def test_interrupted_pack_removes_its_temporary_files(self):
        self.assertEqual(run("export", "--frame", "0", "-o", "in.png", "--format", "png",
                             cwd=self.dir).returncode, 0)
        for number in INTERRUPTS:
            with self.subTest(signal.Signals(number).name):
                write(self.file("My.SHP"), OLD + b" shape")
                write(self.file("My.Pal"), OLD + b" palette")
                process = self.stopped_before_rename(["pack", "in.png", "-o", "My.SHP",
                                                      "--write-palette", "My.Pal"])
                process.send_signal(number)
                process.send_signal(signal.SIGCONT)
                self.assertEqual(process.wait(timeout=30), -number)
                self.assertOnlyFiles("in.png", "My.SHP", "My.Pal")
                self.assertEqual(self.contents("My.SHP"), OLD + b" shape")
                self.assertEqual(self.contents("My.Pal"), OLD + b" palette")


@unittest.skipUnless(ON_WINDOWS, "the names and attributes of Windows")
class WindowsNames(Workspace):
    def test_the_null_device_is_written_directly(self):
        for name in ("NUL", "nul"):
            with self.subTest(name):
                result = self.export(name)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertOnlyFiles()

    def test_read_only_file_is_refused_and_kept(self):
        # The read-only attribute, which Wine keeps as a file without write permission.
        write(self.file("locked.bmp"), OLD)
        os.chmod(self.file("locked.bmp"), 0o444)
        result = self.export("locked.bmp")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), 'shape-tool: Cannot create file '
                         f'"{shown_path(self.file("locked.bmp"))}". Permission denied\n')
        self.assertEqual(self.contents("locked.bmp"), OLD)
        self.assertOnlyFiles("locked.bmp")


if __name__ == "__main__":
    unittest.main()
