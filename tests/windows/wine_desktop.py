"""Windows programs of this build on a private X display under Wine, for the window tests: the
X server and xdotool helpers of tests/e2e/xsession.py, with one Wine server and one desktop
kept up for the whole session (a GUI program started while Wine's desktop is shutting down
waits about 10 s for its window), and the texts of Win32 windows, which X does not show."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from xsession import Failure, XSession, stop_process  # noqa: E402


class WineDesktop:
    """Xvfb and openbox, and a Wine server on that display for the length of a `with` block.
    `wine_run` is the build's wine-run; `text_probe` the window_text_probe.exe."""

    def __init__(self, wine_run, text_probe):
        self.wine_run = wine_run
        self.text_probe = text_probe
        self.x = XSession()
        self.keeper = None

    def __enter__(self):
        self.x.__enter__()
        try:
            # A program that waits on its standard input: while it runs, the server and the
            # desktop stay up between the programs under test. The first program of a new
            # server makes the desktop, so it must be this one, on this display.
            self.keeper = subprocess.Popen([self.wine_run, "cmd"], env=self.env(),
                                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.keeper is not None:
            self.keeper.stdin.close()
            try:
                self.keeper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                stop_process(self.keeper)
            self.keeper = None
        # The desktop lives on this X server, which ends now: so does the Wine server.
        subprocess.run([self.wine_run, "--end-server"], env=self.env(), capture_output=True,
                       timeout=30)
        return self.x.__exit__(*exc)

    def env(self):
        return {**self.x.env(), "QCP_WINE_DISPLAY": self.x.display}

    def start(self, program, cwd, args=(), env=None):
        """Starts the Windows `program` in `cwd` on this display (a Program of xsession)."""
        return self.x.start(self.wine_run, cwd, [program, *args],
                            {"QCP_WINE_DISPLAY": self.x.display, **(env or {})})

    def texts(self, title):
        """The (class, text) pairs of the top-level windows titled `title` and their children,
        as Win32 has them; [] when there is none."""
        try:
            result = subprocess.run([self.wine_run, self.text_probe, title], env=self.env(),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure(f'the window texts of "{title}" took over 30 s') from None
        lines = result.stdout.decode("utf-8", errors="replace").splitlines()
        return [tuple(line.split("\t", 1)) for line in lines if "\t" in line]
