"""Our .cur reader against two readers of others: .cur files of several sizes and depths made by
icotool from PNGs drawn here, read by PIL (pixels) and by `icotool -l` (sizes and hotspots); and
.ico files of several sizes that PIL writes (PNG and 32-bit bitmap images), read by PIL, whose
hotspot for us is each picture's centre.
Every picture must have the same size, hotspot and pixels (a fully transparent pixel is 0 in
ours, whatever colour the file keeps under it)."""
import argparse
import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import IcoImagePlugin, Image

TIMEOUT = 60


def picture(side, colours, soft):
    """A side x side picture of a diagonal pattern in `colours` (RGB), its corner cut away, with
    alpha of many levels when `soft`, else only 0 and 255."""
    im = Image.new("RGBA", (side, side))
    for y in range(side):
        for x in range(side):
            r, g, b = colours[(x + 2 * y) % len(colours)]
            if x + y < side // 4:
                a = 0
            elif soft:
                a = 1 + (x * 7 + y * 3) % 255
            else:
                a = 255
            im.putpixel((x, y), (r, g, b, a))
    return im


MANY = [(x * 37 % 256, x * 91 % 256, x * 53 % 256) for x in range(300)]
# (name, icotool's arguments after -c --cursor, with {side} PNGs drawn as given)
CASES = [
    ("32 bits, three sizes", [("-b", "32", "-X", "1", "-Y", "2", 16, MANY, True),
                              ("-b", "32", "-X", "30", "-Y", "5", 32, MANY, True),
                              ("-b", "32", "-X", "0", "-Y", "47", 48, MANY, True)]),
    ("stored PNGs", [("-X", "3", "-Y", "4", "-r", 24, MANY, True),
                     ("-X", "255", "-Y", "0", "-r", 256, MANY, True)]),
    ("PNG and bitmap", [("-b", "32", "-X", "7", "-Y", "7", 64, MANY, True),
                        ("-X", "9", "-Y", "9", "-r", 32, MANY, True)]),
    ("24 bits", [("-b", "24", "-X", "5", "-Y", "6", 20, MANY, False)]),
    ("8 bits", [("-b", "8", "-X", "2", "-Y", "3", 33, MANY[:200], False)]),
    ("4 bits", [("-b", "4", "-X", "0", "-Y", "0", 17, MANY[:14], False)]),
    ("1 bit", [("-b", "1", "-X", "15", "-Y", "15", 16, [(0, 0, 0), (255, 255, 255)], False)]),
]


def make_cur(work, name, parts):
    args = ["icotool", "-c", "--cursor", "-o", os.path.join(work, "out.cur")]
    for i, part in enumerate(parts):
        *options, side, colours, soft = part
        png = os.path.join(work, f"{i}.png")
        picture(side, colours, soft).save(png)
        args += list(options) + [png]
    subprocess.run(args, check=True, timeout=TIMEOUT, capture_output=True)
    with open(os.path.join(work, "out.cur"), "rb") as f:
        return f.read()


