#!/usr/bin/python3
"""The real window shows frame 0 after start-up and frame 1 after a click on Next; the image
area's pixels on screen are those of `shape-tool export`'s BMP of the frame, centred in the
area on the window's background colour."""

import os
import tempfile

from PIL import Image

from xsession import (IMAGE_AREA, NEXT, TITLE, Failure, XSession, check, copy_data_files,
                      differences, expected_area, parse_common_args, run_test,
                      shape_tool_export, wait_until)


def main():
    args = parse_common_args(__doc__, need_shape_tool=True)
    with tempfile.TemporaryDirectory(prefix="qcp-e2e-") as work:
        data = os.path.join(work, "data")
        copy_data_files(args.sample, data)
        frames = []
        for index in (0, 1):
            path = os.path.join(work, f"frame{index}.bmp")
            shape_tool_export(args.shape_tool, data, ["--frame", str(index)], path)
            with Image.open(path) as bmp:
                frames.append(bmp.convert("RGB"))
        check(frames[0].size != frames[1].size or frames[0].tobytes() != frames[1].tobytes(),
              "the sample's frames 0 and 1 look the same, so a click on Next cannot be seen")

        with XSession() as x, x.start(args.viewer, data) as viewer:
            window = x.wait_for_window(viewer, TITLE)
            left, top, width, height = IMAGE_AREA
            last = {}

            def shows(frame):
                shot = x.grab(window)
                last["shot"] = shot
                area = shot.crop((left, top, left + width, top + height))
                # The form's background colour, from a corner that no control covers.
                background = shot.getpixel((4, 4))
                last["why"] = differences(area, expected_area(frame, background))
                return last["why"] is None

            for index, frame in enumerate(frames):
                if index:
                    x.click_control(window, *NEXT)
                try:
                    wait_until(lambda: shows(frame), 10, f"frame {index} in the image area",
                               interval=0.2)
                except Failure:
                    if args.artifacts and "shot" in last:
                        os.makedirs(args.artifacts, exist_ok=True)
                        last["shot"].save(os.path.join(args.artifacts, f"next_frame_{index}.png"))
                    print(f"frame {index}: {last.get('why')}")
                    raise


if __name__ == "__main__":
    raise SystemExit(run_test(main))
