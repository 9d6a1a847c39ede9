#!/usr/bin/python3
""""Save all" through the real dialog: a name typed into the dialog's file name field and
Enter write cursor0.bmp ... cursorN-1.bmp (and not cursor.bmp), each the same bytes as
`shape-tool export --all` writes, and a BMP that a real reader decodes. Existing files are
replaced without a question."""

import os
import tempfile

from PIL import Image

from xsession import (SAVE_ALL, TITLE, XSession, check, copy_data_files, parse_common_args,
                      run_test, shape_tool_export, wait_until)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    args = parse_common_args(__doc__, need_shape_tool=True)
    with tempfile.TemporaryDirectory(prefix="qcp-e2e-") as work:
        data, saved, reference = (os.path.join(work, name) for name in ("data", "saved", "ref"))
        copy_data_files(args.sample, data)
        os.makedirs(saved)
        os.makedirs(reference)
        shape_tool_export(args.shape_tool, data, ["--all"], os.path.join(reference, "cursor.bmp"))
        expected = sorted(os.listdir(reference))
        numbered = sorted(f"cursor{i}.bmp" for i in range(len(expected)))
        check(len(expected) > 1 and expected == numbered, f"shape-tool wrote {expected}")

        # Files of those names already there: replaced without a question, and the chosen name
        # itself is left as it was.
        stale = b"not written by the viewer"
        for name in ("cursor.bmp", "cursor0.bmp"):
            with open(os.path.join(saved, name), "wb") as file:
                file.write(stale)

        with XSession() as x, x.start(args.viewer, data) as viewer:
            window = x.wait_for_window(viewer, TITLE)
            x.click_control(window, *SAVE_ALL)
            dialog = wait_until(
                lambda: [w for w in x.visible_windows(viewer.pid) if w != window], 15,
                "the save dialog")[0]
            x.activate(dialog)
            # The file name field has the focus when the dialog opens.
            x.type_text(os.path.join(saved, "cursor.bmp"))
            x.key("Return")
            wait_until(lambda: x.visible_windows(viewer.pid) == [window], 15,
                       "the dialog to close")
            # Closing the window after the handler has returned leaves every file complete.
            x.activate(window)
            x.key("alt+F4")
            viewer.expect_exit_code_0("after closing", timeout=15)

        check(read(os.path.join(saved, "cursor.bmp")) == stale, "the chosen name was written")
        os.remove(os.path.join(saved, "cursor.bmp"))
        written = sorted(os.listdir(saved))
        check(written == expected, f"the viewer wrote {written}, shape-tool {expected}")
        for name in written:
            ours, theirs = read(os.path.join(saved, name)), read(os.path.join(reference, name))
            check(ours == theirs, f"{name}: the viewer's {len(ours)} bytes differ from "
                                  f"shape-tool's {len(theirs)}")
            with Image.open(os.path.join(saved, name)) as bmp:
                check(bmp.format == "BMP", f"{name}: read as {bmp.format}")
                bmp.load()


if __name__ == "__main__":
    raise SystemExit(run_test(main))
