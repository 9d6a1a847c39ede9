#!/usr/bin/python3
"""Keys in the real window: Right shows frame 1 as Next does and Left frame 0 again; Ctrl+Q
closes the window with the usual shut-down (both trace lines, exit code 0). The window asks the
window manager for no maximise button."""

import os
import tempfile

from xsession import (TITLE, XSession, area_difference, check, copy_data_files,
                      exported_frames, parse_common_args, run_test, wait_until)

# _MOTIF_WM_HINTS: which fields are set, then the functions and decorations asked for.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_MAXIMIZE, MWM_DECOR_MAXIMIZE = 0x10, 0x40


def motif_hints(x, window):
    text = x.tool(["xprop", "-id", str(window), "_MOTIF_WM_HINTS"]).stdout
    check("=" in text, f"the window has no _MOTIF_WM_HINTS: {text.strip()}")
    return [int(value, 16) for value in text.split("=", 1)[1].split(",")]


def main():
    args = parse_common_args(__doc__, need_shape_tool=True)
    with tempfile.TemporaryDirectory(prefix="qcp-e2e-") as work:
        data = os.path.join(work, "data")
        copy_data_files(args.sample, data)
        frames = exported_frames(args.shape_tool, data, [0, 1])

        with XSession() as x, x.start(args.viewer, data) as viewer:
            window = x.wait_for_window(viewer, TITLE)
            flags, functions, decorations = motif_hints(x, window)[:3]
            check(flags & MWM_HINTS_FUNCTIONS and not functions & MWM_FUNC_MAXIMIZE,
                  f"the window may be maximised: functions {functions:#x} (flags {flags:#x})")
            check(flags & MWM_HINTS_DECORATIONS and not decorations & MWM_DECOR_MAXIMIZE,
                  f"the window asks for a maximise button: decorations {decorations:#x}")

            for key, index in (("Right", 1), ("Left", 0)):
                x.focus(window)
                x.key(key)
                last = {}

                def shows():
                    last["why"] = area_difference(x, window, frames[index])
                    return last["why"] is None

                try:
                    wait_until(shows, 10, f"frame {index} after {key}", interval=0.2)
                except Exception:
                    print(f"after {key}: {last.get('why')}")
                    raise

            x.focus(window)
            x.key("ctrl+q")
            viewer.expect_exit_code_0("Ctrl+Q")
            traces = [line for line in viewer.stderr_lines() if line.startswith("TForm1.")]
            check(traces == ["TForm1.FormCreate", "TForm1.FormDestroy"],
                  f"traces after Ctrl+Q: {traces}")


if __name__ == "__main__":
    raise SystemExit(run_test(main))
