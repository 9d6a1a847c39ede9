#!/usr/bin/python3
"""`cursor-player --choose` asks for the shape file in the dialog "Open shape file": a name typed
into the real dialog opens that file with the palette beside it, frame 0 on screen; Cancel ends
the program with exit code 0 and no box. Neither run leaves a settings file behind."""

import os
import shutil
import tempfile

from xsession import (TITLE, XSession, area_difference, check, copy_data_files,
                      exported_frames, parse_common_args, run_test, wait_until)

DIALOG = "Open shape file"


def main():
    args = parse_common_args(__doc__, need_shape_tool=True)
    with tempfile.TemporaryDirectory(prefix="qcp-e2e-") as work:
        data = os.path.join(work, "data")
        copy_data_files(args.sample, data)
        (frame0,) = exported_frames(args.shape_tool, data, [0])
        units = os.path.join(work, "units")
        os.makedirs(units)
        shutil.copyfile(os.path.join(args.sample, "Mouse.SHP"), os.path.join(units, "Arrow.shp"))
        shutil.copyfile(os.path.join(args.sample, "Snow.Pal"), os.path.join(units, "SNOW.PAL"))
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config")}

        with XSession() as x:
            with x.start(args.viewer, work, ["--choose"], env) as viewer:
                dialog = x.wait_for_window(viewer, DIALOG)
                x.focus(dialog)
                x.type_text("units/Arrow.shp")
                x.key("Return")
                window = x.wait_for_window(viewer, TITLE)
                last = {}

                def shows_frame0():
                    last["why"] = area_difference(x, window, frame0)
                    return last["why"] is None

                try:
                    wait_until(shows_frame0, 10, "frame 0 of units/Arrow.shp", interval=0.2)
                except Exception:
                    print(f"frame 0: {last.get('why')}")
                    raise
                x.focus(window)
                x.key("ctrl+q")
                viewer.expect_exit_code_0("--choose, then Ctrl+Q")
                check(not [line for line in viewer.stderr_lines() if "cannot load" in line],
                      f"load failures: {viewer.stderr_lines()}")

            with x.start(args.viewer, work, ["--choose"], env) as viewer:
                dialog = x.wait_for_window(viewer, DIALOG)
                x.focus(dialog)
                x.key("Escape")
                viewer.expect_exit_code_0("--choose, then Cancel")
                lines = viewer.stderr_lines()
                check(not [line for line in lines if "cannot load" in line or "TForm1" in line],
                      f"Cancel went on to load or show the window: {lines}")

        left = [os.path.relpath(os.path.join(folder, name), home)
                for folder, _, names in os.walk(os.path.join(home, "config")) for name in names]
        check(not left, f"settings written: {left}")


if __name__ == "__main__":
    raise SystemExit(run_test(main))
