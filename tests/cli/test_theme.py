"""shape-tool theme: a theme file of small shape files made into an X cursor theme (read back by
libXcursor as X programs find it, through XCURSOR_PATH, every name of the name table, each scale)
and a Windows scheme (its files parsed by our own reader, its install.inf read line by line);
the refusals of bad theme files, each with its line and reason and nothing written; and the
folders replaced whole, never through a link, never one that shape-tool did not make."""

import atexit
import os
import re
import shutil
import tempfile
import unittest

from PIL import Image

# libXcursor reads XCURSOR_PATH once, at its first search: the two folders the tests use.
ROOT = tempfile.mkdtemp()
atexit.register(shutil.rmtree, ROOT, True)
ICONS, MOVED = os.path.join(ROOT, "icons"), os.path.join(ROOT, "moved")
os.environ["XCURSOR_PATH"] = ICONS + ":" + MOVED

from cursor_readers import (load_theme_images, load_xcursor_library, parse_ani,  # noqa: E402
                            parse_cur_sizes, read_xcursor)
from cli_support import (ON_WINDOWS, FolderTest, Record, frame, linux_only,  # noqa: E402
                         palette_file, run, shape_file, test_palette, write)

HAVE_XCURSOR = os.environ.get("QCP_HAVE_XCURSOR") == "1"
XCURSOR = load_xcursor_library() if HAVE_XCURSOR else None
# The forms this build writes: the Windows build has no libXcursor.
FORMS = [] if HAVE_XCURSOR else ["--only", "windows"]
SOURCE_DIR = os.environ.get("QCP_SOURCE_DIR", "")
CLEAR = (0, 0, 0, 0)

COLOURS = test_palette()
HAND_COLOURS = list(reversed(COLOURS))

# The shape files: each frame's rows of palette indices. Arrow's canvas is 3 x 3 (its second
# frame stands at 0,0), Hand's 4 x 2, Busy's 3 x 2, Base's 1 x 1.
SHAPES = {
    "Arrow.SHP": [[[1, 2, 0], [3, 0, 4], [0, 5, 6]], [[7, 8], [9, 10]]],
    "Hand.SHP": [[[1, 2, 3, 4], [0, 5, 6, 0]]],
    "Busy.SHP": [[[11, 12, 13], [0, 14, 0]], [[15, 0, 16], [17, 18, 19]], [[20], [21]]],
    "Base.SHP": [[[30]]],
}

SNOWY = """\
[theme]
name = "Snowy"
comment = "Snow cursors"
inherits = "Base"
scales = [1, 2, 3]

[cursors.default]
shape = "Arrow.SHP"
hotspot = [1, 2]
delay_ms = [100, 400]

[cursors.pointer]
shape = "Hand.SHP"
palette = "Hand.Pal"
hotspot = [3, 1]

[cursors.progress]
shape = "Busy.SHP"
delay_ms = 70

[cursors.ns-resize]
shape = "Hand.SHP"
palette = "Hand.Pal"

[cursors.all-scroll]
shape = "Arrow.SHP"
"""

# The pointers of SNOWY: shape, palette colours, hotspot, delays.
GIVEN = {
    "default": ("Arrow.SHP", COLOURS, (1, 2), [100, 400]),
    "pointer": ("Hand.SHP", HAND_COLOURS, (3, 1), [100]),
    "progress": ("Busy.SHP", COLOURS, (0, 0), [70, 70, 70]),
    "ns-resize": ("Hand.SHP", HAND_COLOURS, (0, 0), [100]),
    "all-scroll": ("Arrow.SHP", COLOURS, (0, 0), [100, 100]),
}

BASE = """\
[theme]
name = "Base"

[cursors.help]
shape = "Base.SHP"

[cursors.wait]
shape = "Base.SHP"
"""

# The roles of a Windows scheme in their order, and the file of SNOWY in each.
ROLES = ["Arrow", "Help", "AppStarting", "Wait", "Crosshair", "IBeam", "NWPen", "No", "SizeNS",
         "SizeWE", "SizeNWSE", "SizeNESW", "SizeAll", "UpArrow", "Hand", "Pin", "Person"]
