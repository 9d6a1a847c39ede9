"""Our X cursor file reader against libXcursor's: files made by xcursorgen from PNGs drawn here
(several nominal sizes, hotspots and delays, soft alpha), read by both. Every image must have
the same nominal size, delay, size, hotspot, and the pixels libXcursor gives (premultiplied)
divided by their alpha, rounded to the nearest (a fully transparent pixel 0)."""
import argparse
import os
import subprocess
import sys
import tempfile

from PIL import Image

TIMEOUT = 60


def picture(side, seed):
    im = Image.new("RGBA", (side, side))
    for y in range(side):
        for x in range(side):
            a = 0 if (x + y + seed) % 11 == 0 else (x * 13 + y * 7 + seed * 5) % 256
            im.putpixel((x, y), ((x * 29 + seed) % 256, (y * 41) % 256, (x * y + seed) % 256, a))
    return im


# (name, rows of (nominal size, side, hotspot x, y, delay ms)); each row one image
CASES = [
    ("one size", [(24, 24, 3, 4, 0)]),
    ("three sizes", [(16, 16, 0, 0, 0), (32, 32, 31, 31, 0), (48, 48, 10, 20, 0)]),
    ("an animation", [(32, 32, 5, 5, 50), (32, 32, 5, 6, 70), (32, 32, 6, 5, 90),
                      (64, 64, 10, 10, 50), (64, 64, 10, 12, 70), (64, 64, 12, 10, 90)]),
    ("a picture other than its nominal size", [(32, 40, 39, 1, 0)]),
]


def read(command):
    out = subprocess.run(command, timeout=TIMEOUT, capture_output=True, text=True)
    if out.returncode != 0:
        raise AssertionError(f"{command[0]} refused it: {out.stdout}{out.stderr}")
    lines = out.stdout.split("\n")
    images = []
    for size, head, pixels in zip(lines[0::3], lines[1::3], lines[2::3]):
        images.append((tuple(size.split()) + tuple(head.split()),
                       [int(p, 16) for p in pixels.split()]))
    return images


def straight(pixel):
    a = pixel >> 24
    if a == 0:
        return 0
    out = a << 24
    for shift in (16, 8, 0):
        c = pixel >> shift & 0xFF
        out |= min(255, (2 * c * 255 + a) // (2 * a)) << shift
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--library-dump", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, rows in CASES:
            config = []
            for i, (nominal, side, x, y, delay) in enumerate(rows):
                png = os.path.join(work, f"{i}.png")
                picture(side, i).save(png)
                config.append(f"{nominal} {x} {y} {png}" + (f" {delay}" if delay else ""))
            with open(os.path.join(work, "config"), "w") as f:
                f.write("\n".join(config) + "\n")
            path = os.path.join(work, "cursor")
            subprocess.run(["xcursorgen", os.path.join(work, "config"), path], check=True,
                           timeout=TIMEOUT, capture_output=True)
            mine = read([args.dump, path])
            theirs = read([args.library_dump, path])
            problems = []
            if [m[0] for m in mine] != [t[0] for t in theirs]:
                problems.append(f"headers {[m[0] for m in mine]}, libXcursor {[t[0] for t in theirs]}")
            if len(mine) != len(rows):
                problems.append(f"{len(mine)} images of {len(rows)}")
            for i, ((_, ours), (_, lib)) in enumerate(zip(mine, theirs)):
                expected = [straight(p) for p in lib]
                if ours != expected:
                    at = next(k for k in range(len(expected)) if ours[k] != expected[k])
                    problems.append(f"image {i} pixel {at}: {ours[at]:08x}, libXcursor's "
                                    f"{lib[at]:08x} is {expected[at]:08x}")
            if not any(0 < p >> 24 < 255 for _, ps in mine for p in ps):
                problems.append("no partly transparent pixel")
            print(f"{name}: {len(mine)} images", *problems, sep="\n  " if problems else " ")
            failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
