"""A private X display for driving a real window: Xvfb on a free display number, optionally
openbox for title bars, focus and Alt+F4, and small helpers around xdotool and ImageMagick's
`import`. Every wait is bounded; every process started here is ended by its pid."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

from PIL import Image

SCREEN = "1024x768x24"
# For sanitizer builds of the viewer: leaks of the system libraries below Qt.
LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "lsan-suppressions.txt")

# The viewer's window title and the designed rectangles (left, top, width, height) of the
# controls the tests use, in client coordinates.
TITLE = "Quorvane Cursor Player"
AUTO_PLAY = (16, 24, 97, 25)
NEXT = (16, 152, 97, 41)
SAVE_ALL = (360, 152, 97, 41)
IMAGE_AREA = (128, 16, 217, 209)
FRAME_LABEL = (360, 24, 97, 25)


class Failure(Exception):
    """A check of an end-to-end test that did not hold."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, timeout, what, interval=0.05):
    """Calls `probe` until it returns something truthy and returns that; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def stop_process(process, grace=3.0):
    """Ends a process we started: SIGTERM, then SIGKILL if it does not go within `grace`."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)


class XSession:
    """Xvfb (and openbox when `window_manager` is set, with its rc.xml `openbox_config` when
    given) for the length of a `with` block."""

    def __init__(self, window_manager=True, openbox_config=None):
        self.window_manager = window_manager
        self.openbox_config = openbox_config
        self.processes = []
        self.display = None
        self.runtime_dir = None

    def __enter__(self):
        try:
            self._start_server()
            if self.window_manager:
                self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes.clear()
        if self.runtime_dir:
            self.runtime_dir.cleanup()
            self.runtime_dir = None
        return False

    def _start_server(self):
        # Xvfb picks a free display number itself and writes it to the pipe, so tests can run
        # side by side.
        read_end, write_end = os.pipe()
        try:
            server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            self.processes.append(server)
            os.close(write_end)
            write_end = None
            text = b""
            deadline = time.monotonic() + 15
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                check(left > 0 and select.select([read_end], [], [], left)[0],
                      "Xvfb did not report its display number")
                chunk = os.read(read_end, 32)
                check(chunk, "Xvfb exited before reporting its display number")
                text += chunk
            self.display = ":" + text.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.runtime_dir = tempfile.TemporaryDirectory(prefix="qcp-xdg-")
        os.chmod(self.runtime_dir.name, 0o700)

    def _start_window_manager(self):
        command = ["openbox", "--sm-disable"]
        if self.openbox_config:
            command += ["--config-file", self.openbox_config]
        manager = subprocess.Popen(command, env=self.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(manager)
        # openbox announces itself on the root window once it manages the screen.
        wait_until(lambda: "window id" in self.tool(["xprop", "-root",
                                                     "_NET_SUPPORTING_WM_CHECK"]).stdout,
                   10, "openbox to manage the screen", interval=0.1)

    def env(self):
        """The environment for a program on this display (Qt on X11, no desktop session)."""
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QT_", "WAYLAND_", "DBUS_SESSION"))}
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=self.runtime_dir.name,
                   LSAN_OPTIONS=f"suppressions={LSAN_SUPPRESSIONS}:print_suppressions=0")
        return env

    def tool(self, args, timeout=10, check_status=False):
        """Runs a short X client (xdotool, xprop, import) to completion."""
        try:
            result = subprocess.run(args, env=self.env(), stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{' '.join(args)} did not finish within {timeout:g} s") from None
        result.stdout = result.stdout.decode(errors="replace")
        result.stderr = result.stderr.decode(errors="replace")
        if check_status:
            check(result.returncode == 0,
                  f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    def start(self, program, cwd, args=(), env=None):
        """Starts `program` in `cwd` on this display, with `env` added to its environment;
        stdout and stderr go to files."""
        return Program(self, program, cwd, list(args), env or {})

    # Windows

    def visible_windows(self, pid):
        """Ids of the mapped windows that the process `pid` owns (its _NET_WM_PID)."""
        result = self.tool(["xdotool", "search", "--onlyvisible", "--pid", str(pid)])
        return [int(line) for line in result.stdout.split()]

    def window_name(self, window):
        return self.tool(["xdotool", "getwindowname", str(window)]).stdout.rstrip("\n")

    def wait_for_window(self, program, name, timeout=20):
        """Waits for a mapped window of `program` whose name is exactly `name`; returns its
        id. Fails at once if the program ends first."""
        def probe():
            check(program.running(), f'the program exited with code {program.process.returncode} '
                                     f'before showing a window named "{name}"')
            for window in self.visible_windows(program.pid):
                if self.window_name(window) == name:
                    return window
            return None
        return wait_until(probe, timeout, f'a window named "{name}"')

    def activate(self, window):
        self.tool(["xdotool", "windowactivate", "--sync", str(window)], check_status=True)

    def focus(self, window):
        """Activates the window and waits until it has the keyboard focus, so that keys sent
        next reach it."""
        def focused():
            self.activate(window)
            result = self.tool(["xdotool", "getwindowfocus", "-f"])
            return result.stdout.strip() == str(window)
        wait_until(focused, 10, "the window to get the keyboard focus", interval=0.1)

    def click(self, window, x, y):
        """A left click at (x, y) in the window's client coordinates. Not --sync: with it xdotool
        waits for the pointer to move, forever when it is already there."""
        self.tool(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                   "click", "1"], check_status=True)

    def click_control(self, window, left, top, width, height):
        """Clicks the middle of a control laid out at (left, top, width, height)."""
        self.click(window, left + width // 2, top + height // 2)

    def key(self, *keys):
        """Presses keys in the focused window."""
        self.tool(["xdotool", "key", "--delay", "20", *keys], check_status=True)

    def type_text(self, text):
        self.tool(["xdotool", "type", "--delay", "10", text], check_status=True)

    def grab(self, window):
        """The window's client area as an RGB image, read from the screen."""
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            self.tool(["import", "-window", str(window), shot.name], timeout=20, check_status=True)
            with Image.open(shot.name) as image:
                return image.convert("RGB")

    def grab_framed(self, window):
        """The window with the frame and title bar the window manager gave it."""
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            self.tool(["import", "-frame", "-window", str(window), shot.name], timeout=20,
                      check_status=True)
            with Image.open(shot.name) as image:
                return image.convert("RGB")


class Program:
    """A program under test: started by pid, waited for with a bound, killed if it hangs."""

    def __init__(self, session, program, cwd, args, env):
        self.output_dir = tempfile.TemporaryDirectory(prefix="qcp-e2e-out-")
        self.stdout_path = os.path.join(self.output_dir.name, "stdout")
        self.stderr_path = os.path.join(self.output_dir.name, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([program, *args], cwd=cwd,
                                            env={**session.env(), **env},
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.pid = self.process.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop_process(self.process)
        self.output_dir.cleanup()
        return False

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=20):
        """The exit code; a program still running after `timeout` is killed and fails the test."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            stop_process(self.process)
            raise Failure(f"the program did not exit within {timeout:g} s; killed it") from None

    def expect_exit_code_0(self, what, timeout=15):
        """Waits for the program to end and fails unless its exit code is 0, showing the end of
        its standard error then."""
        code = self.wait(timeout)
        tail = "\n".join(self.stderr().splitlines()[-15:])
        check(code == 0, f"{what}: exit code {code}; standard error ends:\n{tail}")

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as err:
            return err.read()

    def stderr_lines(self):
        """Standard error without the lines Qt itself may print about the session."""
        noise = re.compile(r"^(QStandardPaths|qt\.qpa\.|Fontconfig )")
        return [line for line in self.stderr().splitlines() if not noise.match(line)]


def half_toward_zero(difference):
    """Half a size difference rounded toward zero, as the image control centres its picture."""
    return -((-difference) // 2) if difference < 0 else difference // 2


def expected_area(frame, background):
    """The image area as it must look with `frame` on show and stretching off."""
    _, _, width, height = IMAGE_AREA
    area = Image.new("RGB", (width, height), background)
    left = half_toward_zero(width - frame.width)
    top = half_toward_zero(height - frame.height)
    # A frame larger than the area is cut equally on both sides.
    visible = frame.crop((max(0, -left), max(0, -top), min(frame.width, width - left),
                          min(frame.height, height - top)))
    area.paste(visible, (max(0, left), max(0, top)))
    return area


def differences(shown, expected):
    """How many pixels differ, and the first one that does, in words."""
    diff = [(x, y) for y in range(expected.height) for x in range(expected.width)
            if shown.getpixel((x, y)) != expected.getpixel((x, y))]
    if not diff:
        return None
    x, y = diff[0]
    return (f"{len(diff)} pixels differ; first at area ({x}, {y}): shown "
            f"{shown.getpixel((x, y))}, expected {expected.getpixel((x, y))}")


def area_difference(x, window, frame):
    """None when the window's image area shows `frame` centred on the window's background
    colour; otherwise how it differs, in words."""
    left, top, width, height = IMAGE_AREA
    shot = x.grab(window)
    area = shot.crop((left, top, left + width, top + height))
    # The form's background colour, from a corner that no control covers.
    return differences(area, expected_area(frame, shot.getpixel((4, 4))))


def exported_frames(shape_tool, data_dir, indices):
    """The frames `indices` of the data files in `data_dir` as RGB images, through
    `shape-tool export`."""
    frames = []
    with tempfile.TemporaryDirectory(prefix="qcp-e2e-frames-") as folder:
        for index in indices:
            path = os.path.join(folder, f"frame{index}.bmp")
            shape_tool_export(shape_tool, data_dir, ["--frame", str(index)], path)
            with Image.open(path) as bmp:
                frames.append(bmp.convert("RGB"))
    return frames


def copy_data_files(sample_dir, folder, names=("Mouse.SHP", "Snow.Pal")):
    """Copies sample data files into `folder`, which the viewer is then started in."""
    os.makedirs(folder, exist_ok=True)
    for name in names:
        shutil.copyfile(os.path.join(sample_dir, name), os.path.join(folder, name))


def shape_tool_export(shape_tool, data_dir, selection, output):
    """Runs `shape-tool export` on the data files in `data_dir`: the viewer's BMP bytes."""
    result = subprocess.run(
        [shape_tool, "export", "Mouse.SHP", "--palette", "Snow.Pal", *selection, "-o", output],
        cwd=data_dir, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"shape-tool export failed: {result.stderr.strip()}")


def parse_common_args(description, need_shape_tool=False):
    import argparse

    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--viewer", required=True, help="the cursor-player executable")
    parser.add_argument("--sample", required=True, help="folder holding Mouse.SHP and Snow.Pal")
    parser.add_argument("--shape-tool", required=need_shape_tool, help="the shape-tool executable")
    parser.add_argument("--artifacts", help="folder for screenshots kept when a check fails")
    return parser.parse_args()


def run_test(body):
    """Runs a test body, prints the outcome and returns the process exit status."""
    try:
        body()
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    print("PASS")
    return 0