SNOWY_ROLES = {"Arrow": "default.ani", "AppStarting": "progress.ani", "SizeNS": "ns-resize.cur",
               "SizeAll": "all-scroll.ani", "Hand": "pointer.cur"}


def table_of_names():
    """The X names of the name table in the source, each with the pointers it may lead to."""
    with open(os.path.join(SOURCE_DIR, "cursor", "pointer_names.h")) as f:
        text = f.read()
    start = text.index("kXcursorAliases[] = {")
    block = text[start:text.index("};", start)]
    return [(m[0], [p for p in m[1:] if p])
            for m in re.findall(r'\{"([^"]+)", \{"([^"]+)"(?:, "([^"]+)")?\}\}', block)]


def enlarged(rows, scale):
    return [[p for p in row for _ in range(scale)] for row in rows for _ in range(scale)]


def canvas_frames(folder, shape, palette):
    """Every frame of `shape` as `export --all --format png` paints it, centred on the canvas
    of the largest width and height, index 0 (the palette's colour 0) transparent."""
    sizes = [(len(rows[0]), len(rows)) for rows in SHAPES[shape]]
    width, height = max(w for w, _ in sizes), max(h for _, h in sizes)
    out = os.path.join(folder, "exported", shape)
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "P.Pal"), palette_file(palette))
    result = run("export", os.path.join(folder, shape), "--palette", os.path.join(out, "P.Pal"),
                 "--all", "--format", "png", "-o", os.path.join(out, "f.png"))
    assert result.returncode == 0, result.stderr
    background = tuple((c * 4) & 0xFF for c in palette[0])
    pictures = []
    for n, (w, h) in enumerate(sizes):
        with Image.open(os.path.join(out, f"f{n}.png")) as image:
            pixels = list(image.convert("RGB").getdata())
        canvas = [[CLEAR] * width for _ in range(height)]
        top, left = (height - h) // 2, (width - w) // 2
        for y in range(h):
            for x in range(w):
                colour = pixels[y * w + x]
                canvas[top + y][left + x] = CLEAR if colour == background else (*colour, 255)
        pictures.append(canvas)
    return pictures


class Workspace(FolderTest):
    """A folder holding the shape files, Snow.Pal, Hand.Pal and the theme files."""

    palette = palette_file(COLOURS)

    def setUp(self):
        super().setUp()
        for name, frames in SHAPES.items():
            write(self.file(name), shape_file([frame(rows) for rows in frames]))
        write(self.file("Hand.Pal"), palette_file(HAND_COLOURS))
        self.theme_file("Snowy.toml", SNOWY)

    def theme_file(self, name, text):
        write(self.file(name), text.encode())

    def theme(self, *args):
        return run("theme", *args, cwd=self.dir)

    def written(self, *args, told=""):
        result = self.theme(*args)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, told))
        return result

    def tree(self, folder):
        """Every entry under `folder`: files with their bytes, links with where they lead."""
        entries = {}
        for top, folders, files in os.walk(folder):
            for name in folders + files:
                path = os.path.join(top, name)
                key = os.path.relpath(path, folder)
                if os.path.islink(path):
                    entries[key] = "-> " + os.readlink(path)
                elif os.path.isdir(path):
                    entries[key] = "/"
                else:
                    with open(path, "rb") as f:
                        entries[key] = f.read()
        return entries


DELAYS_TOLD = "shape-tool: progress: delays of 70 ms become 67 ms (whole 1/60 s)\n"


