#!/usr/bin/python3
"""Closing the real window (Alt+F4 through the window manager) ends the program with exit code
0, after the start-up trace and then the shut-down trace, each once, on standard error; also
when auto play is running at the time."""

import tempfile

from xsession import (AUTO_PLAY, IMAGE_AREA, TITLE, Failure, XSession, check,
                      copy_data_files, parse_common_args, run_test, wait_until)

# Whether auto play is ticked before the window is closed.
CASES = [
    ("idle window", False),
    ("auto play running", True),
]


def image_area(x, window):
    left, top, width, height = IMAGE_AREA
    return x.grab(window).crop((left, top, left + width, top + height)).tobytes()


def traces(viewer):
    return [line for line in viewer.stderr_lines() if line.startswith("TForm1.")]


def close_window(x, viewer, window, attempts=3):
    """Alt+F4 through the window manager; on a loaded machine the key can reach the window
    before the manager has made it active, so it is sent again while the program runs."""
    for _ in range(attempts):
        x.activate(window)
        x.key("alt+F4")
        try:
            wait_until(lambda: not viewer.running(), 5, "the window to close")
            return
        except Failure:
            if not viewer.running():
                return


def run_case(args, x, label, auto_play):
    with tempfile.TemporaryDirectory(prefix="qcp-e2e-") as folder:
        copy_data_files(args.sample, folder)
        with x.start(args.viewer, folder) as viewer:
            window = x.wait_for_window(viewer, TITLE)
            wait_until(lambda: traces(viewer), 10, "the start-up trace")
            check(traces(viewer) == ["TForm1.FormCreate"],
                  f"{label}: traces while the window is open: {traces(viewer)}")
            if auto_play:
                before = image_area(x, window)
                x.click_control(window, *AUTO_PLAY)
                wait_until(lambda: image_area(x, window) != before, 10, "auto play to move on",
                           interval=0.1)

            close_window(x, viewer, window)
            viewer.expect_exit_code_0(label, timeout=15)
            check(traces(viewer) == ["TForm1.FormCreate", "TForm1.FormDestroy"],
                  f"{label}: traces after closing: {traces(viewer)}")


def main():
    args = parse_common_args(__doc__)
    with XSession() as x:
        for label, auto_play in CASES:
            run_case(args, x, label, auto_play)


if __name__ == "__main__":
    raise SystemExit(run_test(main))
