"""What the walk needs to know of an edition: its features, as `hu editions`
lists them, and where its home screen puts each source's button (the
shell's own layout rule)."""

# The shell's source indexes.
NAVI, RADIO, DISC, IPOD, EXTERN, TV, BLUETOOTH, MOVIE, MUSIC, PHOTO, SETUP, INTERNET, VOXA_MEDIA = range(13)

SOURCE_NAMES = ["NAVI", "RADIO", "DISC", "IPOD", "AUX", "TV", "BLUETOOTH", "MOVIE", "MUSIC", "PHOTO", "SETUP",
                "INTERNET", "MEDIA"]


class Edition:
    def __init__(self, name, region, features):
        self.name = name
        self.region = region
        self.features = features
        self.voxa = "VOXA phone system" in features
        self.dmb = "DMB" in features
        self.dvbt = "DVB-T" in features
        self.analog_tv = "analog TV" in features
        self.satellite = "satellite radio" in features
        self.internet = "Internet program" in features
        self.fenwatch = "Fenwatch tracking" in features
        self.split = region == 1  # the navigation shares the screen with a player
        self.has_tv = self.dmb or self.dvbt or self.analog_tv or self.satellite

    def __repr__(self):
        return self.name

    def button_rect(self, n):
        """The rectangle of home-screen slot n, as the shell lays it out."""
        partner = self.internet or self.fenwatch
        top = 59 if n <= 5 else 225
        if not self.voxa:
            if n <= 5:
                left = 36 + 121 * n if self.has_tv else 77 + 133 * n
            elif partner:
                left = 36 + 121 * (n - 5)
            else:
                left = 101 + 121 * (n - 6) if self.has_tv else 77 + 133 * (n - 6)
        elif n == 10:
            left, top = (582, 59) if self.has_tv else (522, 59)
        elif n == 12:
            left = 98
        elif n <= 5:
            left = 98 + 121 * (3 if n == 5 else n) if self.has_tv else 159 + 121 * n
        else:
            left = 98 + 121 * (n - 5)
        return (left, top, left + 120, top + 160)

    def home_buttons(self):
        """{source: (x, y)} of the buttons the home screen shows."""
        slots = {NAVI: 0, RADIO: 1, DISC: 2}
        if not self.voxa:
            slots.update({IPOD: 3, EXTERN: 4, BLUETOOTH: 6})
        else:
            slots[EXTERN] = 6
        # A VOXA edition keeps a TV button only for the satellite radio and
        # DMB, the first two TV kinds.
        if self.has_tv and (not self.voxa or self.satellite or self.dmb):
            slots[TV] = 5
        slots.update({MOVIE: 7, MUSIC: 8, PHOTO: 9, SETUP: 10})
        if self.voxa:
            slots[VOXA_MEDIA] = 12
        buttons = {s: self._centre(self.button_rect(n)) for s, n in slots.items()}
        if self.internet or self.fenwatch:
            buttons[INTERNET] = self._centre((36, 225, 156, 385))
        return buttons

    @staticmethod
    def _centre(rc):
        return ((rc[0] + rc[2]) // 2, (rc[1] + rc[3]) // 2)


def read_editions(unit):
    """{name: Edition} from `hu editions`."""
    rc, out = unit.hu("editions")
    editions = {}
    for line in out.splitlines()[1:]:
        parts = line.split(None, 2)
        try:
            region = int(parts[1], 16)  # the code's high byte, in hex as `hu editions` writes it
        except (IndexError, ValueError):
            continue
        features = parts[2].replace("(default)", "").strip() if len(parts) > 2 else ""
        editions[parts[0]] = Edition(parts[0], region, [f.strip() for f in features.split(",") if f.strip()])
    return editions