@unittest.skipUnless(XCURSOR, "this build writes no X cursor files")
class XTheme(Workspace):
    def setUp(self):
        super().setUp()
        for folder in (ICONS, MOVED):
            shutil.rmtree(folder, ignore_errors=True)
        self.theme_file("Base.toml", BASE)
        self.written("Base.toml", "-o", ICONS, "--only", "x")
        self.written("Snowy.toml", "-o", ICONS, told=DELAYS_TOLD)
        self.pictures = {name: canvas_frames(self.dir, shape, colours)
                         for name, (shape, colours, _, _) in GIVEN.items()}

    def assertLoads(self, name, theme, pointer):
        """`name` of `theme` is `pointer` of SNOWY at the scale nearest each size asked."""
        _, _, hotspot, delays = GIVEN[pointer]
        frames = self.pictures[pointer]
        nominal = max(len(frames[0]), len(frames[0][0]))
        asks = {1: 1, nominal: 1, nominal + 1: 1, 2 * nominal - 1: 2, 2 * nominal: 2,
                2 * nominal + 1: 2, 3 * nominal - 1: 3, 3 * nominal: 3, 100: 3}
        for size, scale in asks.items():
            with self.subTest(name=name, theme=theme, size=size):
                images = load_theme_images(XCURSOR, name, theme, size)
                self.assertIsNotNone(images)
                self.assertEqual(
                    [(i["size"], i["hot"], i["delay"]) for i in images],
                    [(nominal * scale, (hotspot[0] * scale, hotspot[1] * scale), d)
                     for d in delays])
                self.assertEqual([i["rows"] for i in images],
                                 [enlarged(rows, scale) for rows in frames])

    def test_every_name_of_the_table_loads_its_pointer(self):
        names = table_of_names()
        self.assertGreater(len(names), 60)
        for pointer in GIVEN:
            self.assertLoads(pointer, "Snowy", pointer)
        for name, pointers in names:
            given = [p for p in pointers if p in GIVEN]
            if given:
                self.assertLoads(name, "Snowy", given[0])
            elif not any(p in ("help", "wait") for p in pointers):
                with self.subTest(name=name):
                    self.assertIsNone(load_theme_images(XCURSOR, name, "Snowy", 24))
        # At least these, whatever the table holds.
        for name, pointer in [("left_ptr", "default"), ("arrow", "default"),
                              ("top_left_arrow", "default"), ("hand2", "pointer"),
                              ("pointing_hand", "pointer"),
                              ("e29285e634086352946a0e7090d73106", "pointer"),
                              ("left_ptr_watch", "progress"), ("half-busy", "progress"),
                              ("08e8e1c95fe2fc01f976f1e063a24ccd", "progress"),
                              ("sb_v_double_arrow", "ns-resize"), ("size_ver", "ns-resize"),
                              ("top_side", "ns-resize"), ("bottom_side", "ns-resize"),
                              ("fleur", "all-scroll"), ("size_all", "all-scroll")]:
            self.assertLoads(name, "Snowy", pointer)

    def test_links_are_relative_and_index_theme(self):
        cursors = os.path.join(ICONS, "Snowy", "cursors")
        for name in os.listdir(cursors):
            path = os.path.join(cursors, name)
            if os.path.islink(path):
                self.assertIn(os.readlink(path), GIVEN, name)
            else:
                self.assertIn(name, GIVEN)
        with open(os.path.join(ICONS, "Snowy", "index.theme")) as f:
            self.assertEqual(f.read(), "[Icon Theme]\nName=Snowy\nComment=Snow cursors\n"
                                       "Inherits=Base\nX-Made-By=shape-tool\n")

    def test_a_pointer_not_given_comes_from_the_inherited_theme(self):
        base = read_xcursor(XCURSOR, os.path.join(ICONS, "Base", "cursors", "help"))
        for name in ["help", "question_arrow", "wait", "watch"]:
            with self.subTest(name=name):
                images = load_theme_images(XCURSOR, name, "Snowy", 24)
                self.assertEqual([i["rows"] for i in images], [i["rows"] for i in base])
        self.assertIsNone(load_theme_images(XCURSOR, "text", "Snowy", 24))

    def test_the_theme_loads_once_moved_elsewhere(self):
        shutil.copytree(os.path.join(ICONS, "Snowy"), os.path.join(MOVED, "Moved"),
                        symlinks=True)
        shutil.rmtree(os.path.join(ICONS, "Snowy"))
        self.assertLoads("left_ptr", "Moved", "default")
        self.assertLoads("hand2", "Moved", "pointer")


