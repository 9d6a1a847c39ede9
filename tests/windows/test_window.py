"""The windows of this build under Wine, on a private X display, driven with xdotool: first the
harness on the least Win32 window, then cursor-player.exe: frame 0 on show, Next and Previous
(the label as Win32 has it, the picture as the screen shows it, against the frames of
`shape-tool export`), the credit line drawn whole, auto play, a missing palette, a damaged frame,
a shape file replaced while on show, "Save all" through the system's save dialog (BMPs byte for
byte those of the native shape-tool), the dialog's preview of the selected BMP, the trace lines
on Wine's debug channel of OutputDebugStringA. One X server and one Wine desktop for them
all."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))

from cli_support import END, Record, frame, literals, palette_file, shape_file, test_palette  # noqa: E402,E501
from cli_support import write  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402
from xsession import (AUTO_PLAY, IMAGE_AREA, NEXT, SAVE_ALL, TITLE, Failure,  # noqa: E402
                      copy_data_files, differences, expected_area, exported_frames, wait_until)

WINE_RUN = os.environ["WINE_RUN"]
VIEWER = os.environ["CURSOR_PLAYER_EXE"]
MINIMAL_WINDOW = os.environ["MINIMAL_WINDOW_EXE"]
TEXT_PROBE = os.environ["WINDOW_TEXT_PROBE_EXE"]
SAMPLE_DIR = os.environ["QCP_SAMPLE_DIR"]
SOURCE_DIR = os.environ["QCP_SOURCE_DIR"]
NATIVE_DIR = os.environ["QCP_NATIVE_DIR"]
PREVIOUS = (16, 96, 97, 41)
# How long a change on screen may take: generous, since a Wine program on a machine whose cores
# are all busy can take many seconds to start or to repaint; a passing test waits far less.
ON_SCREEN = 60
# The credit label (left, top, width, height in client coordinates) and its font's height in
# pixels: "Comic Sans MS", which the build's Wine prefix draws in Debian's Comic Neue.
CREDIT = (19, 244, 100, 20)
CREDIT_FONT_PIXELS = 15
# The room inside the save dialog's preview pane: 160 pixels less its edge.
PREVIEW_ROOM = 158
# Wine's debug channel of OutputDebugStringA, and nothing else of Wine's.
DEBUG_CHANNEL = {"QCP_WINEDEBUG": "-all,+debugstr"}


def native_shape_tool():
    """shape-tool of a native sub-build (the reference BMPs are the Linux ones), made once."""
    tool = os.path.join(NATIVE_DIR, "tools", "shape-tool", "shape-tool")
    if not os.path.exists(tool):
        for command in (["cmake", "-S", SOURCE_DIR, "-B", NATIVE_DIR, "-DCMAKE_BUILD_TYPE=Release",
                         "-DQCP_BUILD_GUI=OFF", "-DQCP_BUILD_TESTS=OFF", "-DQCP_BUILD_BENCH=OFF",
                         "--log-level=WARNING"],
                        ["cmake", "--build", NATIVE_DIR, "--target", "shape-tool", "-j"]):
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, timeout=600)
    return tool


def damaged_shape_file():
    """Three frames; the second one's back copy reaches before the output."""
    damaged = Record(4, 4, 16, literals(bytes([1, 2])) + bytes([0x10, 9]) + END)
    return shape_file([frame([[1, 2], [0, 3]]), damaged, frame([[5, 0, 0, 6]])])


def read(path):
    with open(path, "rb") as file:
        return file.read()


class WineWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = native_shape_tool()
        cls.desktop = WineDesktop(WINE_RUN, TEXT_PROBE).__enter__()
        cls.x = cls.desktop.x

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="qcp-wine-")
        self.addCleanup(work.cleanup)
        self.work = work.name
        self.data = os.path.join(self.work, "data")
        copy_data_files(SAMPLE_DIR, self.data)

    def start(self, program, cwd=None, env=None):
        running = self.desktop.start(program, cwd or self.data, env=env)
        self.addCleanup(running.__exit__, None, None, None)
        return running

    def label(self, title=TITLE):
        """The text of the frame label (the STATIC that reads "Frame: N")."""
        texts = [text for _, text in self.desktop.texts(title) if text.startswith("Frame: ")]
        return texts[0] if len(texts) == 1 else None

    def wait_for_label(self, text, title=TITLE):
        wait_until(lambda: self.label(title) == text, ON_SCREEN, f'the label "{text}"',
                   interval=0.2)

    def wait_for_no_difference(self, difference, what):
        """Waits until `difference()` answers None; fails with its last answer."""
        why = {}

        def same():
            why["last"] = difference()
            return why["last"] is None

        try:
            wait_until(same, ON_SCREEN, what, interval=0.2)
        except Failure as failure:
            raise Failure(f"{failure}: {why.get('last')}") from None

    def wait_for_picture(self, window, picture):
        left, top, width, height = IMAGE_AREA

        def difference():
            shot = self.x.grab(window)
            area = shot.crop((left, top, left + width, top + height))
            return differences(area, expected_area(picture, shot.getpixel((4, 4))))

        self.wait_for_no_difference(difference, "the picture")

    def box(self, running):
        """The one window of `running` besides its form (a message box or a dialog)."""
        return wait_until(lambda: [w for w in self.x.visible_windows(running.pid)
                                   if self.x.window_name(w) != TITLE], ON_SCREEN, "a box")[0]

    def test_harness_shows_the_least_window_with_its_label(self):
        running = self.start(MINIMAL_WINDOW)
        window = self.x.wait_for_window(running, "Minimal Window")
        geometry = self.x.tool(["xdotool", "getwindowgeometry", str(window)]).stdout
        self.assertIn("Geometry: 466x271", geometry)
        self.wait_for_label("Frame: 0", "Minimal Window")
        self.x.activate(window)
        self.x.key("alt+F4")
        running.expect_exit_code_0("the least window closed")

    def test_next_and_previous_change_the_label_and_the_picture(self):
        pictures = exported_frames(self.tool, self.data, (0, 1))
        running = self.start(VIEWER)
        window = self.x.wait_for_window(running, TITLE)
        for control, index in ((None, 0), (NEXT, 1), (PREVIOUS, 0)):
            if control:
                self.x.click_control(window, *control)
            self.wait_for_label(f"Frame: {index}")
            self.wait_for_picture(window, pictures[index])

    def test_credit_is_drawn_whole_on_one_line(self):
        found = subprocess.run(["fc-match", "-f", "%{family}\t%{file}",
                                "Comic Neue:style=Regular"], capture_output=True, text=True,
                               timeout=30).stdout
        self.assertTrue(found.startswith("Comic Neue"), f"fonts-comic-neue is missing: {found}")
        font = ImageFont.truetype(found.split("\t")[1], CREDIT_FONT_PIXELS)
        running = self.start(VIEWER)
        window = self.x.wait_for_window(running, TITLE)
        self.wait_for_label("Frame: 0")
        credit = [text for kind, text in self.desktop.texts(TITLE)
                  if kind == "Static" and not text.startswith("Frame: ") and text]
        self.assertEqual(len(credit), 1, credit)
        # Its letters as wide as Comic Neue draws the whole text in one line (within the
        # rounding of two renderers): a line wrapped inside the label shows only its first words.
        left, top, width, height = CREDIT
        bbox = font.getbbox(credit[0])
        whole = bbox[2] - bbox[0]

        def difference():
            area = self.x.grab(window).crop((left, top, left + width, top + height))
            background = area.getpixel((0, 0))
            columns = [x for x in range(width)
                       if any(area.getpixel((x, y)) != background for y in range(height))]
            drawn = columns[-1] - columns[0] + 1 if columns else 0
            if abs(drawn - whole) <= 4:
                return None
            return f"drawn {drawn} pixels wide, {credit[0]!r} in one line {whole}"

        self.wait_for_no_difference(difference, "the credit drawn whole")

    def test_auto_play_advances_the_label_while_ticked(self):
        running = self.start(VIEWER)
        window = self.x.wait_for_window(running, TITLE)
        self.wait_for_label("Frame: 0")
        self.x.click_control(window, *AUTO_PLAY)
        # The label changes every 100 ms, faster than it can be read here: any two labels after
        # frame 0 show it advancing, where waiting for one frame could miss it for many rounds.
        seen = set()

        def advanced_twice():
            seen.add(self.label())
            return len(seen - {"Frame: 0", None}) >= 2

        wait_until(advanced_twice, ON_SCREEN, "the label to advance twice", interval=0.05)
        self.x.click_control(window, *AUTO_PLAY)
        # A tick already on its way may still land; after that the label stays.
        time.sleep(1.5)
        settled = self.label()
        time.sleep(1.5)
        self.assertEqual(self.label(), settled)

    def test_missing_palette_shows_its_box_and_exits_0(self):
        os.remove(os.path.join(self.data, "Snow.Pal"))
        running = self.start(VIEWER)
        box = self.box(running)
        self.assertEqual(self.x.window_name(box), "Error")
        texts = [text for _, text in self.desktop.texts("Error")]
        self.assertIn("SNOW.PAL load error!", texts)
        self.x.activate(box)
        self.x.key("Return")
        running.expect_exit_code_0("after the palette box")

    def test_damaged_frame_shows_its_box_and_the_program_goes_on(self):
        write(os.path.join(self.data, "Mouse.SHP"), damaged_shape_file())
        write(os.path.join(self.data, "Snow.Pal"), palette_file(test_palette()))
        running = self.start(VIEWER)
        window = self.x.wait_for_window(running, TITLE)
        self.x.click_control(window, *NEXT)
        box = self.box(running)
        self.assertIn("Exception! Error!", [text for _, text in self.desktop.texts("Error")])
        self.x.activate(box)
        self.x.key("Return")
        wait_until(lambda: self.x.visible_windows(running.pid) == [window], ON_SCREEN,
                   "the box to go")
        self.x.click_control(window, *NEXT)
        self.wait_for_label("Frame: 2")
        self.assertTrue(running.running())

    def test_a_replaced_shape_file_is_reloaded(self):
        running = self.start(VIEWER)
        window = self.x.wait_for_window(running, TITLE)
        self.wait_for_label("Frame: 0")
        # Replaced by a rename, as editors and `pack` write it: three frames of other pixels.
        replacement = os.path.join(self.data, "new.shp")
        write(replacement, shape_file([frame([[1, 2], [3, 4]]), frame([[5, 6, 7]]),
                                       frame([[8], [9]])]))
        os.replace(replacement, os.path.join(self.data, "Mouse.SHP"))
        self.wait_for_picture(window, exported_frames(self.tool, self.data, (0,))[0])
        # Previous from frame 0 wraps to the new last frame.
        self.x.click_control(window, *PREVIOUS)
        self.wait_for_label("Frame: 2")

    def test_save_all_through_the_dialog_writes_the_linux_bmps(self):
        saved, reference = os.path.join(self.work, "saved"), os.path.join(self.work, "ref")
        os.makedirs(saved)
        os.makedirs(reference)
        subprocess.run([self.tool, "export", "Mouse.SHP", "--palette", "Snow.Pal", "--all",
                        "--format", "bmp", "-o", os.path.join(reference, "cursor.bmp")],
                       cwd=self.data, check=True, capture_output=True, timeout=60)
        running = self.start(VIEWER)
        window = self.x.wait_for_window(running, TITLE)
        self.x.click_control(window, *SAVE_ALL)
        dialog = self.box(running)
        self.x.activate(dialog)
        # The file name field has the focus when the dialog opens.
        self.x.type_text("Z:" + os.path.join(saved, "cursor.bmp").replace("/", "\\"))
        self.x.key("Return")
        wait_until(lambda: self.x.visible_windows(running.pid) == [window], ON_SCREEN,
                   "the dialog to close")
        self.x.activate(window)
        self.x.key("alt+F4")
        running.expect_exit_code_0("after Save all")
        written = sorted(os.listdir(saved))
        self.assertEqual(written, sorted(os.listdir(reference)))
        for name in written:
            self.assertEqual(read(os.path.join(saved, name)), read(os.path.join(reference, name)),
                             name)

    def test_save_dialog_previews_the_selected_bmp(self):
        # A small picture with a half and two quarters (a flip shows), a wide one of one colour,
        # a file named BMP that is none; the dialog lists them in this order.
        small = Image.new("RGB", (24, 16), (250, 10, 130))
        small.paste((10, 200, 60), (12, 0, 24, 8))
        small.paste((30, 40, 230), (12, 8, 24, 16))
        wide = Image.new("RGB", (320, 80), (200, 150, 20))
        small.save(os.path.join(self.data, "a-small.bmp"))
        wide.save(os.path.join(self.data, "b-wide.bmp"))
        write(os.path.join(self.data, "c-damaged.bmp"), b"BM" + bytes(20))
        colours = {colour for _, colour in small.getcolors() + wide.getcolors()}
        # Scaled down keeping its aspect: the room's width, a quarter of it high.
        scaled = Image.new("RGB", (PREVIEW_ROOM, PREVIEW_ROOM * 80 // 320), (200, 150, 20))
        running = self.start(VIEWER)
        window = self.x.wait_for_window(running, TITLE)
        self.x.click_control(window, *SAVE_ALL)
        dialog = self.box(running)
        self.x.activate(dialog)
        # From the name box back to the list of files; Down selects the next one. Then Tab to the
        # name box, and a name typed there.
        self.x.key("shift+Tab")
        for key, text, expected in (("Down", "", small), ("Down", "", scaled), ("Down", "", None),
                                    ("Tab", "a-small.bmp", small)):
            self.x.key(key)
            if text:
                self.x.type_text(text)
            self.wait_for_no_difference(
                lambda: self.preview_difference(dialog, colours, expected),
                f"the preview after {key} {text}")
        self.x.key("Escape")
        wait_until(lambda: self.x.visible_windows(running.pid) == [window], ON_SCREEN,
                   "the dialog to close")
        self.x.activate(window)
        self.x.key("alt+F4")
        running.expect_exit_code_0("after the preview")

    def preview_difference(self, dialog, colours, expected):
        """None when the pixels of the dialog in `colours` make exactly the picture `expected`
        (None: there are none); otherwise how they differ, in words."""
        shot = self.x.grab(dialog)
        mask = Image.new("1", shot.size)
        mask.putdata([pixel in colours for pixel in shot.getdata()])
        box = mask.getbbox()
        if expected is None:
            return None if box is None else f"the picture's colours are still shown at {box}"
        if box is None:
            return "no pixel of the picture is shown"
        shown = shot.crop(box)
        if shown.size != expected.size:
            return f"shown {shown.size}, expected {expected.size} (width, height)"
        return differences(shown, expected)

    def test_trace_lines_reach_the_debug_channel(self):
        running = self.start(VIEWER, env=DEBUG_CHANNEL)
        window = self.x.wait_for_window(running, TITLE)
        self.x.activate(window)
        self.x.key("alt+F4")
        running.expect_exit_code_0("after closing")
        traces = [line.split("OutputDebugStringA ", 1)[1] for line in running.stderr().splitlines()
                  if "OutputDebugStringA " in line]
        self.assertEqual(traces, ['"TForm1.FormCreate"', '"TForm1.FormDestroy"'])


if __name__ == "__main__":
    unittest.main()
