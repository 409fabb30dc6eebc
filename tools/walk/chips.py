"""What the audio chips hold for a sound the user asked for: the audio
manager's own rules, from the source's audio input to the switch byte, the
processor's input register and its volume, loudness, tone, balance and fader
registers, so that a look can say which of them the unit got wrong.

The chips as `hu sim audiochips state` prints them: each TDA7419's 18
registers, the TEF6901's registers 10-18, the NJW1109's, the amplifier's
three bytes and the switch's three bytes (front, rear, auxiliary)."""

# The volume curve: dB by volume step 0-31.
CURVE = [-79, -72, -66, -60, -54, -50, -46, -42, -38, -34, -30, -28, -26, -24, -22, -20,
         -18, -16, -14, -12, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1]
# Every source is given 3 dB more than the curve.
SOURCE_GAIN_DB = 3
# Balance and fader attenuation in dB by step magnitude.
SPEAKER_STEP_DB = [0, 2, 5, 8, 14, 20, 29, 38]
# The processors' maximum gain: the headroom the loudness boost may take.
TDA7419_MAX_GAIN = 15

# The switch's input number by audio source code (the same for the video
# and the audio half of a byte).
_SWITCH = {0: 7, 1: 1, 2: 1, 3: 6, 4: 5, 16: 2, 17: 2, 19: 2, 20: 2, 32: 3, 33: 3, 34: 3, 48: 5, 49: 0,
           64: 4, 65: 4, 66: 4, 80: 4, 81: 4, 82: 4, 96: 4, 255: 0}

# The offset slot each source code's volume reads (others read 0). Sources
# 33 and 34 may read their own slots or the slot of 32: both are taken.
_OFFSET_SLOT = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 17: 5, 18: 6, 19: 6, 20: 6, 32: 7, 48: 10, 49: 11, 64: 12,
                65: 13, 66: 14, 80: 15, 81: 16, 82: 17, 96: 18}
_OFFSET_SLOTS_33_34 = {33: (8, 7), 34: (9, 7)}

# The disc's input is told apart by the deck's audio mode: 16 alone (no
# mode yet: muted by design), 17, 19 or 20.
DISC_CODES = (16, 17, 19, 20)
DISC_INPUT = 0x10

MUTE_OFF_REG2 = (0xF9, 0xF1)  # soft and quick mute off
ATTENUATOR_OFF = 0x7F


def attenuator(db):
    """The TDA7419's coding of a volume or speaker level."""
    db = max(-79, min(15, db))
    return db if db >= 0 else 16 - db


def speaker_attenuator(db):
    return ATTENUATOR_OFF if db < -79 else attenuator(db)


def tone_code(v):
    v = max(-15, min(15, v))
    return -v if v <= 0 else v + 16


def user_tone(v):
    """The user's tone value -7..7 as the processors take it."""
    if v < -3:
        return v - 3
    if v > 3:
        return v + 3
    return 2 * v


def input_gain(code, edition_code):
    if code in (0, 17, 19, 20):
        return 6
    if code == 1:
        return 2
    if code == 2:
        return 9
    if code == 32:
        return 9 if edition_code in (0, 1, 0x22, 0x23) else 10 if edition_code == 0x722 else 6
    if code in (33, 34):
        return 9 if edition_code in (0, 1, 0x22, 0x23) else 12
    if code == 81:
        return 3
    return 0


def input_register(code, edition_code):
    return (1 if code == 20 else 2) | (input_gain(code, edition_code) & 0x0F) << 3


def switch_byte(audio_code, video_code):
    return _SWITCH.get(audio_code, 0) | _SWITCH.get(video_code, 0) << 3


def offset_choices(code, offsets):
    """The volume offsets in dB that the source code may be given: one, or
    two where the slot is left open."""
    per = 1 if 32 <= code <= 34 else 2
    if code in _OFFSET_SLOTS_33_34:
        return sorted({offsets[s] * per for s in _OFFSET_SLOTS_33_34[code]})
    slot = _OFFSET_SLOT.get(code)
    return [offsets[slot] * per if slot is not None else 0]


def volume_db(step, offset_db):
    return CURVE[min(step, 31)] + offset_db + SOURCE_GAIN_DB


def loudness_boosts(vol_db, loudness1, loudness2):
    h = max(0, TDA7419_MAX_GAIN - vol_db)
    bass = min(h, 12) if loudness2 else min(h, 9) if loudness1 else 0
    treble = min(h, 6) if loudness1 else 0
    return bass, treble


def speaker_levels(balance, fader):
    """(front-left, front-right, rear-left, rear-right) in dB."""
    fl = fr = rl = rr = 0
    if balance < 0:
        fr -= SPEAKER_STEP_DB[-balance]
        rr -= SPEAKER_STEP_DB[-balance]
    elif balance > 0:
        fl -= SPEAKER_STEP_DB[balance]
        rl -= SPEAKER_STEP_DB[balance]
    if fader < 0:
        rl -= SPEAKER_STEP_DB[-fader]
        rr -= SPEAKER_STEP_DB[-fader]
    elif fader > 0:
        fl -= SPEAKER_STEP_DB[fader]
        fr -= SPEAKER_STEP_DB[fader]
    return fl - 3, fr - 3, rl - 3, rr - 3


class Chips:
    """One reading of `hu sim audiochips state`."""

    def __init__(self, text):
        self.text = text
        self.front = self.rear = None
        self.switch = None
        self.amp = None
        for line in text.splitlines():
            head, _, rest = line.partition(":")
            words = rest.split()
            try:
                if head == "TDA7419 front":
                    self.front = [int(x, 16) for x in words[:18]]
                elif head == "TDA7419 rear":
                    self.rear = [int(x, 16) for x in words[:18]]
                elif head == "CXA2069Q":
                    self.switch = [int(x, 16) for x in words[:3]]
                elif head == "TDA8595":
                    self.amp = [int(x, 16) for x in words[:3]]
            except ValueError:
                pass

    def whole(self):
        return self.front is not None and self.rear is not None and self.switch is not None

    @staticmethod
    def muted(regs):
        return regs[2] not in MUTE_OFF_REG2


# The micom's audio line the shell sets to what the user can hear: off while
# the volume is 0 or the sound is muted, and left off by a power-on at
# volume 0. The speakers are silent behind it whatever the chips hold.
MICOM_AUDIBLE_LINE = 3


def micom_line(state_text, line):
    """The value of one micom audio line by `hu sim micom state`, or None
    while the shell has not set it since the micom started."""
    for row in state_text.splitlines():
        words = row.split()
        if words and words[0] == "audio":
            for word in words[1:]:
                key, _, value = word.partition("=")
                if key == str(line) and value.isdigit():
                    return int(value)
    return None


def volume_step_of(reg3, offset_db, boost_of=None):
    """The volume step whose register value is `reg3` with the given offset
    (and loudness, through `boost_of(vol_db)`), or None."""
    for step in range(31):
        db = volume_db(step, offset_db)
        if attenuator(db + (boost_of(db) if boost_of else 0)) == reg3:
            return step
    return None
