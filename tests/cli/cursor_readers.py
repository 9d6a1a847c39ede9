"""Readers of our own for the cursor files shape-tool writes, independent of its code: the
Windows .cur and .ani formats parsed from their bytes, and X cursor files read by libXcursor
through ctypes. Each returns pictures as rows of (red, green, blue, alpha), top row first."""

import ctypes
import ctypes.util
import struct


class Malformed(Exception):
    """Bytes that break the format."""


def need(condition, what):
    if not condition:
        raise Malformed(what)


def parse_cur(data):
    """(width, height, (hot x, hot y), rows) of a .cur file with one 32-bit image, checking its
    ICONDIR, entry and BITMAPINFOHEADER against each other and the AND mask against alpha."""
    sizes = parse_cur_sizes(data)
    need(len(sizes) == 1, f"{len(sizes)} images, not one")
    return sizes[0]


def parse_cur_sizes(data):
    """[(width, height, (hot x, hot y), rows)] of each 32-bit image of a .cur file, one an entry
    of its directory, the images one after the other in the entries' order."""
    need(len(data) >= 6, "shorter than ICONDIR")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    need((reserved, kind) == (0, 2) and count >= 1, f"ICONDIR {reserved, kind, count}")
    need(len(data) >= 6 + 16 * count, "shorter than its entries")
    images, expected_offset = [], 6 + 16 * count
    for n in range(count):
        w, h, colours, reserved, hot_x, hot_y, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * n)
        width, height = w or 256, h or 256
        need((colours, reserved) == (0, 0), "entry's colour count and reserved byte")
        need(offset == expected_offset and offset + size <= len(data),
             "entry's image offset and size")
        expected_offset += size
        (header_size, bi_width, bi_height, planes, bits, compression, image_size, _, _, used,
         important) = struct.unpack_from("<IiiHHIIiiII", data, offset)
        need((header_size, bi_width, bi_height) == (40, width, 2 * height),
             "header size and height")
        need((planes, bits, compression, used, important) == (1, 32, 0, 0, 0),
             "32-bit BI_RGB image")
        mask_stride = (width + 31) // 32 * 4
        need(image_size == 4 * width * height + mask_stride * height, "image size")
        need(size == 40 + image_size, "entry size against the header")
        pixels_at = offset + 40
        mask_at = pixels_at + 4 * width * height
        rows = []
        for y in range(height):
            stored = height - 1 - y  # bottom-up
            row = []
            for x in range(width):
                b, g, r, a = data[pixels_at + 4 * (stored * width + x):][:4]
                masked = data[mask_at + stored * mask_stride + x // 8] >> (7 - x % 8) & 1
                need(masked == (a == 0), f"AND mask at {x},{y} against alpha {a}")
                row.append((r, g, b, a))
            rows.append(row)
        images.append((width, height, (hot_x, hot_y), rows))
    need(expected_offset == len(data), "bytes after the last image")
    return images


def riff_chunks(data, at, end):
    """[(id, payload)] of the RIFF chunks in data[at:end], each padded to an even size."""
    chunks = []
    while at < end:
        need(at + 8 <= end, "chunk header cut off")
        ident, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        need(at + 8 + size <= end, f"chunk {ident!r} runs past its container")
        chunks.append((ident, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    need(at == end, "padding past the container")
    return chunks


def parse_ani(data):
    """(anih fields as a dict, {chunk id: payload} of the other top chunks, [.cur bytes]) of an
    .ani file."""
    need(data[:4] == b"RIFF" and data[8:12] == b"ACON", "RIFF ACON")
    need(struct.unpack_from("<I", data, 4)[0] == len(data) - 8, "RIFF size")
    top = riff_chunks(data, 12, len(data))
    ids = [ident for ident, _ in top]
    need(ids.count(b"anih") == 1 and ids.index(b"anih") == 0, f"anih first and once: {ids}")
    names = ("size", "frames", "steps", "width", "height", "bits", "planes", "rate", "flags")
    header = dict(zip(names, struct.unpack("<9I", top[0][1])))
    lists = [payload for ident, payload in top if ident == b"LIST" and payload[:4] == b"fram"]
    need(len(lists) == 1, "one LIST fram")
    icons = riff_chunks(lists[0], 4, len(lists[0]))
    need(all(ident == b"icon" for ident, _ in icons), "only icon chunks in LIST fram")
    others = {ident: payload for ident, payload in top if ident not in (b"anih", b"LIST")}
    return header, others, [payload for _, payload in icons]


class XcursorImage(ctypes.Structure):
    _fields_ = [("version", ctypes.c_uint), ("size", ctypes.c_uint), ("width", ctypes.c_uint),
                ("height", ctypes.c_uint), ("xhot", ctypes.c_uint), ("yhot", ctypes.c_uint),
                ("delay", ctypes.c_uint), ("pixels", ctypes.POINTER(ctypes.c_uint32))]


class XcursorImages(ctypes.Structure):
    _fields_ = [("nimage", ctypes.c_int), ("images", ctypes.POINTER(ctypes.POINTER(XcursorImage))),
                ("name", ctypes.c_char_p)]


def load_xcursor_library():
    """libXcursor through ctypes, or None where it is not installed."""
    try:
        library = ctypes.CDLL("libXcursor.so.1")
    except OSError:
        return None
    library.XcursorFilenameLoadAllImages.restype = ctypes.POINTER(XcursorImages)
    library.XcursorFilenameLoadAllImages.argtypes = [ctypes.c_char_p]
    library.XcursorImagesDestroy.argtypes = [ctypes.POINTER(XcursorImages)]
    library.XcursorLibraryLoadImages.restype = ctypes.POINTER(XcursorImages)
    library.XcursorLibraryLoadImages.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    return library


def read_xcursor(library, path):
    """[dict(size, width, height, hot, delay, rows)] of every image of an X cursor file as
    libXcursor loads it; pixels un-premultiplied only where alpha is 0 or 255."""
    images = library.XcursorFilenameLoadAllImages(path.encode())
    need(bool(images), "libXcursor cannot load the file")
    return _images(library, images)


def load_theme_images(library, name, theme, size):
    """The images of pointer `name` of X cursor theme `theme` at the nominal size nearest `size`,
    as an X program gets them (XcursorLibraryLoadImages, which searches the folders of
    XCURSOR_PATH and the themes the theme inherits from), or None where there is none."""
    images = library.XcursorLibraryLoadImages(name.encode(), theme.encode(), size)
    return _images(library, images) if images else None


def _images(library, images):
    try:
        result = []
        for n in range(images.contents.nimage):
            image = images.contents.images[n].contents
            rows = []
            for y in range(image.height):
                row = []
                for x in range(image.width):
                    argb = image.pixels[y * image.width + x]
                    row.append((argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24))
                rows.append(row)
            result.append(dict(size=image.size, width=image.width, height=image.height,
                               hot=(image.xhot, image.yhot), delay=image.delay, rows=rows))
        return result
    finally:
        library.XcursorImagesDestroy(images)
