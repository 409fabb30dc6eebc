"""The world around the unit as the walk has made it: the car (ignition,
reverse gear, the phone-mute input), the phone, the navigation's voice, the
media in the slots, and which programs a step killed. Only what the walk
did goes in here, never what the unit answered, so that a seed replays the
same steps."""

import time

from edition import SOURCE_NAMES

# Every window a source's program shows in front, by source index; the
# navigation's name depends on the edition and is learnt when it shows.
SOURCE_WINDOWS = {
    1: ["KVO_Radio"], 2: ["KVO_Loader"], 3: ["KVO_Ipod"], 4: ["KVO_Extern", "KVO_Rear_Media"],
    5: ["KVO_TV", "KVO_DvbT", "KVO_DMB", "KVO_Satradio"], 6: ["KVO_BlueTooth"], 7: ["KVO_Video"],
    8: ["KVO_Audio"], 9: ["KVO_Photo"], 10: ["KVO_Setup"], 11: ["KVO_Internet", "KVO_Fenwatch"],
    12: ["KVO_MsVoxa"],
}

# The programs a step may kill, and the source whose button starts each
# again (None: only a new start of the unit brings it back).
PROGRAMS = {
    "Radio.exe": 1, "discplayer.exe": 2, "Ipod.exe": 3, "Extern.exe": 4, "TV.exe": 5, "DVBT.exe": 5,
    "DMB.exe": 5, "Bluetooth.exe": 6, "movieplay.exe": 7, "tuneplay.exe": 8, "photoview.exe": 9, "Setup.exe": 10,
    "Navigation.exe": 0, "backview.exe": None, "backstage.exe": None, "mediaplay.exe": None, "tellyhub.exe": None,
    "dmbwatch.exe": None, "layerctl.exe": None, "sathub.exe": None, "vidframe.exe": None,
    "Conductor.exe": None,
}

SETUP_SOURCE = 10


def plays_a_source(name):
    """A program whose window is a source the user listens to (not the
    navigation, setup or a background program)."""
    return PROGRAMS.get(name) not in (None, 0, SETUP_SOURCE)

# Each source's programs, for a kill while it starts.
SOURCE_PROGRAMS = {}
for _name, _source in PROGRAMS.items():
    if _source is not None:
        SOURCE_PROGRAMS.setdefault(_source, []).append(_name)


def name_navigation(program):
    """The navigation's program is the edition's own on the map card
    (Roamwise2.exe, WayfellShell.exe, ...): it takes the place of the
    generic name among the programs a step may kill."""
    for name, source in list(PROGRAMS.items()):
        if source == 0:
            del PROGRAMS[name]
    PROGRAMS[program] = 0
    SOURCE_PROGRAMS[0] = [program]


PHONE = "0012A3B4C5D6"


