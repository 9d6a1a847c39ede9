"""Running a Windows program of this build under Wine from a test, with its output read from
files rather than pipes. The first program that needs Wine's desktop while none is up starts the
desktop process, which takes that program's standard error along and keeps it open as long as it
lives (as does the Wine server): a pipe there would not reach its end until the desktop goes, and
the test would wait for it long after the program has exited."""

import subprocess
import tempfile


def run(command, cwd=None, timeout=120):
    """Runs `command` (a program through wine-run, and its arguments); the completed process
    with its standard output and error as text, line ends as "\\n"."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=timeout)
        texts = []
        for file in (out, err):
            file.seek(0)
            texts.append(file.read().decode("utf-8", errors="replace").replace("\r\n", "\n"))
    return subprocess.CompletedProcess(command, result.returncode, *texts)
