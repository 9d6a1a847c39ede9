"""Runs write_frame_bmps and reads every BMP file it wrote back with PIL: each must decode to
exactly the size and pixels that DrawFrame painted; an empty frame must be an empty file.

    check_bmps.py PROGRAM OUTDIR [SHAPE PALETTE]
"""
import os
import shutil
import subprocess
import sys

from PIL import Image


def main():
    program, out_dir, *data = sys.argv[1:]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    subprocess.run([program, out_dir, *data], check=True)

    failures = []
    frames = 0
    with open(os.path.join(out_dir, "manifest.txt")) as manifest:
        for line in manifest:
            name, width, height = line.split()
            width, height = int(width), int(height)
            bmp = os.path.join(out_dir, name + ".bmp")
            with open(os.path.join(out_dir, name + ".rgb"), "rb") as f:
                painted = f.read()
            frames += 1
            if width == 0 or height == 0:
                if os.path.getsize(bmp) != 0:
                    failures.append(f"{name}: empty frame, {os.path.getsize(bmp)} bytes")
                continue
            with Image.open(bmp) as image:
                if image.format != "BMP" or image.size != (width, height):
                    failures.append(f"{name}: read as {image.format} {image.size}")
                    continue
                if image.convert("RGB").tobytes() != painted:
                    failures.append(f"{name}: pixels differ from those painted")
    if frames == 0:
        failures.append("no frames written")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{frames} frames read back, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
