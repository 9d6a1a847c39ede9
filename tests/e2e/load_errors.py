#!/usr/bin/python3
"""A data file that cannot be loaded: the real program shows one "Error" box and nothing
else, ends with exit code 0 once the box is answered with Return, and runs no start-up or
shut-down trace. (The box's text is checked by the Qt Test of the window; X gives no way to read
it here.)"""

import os
import tempfile
import time

from xsession import XSession, check, copy_data_files, parse_common_args, run_test

# What the folder the program starts in holds (the box then says "SNOW.PAL load error!" and
# "MOUSE.SHP load error!").
CASES = [
    ("empty folder", []),
    ("palette but no shape file", ["Snow.Pal"]),
]


def run_case(args, x, label, files):
    with tempfile.TemporaryDirectory(prefix="qcp-e2e-") as folder:
        copy_data_files(args.sample, folder, files)
        with x.start(args.viewer, folder) as viewer:
            box = x.wait_for_window(viewer, "Error")
            # Let a window that would wrongly follow the box have time to appear.
            time.sleep(0.5)
            names = sorted(x.window_name(window) for window in x.visible_windows(viewer.pid))
            check(names == ["Error"], f"{label}: the program shows the windows {names}")
            check(viewer.running(), f"{label}: the program ended while its box was open")

            x.activate(box)
            x.key("Return")
            viewer.expect_exit_code_0(label, timeout=10)
            traces = [line for line in viewer.stderr_lines() if line.startswith("TForm1.")]
            check(not traces, f"{label}: start-up or shut-down ran: {traces}")


def main():
    args = parse_common_args(__doc__)
    with XSession() as x:
        for label, files in CASES:
            run_case(args, x, label, files)


if __name__ == "__main__":
    raise SystemExit(run_test(main))