class World:
    def __init__(self, edition):
        self.edition = edition
        self.unit_up = True      # the unit's processes run (hu start .. hu stop)
        self.ignition = True     # the micom reports power on
        self.reverse = False
        self.phone_mute = False
        self.call = 0            # the module's call state as it says: 0 none, 1 ringing, 2 on the handset, 3 in the car
        self.phone_call = 0      # the call the walk made the phone have
        self.paired = False
        self.connected = False
        self.module_away = False  # the Bluetooth module unplugged or silent ("unplug", "silence")
        self.module_away_since = float("-inf")
        self.unit_call_lost = False  # the unit let the away module go, and its call: the phone has it still
        # The shell keeps the phone's program a call started only when the
        # call began on the phone's own screen (or on the phone itself, not
        # ringing in the car); otherwise the call's end closes it, and one
        # still starting then is closed as it comes up: its screen in front
        # after the call is going.
        self.phone_kept = False
        self.phone_closing = False
        self.guidance = False
        self.split_layout = None  # the navigation's last split layout broadcast (region 1); None: not known
        self.split_asked = None   # the layout a NEXT just asked the player to leave, until the key is judged
        self.voxa_call = False
        self.reverse_since = 0.0
        self.power_since = 0.0
        self.off_since = 0.0
        self.camera_dismissed = False  # a key, a touch or a call closed the camera while in reverse
        self.camera_lost = float("-inf")  # the camera's program died in reverse (not the user's close)
        # The power-on's restore waits while the camera shows: reverse
        # engaged while it ran holds it until reverse out.
        self.restore_held = False
        self.restore_resumed = float("-inf")  # the reverse out that let a held restore go on
        # When a disc the deck loaded under the camera went in: the shell
        # keeps its start for reverse out, unless the user chose a program
        # since (NEXT, PHONE, HOME from home, SETUP).
        self.disc_held_at = None
        # A key since that the shell may or may not have taken for a choice:
        # the kept start may or may not come.
        self.disc_held_maybe = False
        self.illumination = False
        self.disc = None
        self.ipod = False
        self.ipod_since = 0.0     # when it was docked
        self.card = "map"        # "map", "update" or None
        self.kill_tried = []     # programs a step tried to kill, until the way back was taken
        self.killed = {}         # program name -> pid, of those that were running when killed
        self.killed_pids = set()
        self.silenced = set()    # simulators told to send nothing
        self.key_held_until = float("-inf")  # when the walk last let go of a key it held
        self.micom_spoiled = False
        self.key_spoiled = False      # the last key pressed was lost to a spoiled frame
        self.call_over_power = False    # a call the power went off under, or that began while it was off
        self.bt_fault = float("-inf")   # when a line fault last spoiled the Bluetooth module's frames
        self.voxa_phone = 0             # the VOXA phone system's phone icon
        self.bt_back = float("-inf")    # when the Bluetooth module came back (its link starts over)
        self.deck_back = float("-inf")  # when the deck's line came back from a fault
        self.park = 0                   # seconds the next power-off lasts at least (a car parked)
        # The sound page of setup the user last changed a setting on, and
        # the page a look owed after a power-on goes to.
        self.setting_page = None
        self.setup_look_page = None
        # A scan of the walk's air has been asked for.
        self.dmb_scanned = False
        # The DMB chip's picture is lost (the simulator's knob, until it
        # follows the chip again or a new start clears it): the DMB program,
        # while it runs, asks whether to retry the detection, answers YES by
        # itself after 10 s, restarts the chip under its boot check and asks
        # again, its question coming over whatever screen is in front.
        self.dmb_video_lost = False
        # Holds the walk releases after a few steps, so that most looks judge
        # the sound and the way out: {what: steps left}.
        self.releases = {}

    def lost_background(self):
        """Programs killed that only a new start brings back (the shell, the
        device services): until then the unit cannot keep its promises of
        the screen, the sound and the camera."""
        return [n for n in self.killed if PROGRAMS.get(n) is None and n != "backview.exe"]

    def powered_on(self):
        """The power came on: a new start, the camera's too."""
        self.ignition = True
        if self.phone_call or self.voxa_call:
            self.call_over_power = True
        self.power_since = time.monotonic()
        # A call the phone still has reaches the shell as a new one, whose
        # screen comes over the camera, by design.
        self.camera_dismissed = self.phone_call != 0
        self.restore_held = self.reverse

    def avport(self):
        """The micom's AV-port byte for the car as it stands: the phone-mute
        bit is clear while the input is active."""
        return (0x00 if self.phone_mute else 0x04) | (0x01 if self.illumination else 0x00)

    def updating(self, windows):
        """An update's screen is up: it holds the unit until it ends."""
        return any(x.title.startswith("ZPW_") and x.visible for x in windows)

    def held(self):
        """What holds the front or the sound just now, in words; empty when
        nothing does."""
        reasons = []
        if not self.unit_up:
            reasons.append("the unit is stopped")
        elif not self.ignition:
            reasons.append("the ignition is off")
        if self.call:
            reasons.append("a call (state %d)" % self.call)
        if self.voxa_call:
            reasons.append("a VOXA call")
        if self.reverse:
            reasons.append("reverse gear")
        if self.phone_mute:
            reasons.append("the phone-mute input")
        if self.guidance:
            reasons.append("a guidance prompt")
        return reasons

    def held_sound(self):
        """What keeps a look from judging the sound: the unit off, a guidance
        prompt (it mixes the navigation's voice in), a call whose module is
        away or whose module lost it (the shell's view of it follows the
        module's next report)."""
        return (not self.unit_up or not self.ignition or self.guidance or
                bool(self.phone_call and self.module_away and not self.unit_call_lost) or
                (self.phone_call != self.call and not self.unit_call_lost) or
                # On the handset the shell may play the phone's silence or the
                # source; a call across a power-off or begun while the power
                # was off reaches the shell again only as the module tells.
                self.phone_call == 2 or self.call_over_power or
                # A VOXA call that starts in reverse waits for the camera's
                # end to take the source.
                (self.voxa_call and self.reverse) or
                # A power-on in reverse: the restore does nothing while the
                # camera shows, and the radio program every power-on starts
                # plays meanwhile; the user's source comes after reverse.
                (self.restore_held and self.reverse))

    def held_front(self):
        """What keeps the front from following the user's keys: the unit
        off, a ringing or active call (its screen comes back while it
        lasts), a VOXA call, the phone-mute input's window."""
        return not self.unit_up or not self.ignition or bool(self.call) or self.voxa_call or \
            self.phone_call != 0

    def source_busy(self):
        """A source's program may mute its own input while it is busy: a
        disc loading, a DMB service being tuned."""
        return False

    def source_name(self, source):
        return SOURCE_NAMES[source] if source is not None and 0 <= source < len(SOURCE_NAMES) else "-"
