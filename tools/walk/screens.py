"""Where the buttons of a window are, so that a touch can aim at one: the
dialogs' own resource files give their buttons; the settings program's tabs
and menu rows stand where its pages put them; any other window gets a touch
anywhere."""

import glob
import os
import re

_DIALOG = re.compile(r'^dialog\s+\d+\s+(-?\d+)\s+(-?\d+)\s+(\d+)\s+(\d+).*?caption\s+"([^"]*)"')
_BUTTON = re.compile(r'^\s+control\s+button\s+\d+\s+"[^"]*"\s+(-?\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+style\s+(0x[0-9A-Fa-f]+)')
WS_VISIBLE = 0x10000000

# The settings program draws its own tabs and menu: tabs along the top, the
# System menu's rows at x 60, y 151 + 53 n.
SETUP = [(215, 85), (380, 85), (545, 85), (710, 85)] + [(60, 151 + 53 * n) for n in range(6)]


def read_tables(source_dir):
    """{window title: [(x, y)]} from every dialog resource of the system."""
    tables = {"KVO_Setup": list(SETUP)}
    for path in sorted(glob.glob(os.path.join(source_dir, "system", "**", "*.rc"), recursive=True)):
        if os.sep + "tests" + os.sep in path:
            continue
        caption, origin = None, (0, 0)
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = _DIALOG.match(line)
                if m:
                    caption, origin = m.group(5), (int(m.group(1)), int(m.group(2)))
                    if caption.startswith("KVO_") or caption in ("DMB List Edit",):
                        origin = (0, 0)  # shown where the program puts it: full screen
                    continue
                if line.startswith("dialog") or line.startswith("end"):
                    caption = None if line.startswith("dialog") else caption
                    continue
                m = _BUTTON.match(line)
                if m and caption and int(m.group(5), 16) & WS_VISIBLE:
                    x, y, w, h = (int(m.group(i)) for i in range(1, 5))
                    tables.setdefault(caption, []).append((origin[0] + x + w // 2, origin[1] + y + h // 2))
    return tables
