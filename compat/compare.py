"""The page a program meant against the screen an emulator shows.

A page record comes from the program's page log (see the presenter); a
screen is what a reader made of the emulator's own screen: rows of cells
(text, fg, bg, bold, blink, reverse) with the colours as ANSI palette
indexes 0..15, None for the terminal's default colour, or the whole colour
part None where the emulator reports no colours.
"""


def parse_page(record):
    lines = record.rstrip("\n").split("\n")
    words = lines[0].split()
    field = {words[i]: words[i + 1:i + 3] for i in range(1, len(words) - 1) if not words[i].lstrip("-").isdigit()}
    page = dict(
        columns=int(field["size"][0]), rows=int(field["size"][1]),
        terminal=(int(field["terminal"][0]), int(field["terminal"][1])),
        cursor=(int(field["cursor"][0]), int(field["cursor"][1])),
        cursor_visible=words[words.index("cursor") + 3] == "1",
        colours=words[words.index("colours") + 1],
        utf8=words[words.index("utf8") + 1] == "1",
        cells=[], glyphs=[])
    for line in lines[1:]:
        if line.startswith("c "):
            hexes = line[2:]
            page["cells"].append([int(hexes[i:i + 4], 16) for i in range(0, len(hexes), 4)])
        elif line.startswith("g "):
            page["glyphs"].append(list(line[2:]))
    return page


def swap_red_blue(colour):
    return (colour & 0x0A) | ((colour & 1) << 2) | ((colour & 4) >> 2)


def meant_attribute(attribute, colours, blank):
    if colours == "monochrome":
        attribute = (0x70 if attribute & 0x70 else 0x07) | (attribute & 0x88)
    # An erased blank shows only its background.
    return attribute & 0x70 if blank else attribute


def shown_attribute(cell, blank):
    """The PC attribute of an emulator cell: bold lifts a dark foreground,
    reverse swaps the colours, blink is bit 7."""
    _, fg, bg, bold, blink, reverse = cell
    fg = 7 if fg is None else fg
    bg = 0 if bg is None else bg
    if fg < 0 or bg < 0:
        return -1
    fg = (fg & 8) | swap_red_blue(fg & 7)
    bg = (bg & 8) | swap_red_blue(bg & 7)
    if bold:
        fg |= 8
    if reverse:
        fg, bg = bg, fg
    attribute = (bg << 4) | fg | (0x80 if blink else 0)
    return attribute & 0x70 if blank else attribute


def show_glyph(text):
    return repr(text)


def compare(page, screen, has_colours, glyph_filter=None, known_faults=(), sees_bold_reverse=True):
    """None when every cell of the visible part of the page is right, else
    (description, known-fault reason or None) for the first differing cell
    (a known fault only when every difference is that fault)."""
    term_cols, term_rows = page["terminal"]
    rows = min(page["rows"], term_rows)
    cols = min(page["columns"], term_cols)
    if len(screen) < rows:
        return ("the emulator shows %d rows, the page needs %d" % (len(screen), rows), None)
    # Monochrome and 8 colours speak through bold and reverse.
    if not sees_bold_reverse and page["colours"] in ("monochrome", "colours8"):
        has_colours = False
    first = None
    explained = None
    # A terminal larger than the page shows blanks beyond it.
    outside = (" ", 0x07)
    for r in range(term_rows if len(screen) >= term_rows else rows):
        line = screen[r]
        for c in range(term_cols):
            if r < rows and c < cols:
                glyph = page["glyphs"][r][c]
                attribute = page["cells"][r][c] >> 8
            else:
                glyph, attribute = outside
            got = line[c] if c < len(line) else (" ", "?", "?", False, False, False)
            got_text = got[0] or " "
            meant_text = glyph
            if glyph_filter is not None:
                meant_text, got_text = glyph_filter(meant_text), glyph_filter(got_text)
            elif got_text == "\0":
                got_text = " "
            blank = meant_text == " "
            differs = got_text != meant_text
            # A reader marks with "?" a cell whose colours it cannot see.
            if has_colours and got[1] != "?":
                want_attr = meant_attribute(attribute, page["colours"], blank)
                have_attr = shown_attribute(got, blank)
                differs = differs or want_attr != have_attr
            else:
                want_attr = have_attr = None
            if not differs:
                continue
            description = "row %d col %d: meant %s%s, shows %s%s" % (
                r + 1, c + 1, show_glyph(glyph), "" if want_attr is None else " %02Xh" % want_attr,
                show_glyph(got[0]), "" if have_attr is None else " %02Xh" % have_attr)
            reason = None
            for fault in known_faults:
                reason = fault(glyph, attribute, got)
                if reason:
                    break
            if first is None:
                first = description
                explained = reason
            if reason is None:
                return (description, None)
    if first is None:
        return None
    return (first, explained)


def compare_cursor(page, cursor):
    """None when the emulator's cursor is where the page has it (and shown or
    hidden as the page says, where the emulator tells); cursor is (row,
    column, visible or None) 0-based, or None where the emulator does not
    report it."""
    if cursor is None:
        return None
    row, column, visible = cursor
    want_row, want_column = page["cursor"]
    term_cols, term_rows = page["terminal"]
    shown = page["cursor_visible"] and want_row < min(page["rows"], term_rows) and \
        want_column < min(page["columns"], term_cols)
    if visible is not None and visible != shown:
        return ("the cursor is %s, meant %s" % ("shown" if visible else "hidden",
                                                 "shown" if shown else "hidden"), None)
    if shown and (row, column) != (want_row, want_column):
        return ("the cursor is at row %d col %d, meant row %d col %d" % (
            row + 1, column + 1, want_row + 1, want_column + 1), None)
    return None
