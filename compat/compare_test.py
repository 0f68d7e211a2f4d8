#!/usr/bin/python3
"""The matrix's own comparison: what counts as the same cell, what a reader's
SGR stream says, and that a known emulator fault hides nothing else."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compare  # noqa: E402
import sgr  # noqa: E402

# A 3x2 page: "ab " over "═x ", 17h except the highlighted x (1Bh).
RECORD = ("page 1 size 3 2 terminal 3 2 cursor 1 1 1 utf8 1 colours colours16\n"
          "c 176117621720\ng ab \n"
          "c 17cd1b781720\ng \u2550x \n"
          "end\n")


def cell(text, fg=7, bg=4, bold=False, blink=False, reverse=False):
    return (text, fg, bg, bold, blink, reverse)


def good_screen():
    # ANSI: 7 white on 4 blue is PC 17h; PC 0Bh bright cyan is ANSI 14.
    return [[cell("a"), cell("b"), cell(" ")], [cell("\u2550"), cell("x", fg=14), cell(" ")]]


class Compare(unittest.TestCase):
    def setUp(self):
        self.page = compare.parse_page(RECORD)

    def test_the_page_record(self):
        self.assertEqual(self.page["cursor"], (1, 1))
        self.assertTrue(self.page["cursor_visible"])
        self.assertEqual(self.page["cells"][1][1], 0x1B78)
        self.assertEqual(self.page["glyphs"][1], ["\u2550", "x", " "])

    def test_differences_in_character_colour_and_blink(self):
        self.assertIsNone(compare.compare(self.page, good_screen(), True))
        cases = [
            ((1, 0, cell(" ")), "row 2 col 1: meant '\u2550' 17h, shows ' ' 17h"),
            ((1, 1, cell("x", fg=6)), "row 2 col 2: meant 'x' 1Bh, shows 'x' 13h"),
            ((0, 0, cell("a", blink=True)), "row 1 col 1: meant 'a' 17h, shows 'a' 97h"),
            ((0, 2, cell(" ", bg=1)), "row 1 col 3: meant ' ' 10h, shows ' ' 40h"),
        ]
        for (r, c, changed), expected in cases:
            screen = good_screen()
            screen[r][c] = changed
            self.assertEqual(compare.compare(self.page, screen, True), (expected, None))

    def test_what_a_reader_cannot_see_is_not_compared(self):
        screen = good_screen()
        # A blank's foreground is not seen; a short line's end has unknown colours.
        screen[0][2] = cell(" ", fg=3)
        screen[1] = screen[1][:2]
        self.assertIsNone(compare.compare(self.page, screen, True))
        # Without colours only the characters count, so a wrong one still shows.
        screen = [[cell(t, "?", "?") for t in "ab "], [cell(t, "?", "?") for t in "\u2550y "]]
        self.assertEqual(compare.compare(self.page, screen, False)[0], "row 2 col 2: meant 'x', shows 'y'")

    def test_a_known_fault_hides_only_itself(self):
        def blank_for_double_line(glyph, attribute, got):
            return "drops double lines" if glyph == "\u2550" and got[0] == " " else None

        screen = good_screen()
        screen[1][0] = cell(" ")
        verdict = compare.compare(self.page, screen, True, known_faults=[blank_for_double_line])
        self.assertEqual(verdict[1], "drops double lines")
        screen[1][1] = cell("y", fg=14)
        verdict = compare.compare(self.page, screen, True, known_faults=[blank_for_double_line])
        self.assertEqual(verdict, ("row 2 col 2: meant 'x' 1Bh, shows 'y' 1Bh", None))

    def test_beyond_a_smaller_page_the_terminal_is_blank(self):
        page = compare.parse_page(RECORD.replace("terminal 3 2", "terminal 4 3"))
        screen = [row + [cell(" ", None, None)] for row in good_screen()] + [[cell(" ", None, None)] * 4]
        self.assertIsNone(compare.compare(page, screen, True))
        screen[2][3] = cell("z", None, None)
        self.assertEqual(compare.compare(page, screen, True)[0], "row 3 col 4: meant ' ' 00h, shows 'z' 00h")

    def test_monochrome_reads_bold_and_reverse(self):
        record = ("page 1 size 3 1 terminal 3 1 cursor 0 0 0 utf8 1 colours monochrome\n"
                  "c 0f6170620763\ng abc\nend\n")
        page = compare.parse_page(record)
        screen = [[cell("a", None, None, bold=True), cell("b", None, None, reverse=True), cell("c", None, None)]]
        self.assertIsNone(compare.compare(page, screen, True))
        screen[0][2] = cell("c", None, None, bold=True)
        self.assertEqual(compare.compare(page, screen, True)[0], "row 1 col 3: meant 'c' 07h, shows 'c' 0Fh")

    def test_cursor(self):
        self.assertIsNone(compare.compare_cursor(self.page, (1, 1, True)))
        self.assertIsNone(compare.compare_cursor(self.page, None))
        self.assertEqual(compare.compare_cursor(self.page, (1, 2, None))[0],
                         "the cursor is at row 2 col 3, meant row 2 col 2")
        self.assertEqual(compare.compare_cursor(self.page, (1, 1, False))[0], "the cursor is hidden, meant shown")


class Sgr(unittest.TestCase):
    def test_tmux_carries_the_pen_over_lines(self):
        rows = sgr.cells_of_lines(["\x1b[44m\x1b[96ma", "b\x1b[39;49mc", "\x1b[38;5;1;1md"])
        self.assertEqual(rows[0][0], ("a", 14, 4, False, False, False))
        self.assertEqual(rows[1][0], ("b", 14, 4, False, False, False))
        self.assertEqual(rows[1][1], ("c", None, None, False, False, False))
        self.assertEqual(rows[2][0], ("d", 1, None, True, False, False))

    def test_xterm_print_has_an_sgr_for_every_cell_with_attributes(self):
        rows = sgr.cells_of_lines(["\x1b#5\x1b[0m\x1b[0;1mABC\x1b[0;7mRD\x1b[0m"], carry=False, per_cell=True)
        self.assertEqual([(c[0], c[3], c[5]) for c in rows[0]],
                         [("A", True, False), ("B", False, False), ("C", False, False),
                          ("R", False, True), ("D", False, False)])

    def test_exact_colours_are_kept_and_other_sequences_take_no_cell(self):
        rows = sgr.cells_of_lines(["\x1b[38;5;200ma\x1b(B\x1b[?25lb\x1b[48;2;1;2;3mc"],
                                  cell=lambda pen, ch: (ch, pen.fg, pen.bg))
        self.assertEqual(rows[0], [("a", 200, None), ("b", 200, None), ("c", 200, (1, 2, 3))])
        # As one of the sixteen, both are some other colour.
        self.assertEqual(sgr.cells_of_lines(["\x1b[38;5;200;48;2;1;2;3mx"])[0][0][1:3], (-1, -1))


if __name__ == "__main__":
    unittest.main()
