"""Setup as the user sees it: which tab and page are up, where each control
of the sound pages stands and what a touch there asks for. Setup starts on
its SCREEN tab with every tab on its first page; a touch on the tab bar
switches the tab, a touch on a tab's menu column its page, and a touch on a
page's control changes one value as the page says. The walk follows the
touches it makes while one setup program runs, so that it knows what each
asked for; a touch whose effect it does not follow marks what that page
sets as unsure."""

SCREEN, AUDIO, SYSTEM, VERSION = range(4)

# The tab bar (y 53-117) and the tab areas below it.
TAB_X = [(135, 301), (301, 464), (464, 627), (627, 794)]
TAB_CENTRES = [((a + b) // 2, 85) for a, b in TAB_X]
TAB_TOP, TAB_BOTTOM = 53, 117
AREA_TOP, AREA_BOTTOM = 120, 447
MENU_LEFT, MENU_RIGHT = 5, 133
PAGE_LEFT = 135
CLOSE_BUTTON = ((665, 1), (795, 52))
HOME_BUTTON = ((4, 7), (134, 119))

# The sound pages, in their menu order.
SPEAKER, SUB, EQ_SELECT, MY_EQ, SRC_OFFSET, VOICE = range(6)
# The SYSTEM tab's Bluetooth page (not in the VOXA editions) and where its
# state shows: the state text or the connected icon.
PHONE_PAGE = 1
PHONE_STATE_RECT = (73, 58, 213, 132)
PAGE_NAMES = ["speaker", "centre/woofer", "equaliser preset", "user equaliser", "source offsets", "voice"]
AUDIO_MENU_ITEMS = 6

# Controls of the sound pages, in page coordinates (the page lies at
# (135, 120) on the screen): name -> rectangle.
SPEAKER_CONTROLS = {
    ("fader", -1): (169, 34, 233, 99), ("fader", 1): (169, 251, 233, 316),
    ("balance", -1): (54, 142, 118, 207), ("balance", 1): (285, 142, 349, 207),
    ("max", 1): (401, 58, 471, 128), ("max", -1): (401, 239, 471, 309),
    ("default", 0): (524, 230, 643, 290),
    ("loudness", 0): (524, 40, 643, 100), ("bass", 0): (524, 130, 643, 190),
}
SUB_CONTROLS = {
    ("centre", 1): (136, 53, 206, 123), ("centre", -1): (136, 234, 206, 304),
    ("woofer", 1): (320, 53, 390, 123), ("woofer", -1): (320, 234, 390, 304),
    ("default", 0): (454, 230, 573, 290), ("virtual", 0): (454, 130, 573, 190),
}
EQ_SELECT_CONTROLS = {
    ("preset", 1): (55, 39, 234, 99), ("preset", 2): (55, 116, 234, 176), ("preset", 3): (55, 196, 234, 256),
    ("preset", 4): (269, 39, 448, 99), ("preset", 5): (269, 116, 448, 176), ("preset", 6): (269, 196, 448, 256),
    ("default", 0): (493, 245, 612, 305),
}
VOICE_CONTROLS = {
    ("call", -1): (441, 239, 511, 309), ("call", 1): (441, 58, 511, 128),
    ("navi", 1): (125, 120, 167, 162), ("navi", 0): (265, 120, 307, 162),
}


def offset_controls(columns):
    controls = {}
    for c in range(columns):
        x = 22 + 72 * c
        controls[("offset", c, -1)] = (x - 5, 234, x + 65, 304)
        controls[("offset", c, 1)] = (x - 5, 53, x + 65, 123)
    if columns == 8:
        controls[("default", 0)] = (595, 148, 655, 208)
    else:
        controls[("default", 0)] = (534, 239, 653, 299)
    return controls


# The offset index of each column, as the page lays them out.
OFFSET_COLUMNS = [0, 1, 2, 3, 5, 6, 4, 7]
OFFSET_COLUMNS_VOXA = [0, 1, 2, 4, 3, 5, 6, 7]


def centre(rect):
    return ((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)


def to_screen(point):
    return (point[0] + PAGE_LEFT, point[1] + AREA_TOP)


def inside(rect, x, y):
    return rect[0] <= x < rect[2] and rect[1] <= y < rect[3]


class SetupState:
    """The tab and pages of one setup program."""

    def __init__(self, edition, pid):
        self.edition = edition
        self.pid = pid
        self.tab = SCREEN
        self.pages = [0, 0, 0, 0]
        self.lost = False  # a drag left it where the walk does not know

    def menu_items(self, tab):
        if tab == AUDIO:
            return AUDIO_MENU_ITEMS
        if tab == SCREEN:
            return 4 if self.edition.voxa else 5
        if tab == SYSTEM:
            if self.edition.voxa:
                return 4
            return 6 if self.edition.region not in (0, 21) else 5
        return 0

    def menu_bottom(self, tab):
        n = self.menu_items(tab)
        return {6: 327, 5: 274, 4: 221}.get(n, 0)

    def page_controls(self, page):
        if page == SPEAKER:
            return SPEAKER_CONTROLS
        if page == SUB:
            return SUB_CONTROLS
        if page == EQ_SELECT:
            return EQ_SELECT_CONTROLS
        if page == SRC_OFFSET:
            return offset_controls(8 if self.edition.has_tv else 7)
        if page == VOICE:
            return VOICE_CONTROLS
        return None

    def touch(self, x, y):
        """What a touch at (x, y) asks for: ("tab", n), ("page", tab, n),
        ("control", page, key), ("leave",), ("none",) or ("unknown", tab,
        page): the walk does not follow what it does there."""
        if self.lost:
            return ("unknown", self.tab, self.pages[self.tab])
        if y < TAB_TOP and inside((665, 1, 795, 52), x, y):
            return ("leave",)
        if inside((4, 7, 134, 119), x, y):
            return ("leave",)
        if TAB_TOP <= y < TAB_BOTTOM:
            for n, (a, b) in enumerate(TAB_X):
                if a <= x < b:
                    return ("tab", n)
            return ("none",)
        if not AREA_TOP <= y < AREA_BOTTOM:
            return ("none",)
        tab, ay = self.tab, y - AREA_TOP
        if tab != VERSION and MENU_LEFT <= x < MENU_RIGHT:
            bottom = self.menu_bottom(tab)
            n = self.menu_items(tab)
            if ay < bottom:
                row = ay // (bottom // n)
                if row < n:
                    return ("page", tab, row)
            return ("none",)
        if tab == AUDIO and x >= PAGE_LEFT:
            controls = self.page_controls(self.pages[AUDIO])
            if controls is not None:
                px, py = x - PAGE_LEFT, ay
                for key, rect in controls.items():
                    if inside(rect, px, py):
                        return ("control", self.pages[AUDIO], key)
                return ("none",)
        return ("unknown", tab, self.pages[tab])

    def apply(self, what):
        if what[0] == "tab":
            self.tab = what[1]
        elif what[0] == "page":
            self.pages[what[1]] = what[2]

    def control_point(self, page, key):
        """Where on the screen a control of a sound page is."""
        return to_screen(centre(self.page_controls(page)[key]))

    def menu_point_of(self, tab, row):
        bottom = self.menu_bottom(tab)
        step = bottom // self.menu_items(tab)
        return ((MENU_LEFT + MENU_RIGHT) // 2, AREA_TOP + step * row + step // 2)

    @staticmethod
    def menu_point(tab_state, row):
        bottom = tab_state.menu_bottom(AUDIO)
        step = bottom // tab_state.menu_items(AUDIO)
        return ((MENU_LEFT + MENU_RIGHT) // 2, AREA_TOP + step * row + step // 2)


class SetupTracker:
    """What the walk knows of the setup program that runs, by its pid. A
    program the walk saw come is on its first tab; one the walk lost track
    of while it ran (a touch that may have landed on it, a HOME that may or
    may not have closed it) stays where the user left it, which the walk
    cannot say: a new state for it is lost until the walk goes to a page
    the user's way. A tracker that forgot a program only to find it running
    again would read touches on its speaker page as touches on its first
    tab and keep settings they changed."""

    def __init__(self, edition):
        self.edition = edition
        self.state = None
        self.unsure = False

    def current(self, pids):
        """The state of the setup program among `pids` (those with setup's
        window), or, with none running, the state of the one that ran.
        Touches are followed after they are made: fast taps whose HOME
        closed setup took their setting on the page it stood on, which a
        fresh first tab would read as no setting at all."""
        if not pids:
            ran = self.state
            if ran is None:
                ran = SetupState(self.edition, None)
                ran.lost = self.unsure
            self.none_running()
            return ran
        if self.state is None or self.state.pid != pids[0]:
            self.state = SetupState(self.edition, pids[0])
            self.state.lost, self.unsure = self.unsure, False
        return self.state

    def forget(self):
        self.state = None
        self.unsure = True

    def none_running(self):
        """No setup program runs: the next one starts on its first tab."""
        self.state = None
        self.unsure = False
