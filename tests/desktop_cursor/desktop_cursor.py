"""The X cursor that `shape-tool cursor` writes, shown by a real X server (Xvfb): a window
takes it, the pointer is warped inside, and what the server shows (XFixesGetCursorImage, through
cursor_probe) must be what the file holds, frame by frame, pixels and hotspot; the animated
cursor made of the file is accepted. Through a theme folder of scales 1 and 2 that XCURSOR_PATH
and XCURSOR_THEME choose, by its pointer's name and by a linked name, frame 0 the same at the
size of the file, and the frame enlarged twice when XCURSOR_SIZE asks for twice that size.
Skipped (exit 77) where there is no Xvfb."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))

from cursor_readers import load_xcursor_library, read_xcursor  # noqa: E402
from xsession import Failure, XSession, check  # noqa: E402

SKIP = 77
HOTSPOT = (5, 7)


def argb_image(image):
    """(width, height, hotspot, pixels as ARGB numbers) of an image read by read_xcursor."""
    pixels = tuple(a << 24 | r << 16 | g << 8 | b for row in image["rows"] for r, g, b, a in row)
    return image["width"], image["height"], image["hot"], pixels


def shown_images(output):
    """(frame count or None, [(width, height, hotspot, pixels)]) from cursor_probe's lines."""
    frames, images = None, []
    for line in output.splitlines():
        words = line.split()
        if words[0] == "frames":
            frames = int(words[1])
        elif words[0] == "image":
            width, height, x, y = map(int, words[1:5])
            images.append((width, height, (x, y), tuple(int(p, 16) for p in words[5:])))
    return frames, images


def probe(session, program, mode, argument, env=None):
    environment = session.env()
    environment.update(env or {})
    result = subprocess.run([program, mode, argument], env=environment, capture_output=True,
                            text=True, timeout=60)
    check(result.returncode == 0, f"cursor_probe {mode} {argument}: {result.stderr.strip()}")
    return shown_images(result.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shape-tool", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--sample", required=True)
    args = parser.parse_args()
    if not shutil.which("Xvfb"):
        print("no Xvfb: skipped")
        return SKIP
    library = load_xcursor_library()
    check(library is not None, "libXcursor.so.1 cannot be loaded")

    with tempfile.TemporaryDirectory() as tmp, XSession(window_manager=False) as session:
        path = os.path.join(tmp, "pointer")
        hotspot = ",".join(map(str, HOTSPOT))
        for command in (["-o", path], ["--theme", "Snowy", "--scales", "1,2", "-o",
                                       os.path.join(tmp, "icons")]):
            subprocess.run([args.shape_tool, "cursor", "--hotspot", hotspot, *command],
                           cwd=args.sample, check=True, timeout=60)
        written = [argb_image(image) for image in read_xcursor(library, path)]
        check(written[0][2] == HOTSPOT, f"the file's hotspot is {written[0][2]}")

        # The theme's file holds the frames at scale 1, then at scale 2.
        themed = [argb_image(image) for image in
                  read_xcursor(library, os.path.join(tmp, "icons", "Snowy", "cursors", "default"))]
        nominal = max(written[0][:2])
        twice = themed[len(written):]
        check(len(themed) == 2 * len(written) and themed[:len(written)] == written,
              "the theme's file does not hold the frames as written, then twice as large")
        check(twice[0][:3] == (2 * written[0][0], 2 * written[0][1],
                               (2 * HOTSPOT[0], 2 * HOTSPOT[1])),
              f"the theme's scale 2 is {twice[0][:3]}")

        def theme(size):
            return {"XCURSOR_PATH": os.path.join(tmp, "icons"), "XCURSOR_THEME": "Snowy",
                    "XCURSOR_SIZE": str(size)}

        for mode, argument, env, expected in [
                ("file", path, None, written), ("name", "left_ptr", theme(nominal), written),
                ("name", "default", theme(nominal), written),
                ("name", "left_ptr", theme(2 * nominal), twice),
                ("name", "default", theme(2 * nominal - 1), twice)]:
            frames, images = probe(session, args.probe, mode, argument, env)
            what = f"{mode} {argument} {(env or {}).get('XCURSOR_SIZE', '')}"
            check(frames == len(written),
                  f"{what}: libXcursor made {frames} cursors of {len(written)} frames")
            check(len(images) == (len(written) if mode == "file" else 1),
                  f"{what}: {len(images)} images shown")
            for n, image in enumerate(images):
                check(image == expected[n], f"{what}: the server shows {image[:3]}, not frame "
                                            f"{n} {expected[n][:3]} as written")
    print("ok")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
