#!/usr/bin/env python3
"""xpm_to_ico.py ICON.xpm OUT.ico: the program's main icon from its XPM picture, as a Windows
icon of one image in 16 colours (4 bits a pixel, "None" pixels transparent through the mask)."""
import re
import struct
import sys


def read_xpm(path):
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path, encoding="ascii").read())
    width, height, count, chars = (int(v) for v in strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + count]:
        key, rest = line[:chars], line[chars:].split()
        value = rest[rest.index("c") + 1]
        colours[key] = None if value.lower() == "none" else int(value.lstrip("#"), 16)
    rows = [[colours[row[x * chars:(x + 1) * chars]] for x in range(width)]
            for row in strings[1 + count:1 + count + height]]
    return width, height, rows


def ico(width, height, rows):
    palette = sorted({c for row in rows for c in row if c is not None})
    if len(palette) > 16:
        sys.exit("xpm_to_ico.py: more than 16 colours")
    palette += [0] * (16 - len(palette))
    index = {c: i for i, c in enumerate(palette)}
    xor_row, and_row = (width * 4 + 31) // 32 * 4, (width + 31) // 32 * 4
    pixels, mask = bytearray(), bytearray()
    for row in reversed(rows):  # bottom-up
        nibbles = [index.get(c, 0) if c is not None else 0 for c in row]
        line = bytearray((nibbles[x] << 4 | (nibbles[x + 1] if x + 1 < width else 0))
                         for x in range(0, width, 2))
        pixels += line + bytes(xor_row - len(line))
        bits = bytearray(and_row)
        for x, c in enumerate(row):
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0,
                         len(pixels) + len(mask), 0, 0, 16, 0)
    colour_table = b"".join(struct.pack("<BBBB", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF, 0)
                            for c in palette)
    image = header + colour_table + bytes(pixels) + bytes(mask)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(image), 6 + 16) + image


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as out:
        out.write(ico(*read_xpm(sys.argv[1])))