def listed(path):
    """(width, height, x, y) of each entry, as `icotool -l` lists them."""
    out = subprocess.run(["icotool", "-l", path], check=True, timeout=TIMEOUT,
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.split("\n"):
        if not line.strip():
            continue
        fields = dict(f[2:].split("=") for f in line.split() if "=" in f)
        rows.append(tuple(int(fields[k]) for k in ("width", "height", "hotspot-x", "hotspot-y")))
    return rows


def pil_pictures(data):
    """Each entry's picture as PIL reads it, in directory order. PIL's icon reader reads a
    cursor's images alike once the file says it is an icon, with the planes and bit count of an
    icon's entry where a cursor's has its hotspot."""
    count = struct.unpack_from("<H", data, 4)[0]
    offsets = [struct.unpack_from("<I", data, 6 + 16 * i + 12)[0] for i in range(count)]
    icon = bytearray(data)
    if data[2] == 2:
        icon[2:4] = b"\x01\x00"
        for i, o in enumerate(offsets):
            png = data[o:o + 4] == b"\x89PNG"
            bits = 32 if png else struct.unpack_from("<H", data, o + 14)[0]
            struct.pack_into("<HH", icon, 6 + 16 * i + 4, 1, bits)
    ico = IcoImagePlugin.IcoFile(io.BytesIO(bytes(icon)))
    by_offset = {e["offset"]: i for i, e in enumerate(ico.entry)}
    return [ico.frame(by_offset[o]).convert("RGBA") for o in offsets]


def ours(dump, path):
    out = subprocess.run([dump, path], timeout=TIMEOUT, capture_output=True, text=True)
    if out.returncode != 0:
        raise AssertionError(f"our reader refused it: {out.stdout}{out.stderr}")
    lines = out.stdout.split("\n")
    images = []
    for head, pixels in zip(lines[0::2], lines[1::2]):
        _, w, h, x, y = head.split()
        images.append(((int(w), int(h), int(x), int(y)), [int(p, 16) for p in pixels.split()]))
    return images


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, parts in CASES:
            data = make_cur(work, name, parts)
            path = os.path.join(work, "out.cur")
            theirs = listed(path)
            pictures = pil_pictures(data)
            mine = ours(args.dump, path)
            problems = []
            # icotool keeps a depth it cannot reach: each image must be what its case asks.
            for i, part in enumerate(parts):
                o = struct.unpack_from("<I", data, 6 + 16 * i + 12)[0]
                png = data[o:o + 4] == b"\x89PNG"
                want = "PNG" if "-r" in part else part[part.index("-b") + 1] + " bits"
                got = "PNG" if png else f"{struct.unpack_from('<H', data, o + 14)[0]} bits"
                if got != want:
                    problems.append(f"icotool wrote image {i} as {got}, not {want}")
            if [m[0] for m in mine] != theirs:
                problems.append(f"sizes and hotspots {[m[0] for m in mine]}, icotool {theirs}")
            for i, ((_, pixels), pil) in enumerate(zip(mine, pictures)):
                expected = [0 if a == 0 else a << 24 | r << 16 | g << 8 | b
                            for r, g, b, a in pil.getdata()]
                if pixels != expected:
                    at = next(k for k in range(len(expected)) if pixels[k] != expected[k])
                    problems.append(f"image {i} pixel {at}: {pixels[at]:08x}, PIL {expected[at]:08x}")
            # A cursor file's soft alpha must reach us: the cases drawn with it keep it.
            if any(p[-1] for p in parts) and not any(0 < px >> 24 < 255 for _, ps in mine for px in ps):
                problems.append("no partly transparent pixel survived")
            print(f"{name}: {len(mine)} images", *problems, sep="\n  " if problems else " ")
            failures += bool(problems)
        for bitmap_format in ("png", "bmp"):
            path = os.path.join(work, "out.ico")
            picture(64, MANY, True).save(path, sizes=[(16, 16), (32, 32), (64, 64)],
                                         bitmap_format=bitmap_format)
            with open(path, "rb") as f:
                data = f.read()
            mine = ours(args.dump, path)
            problems = []
            sizes = [m[0] for m in mine]
            want = [(s, s, s // 2, s // 2) for s in (16, 32, 64)]
            if sorted(sizes) != want:
                problems.append(f"sizes and hotspots {sizes}, written {want}")
            for i, ((_, pixels), pil) in enumerate(zip(mine, pil_pictures(data))):
                expected = [0 if a == 0 else a << 24 | r << 16 | g << 8 | b
                            for r, g, b, a in pil.getdata()]
                if pixels != expected:
                    problems.append(f"image {i} differs from PIL's")
            print(f"PIL's icon, {bitmap_format} images: {len(mine)} images", *problems,
                  sep="\n  " if problems else " ")
            failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