class WindowsScheme(Workspace):
    def setUp(self):
        super().setUp()
        self.written("Snowy.toml", "-o", "icons", *FORMS, told=DELAYS_TOLD)
        self.scheme = self.file("icons/Snowy-windows")

    def read(self, name):
        with open(os.path.join(self.scheme, name), "rb") as f:
            return f.read()

    def assertSizes(self, cur, pointer, n):
        """The .cur of frame `n` of `pointer` holds it at every scale, hotspot x scale."""
        shape, colours, hotspot, _ = GIVEN[pointer]
        rows = canvas_frames(self.dir, shape, colours)[n]
        self.assertEqual(parse_cur_sizes(cur),
                         [(len(rows[0]) * s, len(rows) * s, (hotspot[0] * s, hotspot[1] * s),
                           enlarged(rows, s)) for s in (1, 2, 3)])

    def test_files_of_every_scale(self):
        self.assertEqual(sorted(os.listdir(self.scheme)),
                         ["all-scroll.ani", "default.ani", "install.inf", "ns-resize.cur",
                          "pointer.cur", "progress.ani"])
        for pointer, rate, rates in [("default", 6, [6, 24]), ("progress", 4, None),
                                     ("all-scroll", 6, None)]:
            with self.subTest(pointer=pointer):
                header, others, icons = parse_ani(self.read(pointer + ".ani"))
                frames = len(GIVEN[pointer][3])
                self.assertEqual((header["frames"], header["steps"], header["rate"]),
                                 (frames, frames, rate))
                expected = {b"rate": b"".join(r.to_bytes(4, "little") for r in rates)} \
                    if rates else {}
                self.assertEqual(others, expected)  # no "seq "
                for n, icon in enumerate(icons):
                    self.assertSizes(icon, pointer, n)
        for pointer in ["pointer", "ns-resize"]:
            with self.subTest(pointer=pointer):
                self.assertSizes(self.read(pointer + ".cur"), pointer, 0)

    def test_install_inf(self):
        lines = self.read("install.inf").decode().split("\r\n")
        self.assertEqual(lines[0], "; X-Made-By=shape-tool")
        folder = "%%SystemRoot%%\\Cursors\\Snowy\\"
        paths = [folder + SNOWY_ROLES[role] if role in SNOWY_ROLES else "" for role in ROLES]
        registry = lines[lines.index("[Scheme.Registry]") + 1:]
        self.assertEqual(registry[:3], [
            'HKCU,"Control Panel\\Cursors\\Schemes","Snowy",0x00020000,"' + ",".join(paths) + '"',
            'HKCU,"Control Panel\\Cursors",,0x00020000,"Snowy"',
            'HKCU,"Control Panel\\Cursors","Scheme Source",0x00010001,1'])
        self.assertEqual(registry[3:3 + 17], [
            f'HKCU,"Control Panel\\Cursors","{role}",0x00020000,"{path}"'
            for role, path in zip(ROLES, paths)])
        files = lines[lines.index("[Scheme.Cursors]") + 1:lines.index("[Scheme.Registry]") - 1]
        self.assertEqual(sorted(files), sorted(set(SNOWY_ROLES.values())))
        self.assertIn('Scheme.Cursors=10,"Cursors\\Snowy"', lines)

    def test_scales_larger_than_a_windows_cursor_are_left_out(self):
        write(self.file("Wide.SHP"), shape_file([frame([[1] * 100])]))
        write(self.file("Wider.SHP"), shape_file([frame([[2] * 257])]))
        self.theme_file("Wide.toml", '[theme]\nname = "Wide"\nscales = [1, 2, 3]\n'
                                     '[cursors.default]\nshape = "Wide.SHP"\n'
                                     '[cursors.text]\nshape = "Wider.SHP"\n')
        self.written("Wide.toml", "-o", "icons", *FORMS, told=(
            "shape-tool: Windows cursors hold pictures of at most 256 x 256 pixels; left out of "
            "the Windows scheme: scale 1 of text; scale 2 of text; scale 3 of default, text\n"))
        scheme = self.file("icons/Wide-windows")
        self.assertEqual(sorted(os.listdir(scheme)), ["default.cur", "install.inf"])
        with open(os.path.join(scheme, "default.cur"), "rb") as f:
            self.assertEqual([(w, h) for w, h, _, _ in parse_cur_sizes(f.read())],
                             [(100, 1), (200, 2)])
        if HAVE_XCURSOR:
            images = read_xcursor(XCURSOR, self.file("icons/Wide/cursors/text"))
            self.assertEqual([i["width"] for i in images], [257, 514, 771])


class Refusals(Workspace):
    """Each theme file refused with its line and reason, nothing written."""

    def cases(self):
        damaged = Record(2, 2, 4, b"\x00\x05")  # a copy from before the output
        write(self.file("Bad.SHP"), shape_file([frame([[1] * 3] * 3), damaged]))
        write(self.file("Empty.SHP"), shape_file([]))
        snowy = SNOWY.split("\n")

        def change(line, text):  # SNOWY with line `line` (from 1) made `text`
            return "\n".join(snowy[:line - 1] + [text] + snowy[line:])

        reason = "holds letters, digits, spaces, '-', '_' and '.'"
        return [
            (SNOWY.replace("[theme]", "[theme"), "Snowy.toml:1: ..."),
            (change(3, 'colour = "red"'), "Snowy.toml:3: unknown key \"colour\" in [theme] (it "
             "takes name, comment, inherits, palette, scales, delay_ms)"),
            (change(12, "[cursors.arrow]"), "Snowy.toml:12: unknown pointer \"arrow\" (pointers "
             "are the CSS cursor names, such as default, pointer, text, wait, and pen, up-arrow, "
             "pin, person)"),
            (change(10, "delay = [100, 400]"), "Snowy.toml:10: unknown key \"delay\" in "
             "[cursors.default] (it takes shape, palette, hotspot, delay_ms)"),
            (change(8, 'shape = "Nope.SHP"'), "Snowy.toml:8: cannot read shape file "
             "\"Nope.SHP\": No such file or directory"),
            (change(14, 'palette = "Nope.Pal"'), "Snowy.toml:14: cannot read palette file "
             "\"Nope.Pal\": No such file or directory"),
            (change(9, "hotspot = [3, 0]"), "Snowy.toml:9: the hotspot 3,0 of [cursors.default] "
             "lies outside the canvas of 3 x 3 pixels of \"Arrow.SHP\" (0,0 to 2,2)"),
            (change(15, "hotspot = [0, 2]"), "Snowy.toml:15: the hotspot 0,2 of "
             "[cursors.pointer] lies outside the canvas of 4 x 2 pixels of \"Hand.SHP\" "
             "(0,0 to 3,1)"),
            (change(10, "delay_ms = [100, 100, 400]"), "Snowy.toml:10: delay_ms of "
             "[cursors.default] lists 3 delays; \"Arrow.SHP\" has 2 frames"),
            (change(10, "delay_ms = 0"), "Snowy.toml:10: delay_ms of [cursors.default] is 0; "
             "it is 1 to 60000"),
            (change(5, "scales = [1, 9]"), "Snowy.toml:5: scale 9 is not in 1 to 8"),
            (change(5, "scales = [0]"), "Snowy.toml:5: scale 0 is not in 1 to 8"),
            (change(5, "scales = [1, 1]"), "Snowy.toml:5: scale 1 is given twice"),
            (change(2, 'name = "a/b"'), f"Snowy.toml:2: name \"a/b\" holds '/'; a name {reason}"),
            (change(2, 'name = "CON"'),
             "Snowy.toml:2: name \"CON\" is a name Windows keeps for a device"),
            (change(2, 'name = ".."'), "Snowy.toml:2: name \"..\" starts with a space or a dot"),
            (change(2, 'name = ""'), "Snowy.toml:2: name \"\" has 0 characters; a name has 1 "
             "to 64"),
            (change(4, 'inherits = "Base "'),
             "Snowy.toml:4: inherits \"Base \" ends with a space or a dot"),
            (change(8, 'shape = "Bad.SHP"'),
             "Snowy.toml:8: \"Bad.SHP\" frame 1: damaged frame data (..."),
            (change(8, 'shape = "Empty.SHP"'),
             "Snowy.toml:8: shape file \"Empty.SHP\" has no frames"),
        ]

    def test_each_refusal_names_its_line_and_writes_nothing(self):
        for text, message in self.cases():
            with self.subTest(message=message):
                self.theme_file("Snowy.toml", text)
                before = sorted(os.listdir(self.dir))
                result = self.theme("Snowy.toml", "-o", "icons", *FORMS)
                self.assertEqual(result.returncode, 1, result.stderr)
                stderr = result.stderr.decode()
                expected = "shape-tool: " + message
                if expected.endswith("..."):
                    self.assertTrue(stderr.startswith(expected[:-3]), stderr)
                else:
                    self.assertEqual(stderr, expected + "\n")
                self.assertEqual(sorted(os.listdir(self.dir)), before)

    @unittest.skipUnless(HAVE_XCURSOR, "this build writes no X cursor files")
    def test_pictures_larger_than_an_x_cursor_file_holds(self):
        write(self.file("Long.SHP"), shape_file([frame([[1] * 5000])]))
        self.theme_file("Long.toml", '[theme]\nname = "Long"\nscales = [1, 7]\n'
                                     '[cursors.text]\nshape = "Long.SHP"\n')
        before = sorted(os.listdir(self.dir))
        result = self.theme("Long.toml", "-o", "icons")
        self.assertEqual((result.returncode, result.stderr.decode()), (1, (
            "shape-tool: text: at scale 7 its pictures are 35000 x 7 pixels; an X cursor file "
            "holds at most 32767 x 32767\n")))
        self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_usage_and_unreadable_theme_files(self):
        cases = [
            (["Nope.toml", "-o", "icons"], 1,
             "shape-tool: cannot read theme file \"Nope.toml\": No such file or directory\n"),
            (["-o", "icons"], 2, "shape-tool: theme needs a theme file (THEME.toml)\n"),
            (["Snowy.toml"], 2, "shape-tool: theme needs -o DIR\n"),
            (["Snowy.toml", "-o", "icons", "--only", "mac"], 2,
             "shape-tool: option --only: 'mac' is neither x nor windows\n"),
            (["Snowy.toml", "-o", "-"], 2, "shape-tool: option -o: standard output ('-') cannot "
             "be used for a theme's folders\n"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = self.theme(*args)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr.decode().split("Try")[0], message)
                self.assertFalse(os.path.exists(self.file("icons")))


class Replacement(Workspace):
    """Over what DIR holds already."""

    FORMS_WRITTEN = ["Snowy", "Snowy-windows"] if HAVE_XCURSOR else ["Snowy-windows"]

    def snowy(self, *extra, told=DELAYS_TOLD):
        self.written("Snowy.toml", "-o", "icons", *FORMS, *extra, told=told)

    def test_a_failure_leaves_the_old_theme_byte_for_byte(self):
        self.snowy()
        before = self.tree(self.file("icons"))
        damaged = Record(2, 2, 4, b"\x00\x05")
        write(self.file("Arrow.SHP"), shape_file([frame([[1]]), damaged]))
        result = self.theme("Snowy.toml", "-o", "icons", *FORMS)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.tree(self.file("icons")), before)

    @unittest.skipUnless(HAVE_XCURSOR, "this build writes no X cursor files")
    def test_when_the_second_folder_is_refused_the_first_stays_as_it_was(self):
        self.snowy()
        write(self.file("icons/Snowy-windows/install.inf"), b"; a scheme of my own\r\n")
        before = self.tree(self.file("icons"))
        self.theme_file("Snowy.toml", SNOWY.replace("Snow cursors", "Other cursors"))
        result = self.theme("Snowy.toml", "-o", "icons")
        self.assertEqual((result.returncode, result.stderr.decode()), (1, (
            f"shape-tool: Cannot create folder \"{self.file('icons/Snowy-windows')}\". It was "
            "not made by shape-tool (its install.inf has no line \"; X-Made-By=shape-tool\"); "
            "it is kept.\n")))
        self.assertEqual(self.tree(self.file("icons")), before)

    def test_a_folder_it_did_not_make_is_kept(self):
        for name in self.FORMS_WRITTEN:
            with self.subTest(name=name):
                shutil.rmtree(self.file("icons"), ignore_errors=True)
                write_tree = {f"icons/{name}/mine.txt": b"mine"}
                for path, data in write_tree.items():
                    os.makedirs(os.path.dirname(self.file(path)))
                    write(self.file(path), data)
                result = self.theme("Snowy.toml", "-o", "icons", *FORMS)
                self.assertEqual(result.returncode, 1)
                self.assertIn("It was not made by shape-tool", result.stderr.decode())
                self.assertEqual(self.tree(self.file("icons")),
                                 {name: "/", f"{name}/mine.txt": b"mine"})

    def test_a_theme_it_made_is_replaced_whole(self):
        self.snowy()
        self.theme_file("Snowy.toml", SNOWY[:SNOWY.index("[cursors.pointer]")])
        self.snowy(told="")
        self.assertEqual(sorted(os.listdir(self.file("icons"))), self.FORMS_WRITTEN)
        self.assertEqual(sorted(os.listdir(self.file("icons/Snowy-windows"))),
                         ["default.ani", "install.inf"])
        if HAVE_XCURSOR:
            self.assertEqual(sorted(os.listdir(self.file("icons/Snowy/cursors"))),
                             ["arrow", "default", "left_arrow", "left_ptr", "top_left_arrow"])

    def test_only_one_form(self):
        cases = [(["--only", "windows"], ["Snowy-windows"])]
        if HAVE_XCURSOR:
            cases.append((["--only", "x"], ["Snowy"]))
        for args, folders in cases:
            with self.subTest(args=args):
                shutil.rmtree(self.file("icons"), ignore_errors=True)
                self.written("Snowy.toml", "-o", "icons", *args,
                             told=DELAYS_TOLD if "windows" in args else "")
                self.assertEqual(sorted(os.listdir(self.file("icons"))), folders)

    @linux_only("symbolic links to folders")
    def test_a_link_of_the_theme_s_name_is_replaced_not_followed(self):
        self.written("Snowy.toml", "-o", "elsewhere", *FORMS, told=DELAYS_TOLD)
        before = self.tree(self.file("elsewhere"))
        os.makedirs(self.file("icons"))
        for name in self.FORMS_WRITTEN:
            os.symlink(f"../elsewhere/{name}", self.file(f"icons/{name}"))
        self.theme_file("Snowy.toml", SNOWY.replace("Snow cursors", "Other cursors"))
        self.snowy()
        for name in self.FORMS_WRITTEN:
            self.assertFalse(os.path.islink(self.file(f"icons/{name}")))
        self.assertEqual(self.tree(self.file("elsewhere")), before)
        self.assertEqual(sorted(os.listdir(self.file("icons"))), self.FORMS_WRITTEN)

    @unittest.skipIf(HAVE_XCURSOR, "this build has libXcursor")
    def test_without_libxcursor_the_x_theme_says_so(self):
        result = self.theme("Snowy.toml", "-o", "icons")
        self.assertEqual((result.returncode, result.stderr.decode()), (1, (
            "shape-tool: X cursor files need libXcursor, which this build lacks; --only windows "
            "writes the Windows scheme alone\n")))
        self.assertFalse(os.path.exists(self.file("icons")))


if __name__ == "__main__":
    unittest.main()
