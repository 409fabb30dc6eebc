"""What the user asked of the unit, kept as the walk's steps ask it: the
source the user chose, the volume and the mute, the sound settings set in
setup, what a power-off records and a power-on gives back, the phone the
module has connected. The promises judge every look against it.

The model follows the shell's rules as a user meets them (a volume key is
one step of the shell's volume, MUTE toggles, a power-on lowers the volume
to the maximum start volume and ends the mute, a call plays at the call
volume and gives the user's back at its end), never what the unit answered.
Where a step's outcome is the user's own choice that the walk cannot know
beforehand (the source NEXT lands on, a touch anywhere in a program), the
value is marked unsure: the next look takes what the unit shows, once, and
holds the unit to it from then on."""

import re
import time

from chips import DISC_INPUT

now = time.monotonic
# A power-on's auto-connect brings the paired phone within this long.
PHONE_BACK = 20
# The restore holds the shell's keys and buttons while it starts the
# recorded source: some seconds, the camera holding it longer.
RESTORE_KEYS_SECONDS = 12
# Without the navigation to start again it ends once the source has come,
# in some seconds.
RESTORE_KEYS_SECONDS_WITHOUT_NAVIGATION = 6

# The shell's source indexes that play sound of their own, and their audio
# inputs (the TV source's by the edition's TV kind).
RADIO, DISC, IPOD, EXTERN, TV, BLUETOOTH, MOVIE, MUSIC = 1, 2, 3, 4, 5, 6, 7, 8
VOXA_MEDIA = 12
AV_SOURCES = (RADIO, DISC, IPOD, EXTERN, TV, MOVIE, MUSIC)
NO_INPUT = 0xFF
# The DMB driver's service types.
DMB_VIDEO, DMB_AUDIO, DMB_DATA = 0, 1, 2
DMB_CHANNEL_KEYS = ("prev", "nexttrack", "seekup", "seekdown", "up", "down", "left", "right")
UNKNOWN = "unknown"
# The phone's audio: the phone interruption plays this input in front.
PHONE_INPUT = 0x03
# A VOXA call plays the phone system's audio as a source interruption.
VOXA_CALL_INPUT = 0x52



def power_off_order(edition):
    """The sources the power-off records, by their windows, in the order it
    looks at them: the last one found is the source the power-on gives
    back."""
    order = []
    if edition.satellite:
        order.append((TV, ["KVO_Satradio", "KVO_XMRadio"]))
    if edition.voxa:
        order += [(VOXA_MEDIA, ["KVO_MsVoxa"]), (EXTERN, ["KVO_Rear_Media"])]
    order += [(RADIO, ["KVO_Radio"]), (DISC, ["KVO_Loader"]), (IPOD, ["KVO_Ipod"]), (EXTERN, ["KVO_Extern"])]
    if edition.region != 0:
        order.append((TV, ["KVO_DMB", "KVO_TV", "KVO_DvbT"]))
    order += [(MOVIE, ["KVO_Video"]), (MUSIC, ["KVO_Audio"])]
    return order

# Setup's speaker page limits and defaults, and the call voice's.
MAX_VOLUME = 30
DEFAULT_VOLUME = 10
DEFAULT_MAX_START = 10
LEAST_MAX_START = 1
DEFAULT_CALL_VOLUME = 16
# How long after a power-on the radio program's window may still be coming.
RADIO_START_SECONDS = 3
# The equaliser entries the shell applies: 0 flat, 1-3 the built-in presets
# (POP, Classic, Rock), 4-6 the user's memories 0-2.
PRESETS = {1: (0, 2, 0), 2: (2, 0, 2), 3: (4, 0, 5)}


def source_input(edition, source, voxa_audio=0):
    """The audio input the shell gives a source, or NO_INPUT."""
    if source == RADIO:
        return 0x00
    if source == DISC:
        return DISC_INPUT
    if source == IPOD:
        return 0x04
    if source == EXTERN:
        return 0x60 if edition.voxa else 0x30
    if source == TV:
        if edition.dmb:
            return 0x02
        if edition.analog_tv:
            return 0x01
        if edition.dvbt or edition.satellite:
            return 0x42
        return NO_INPUT
    if source == BLUETOOTH:
        return PHONE_INPUT
    if source == MOVIE:
        return 0x22
    if source == MUSIC:
        return 0x21
    if source == VOXA_MEDIA:
        return {1: 0x50, 2: 0x52, 3: 0x51}.get(voxa_audio, NO_INPUT)
    return NO_INPUT


def offset_index_of_input(edition, code):
    """The setup offset column (0-7) whose offset the audio manager stores
    for an input code, by the shell's table; None for the others."""
    table = {0x20: 0, 0x12: 1, 0x11: 2, 0x22: 5, 0x21: 6, 0x04: 3}
    if edition.voxa:
        table.update({0x60: 3, 0x51: 4})
    else:
        table.update({0x30: 3, 0x03: 4})
    table[0x42 if edition.dvbt or edition.satellite else 0x02 if edition.dmb else 0x01] = 7
    return table.get(code)


# The audio manager's slot of each input code the shell's offsets go to.
_CODE_SLOT = {0x20: 7, 0x12: 6, 0x11: 5, 0x30: 10, 0x04: 4, 0x03: 3, 0x22: 9, 0x21: 8, 0x42: 14, 0x02: 2, 0x01: 1,
              0x60: 18, 0x51: 16}


def offsets_from_slots(edition, slots):
    """The shell's eight offsets, as it reads them back from the audio
    manager's slots."""
    offsets = [0] * 8
    for code, slot in sorted(_CODE_SLOT.items(), key=lambda kv: kv[0] == 0x04):
        index = offset_index_of_input(edition, code)
        if index is not None:
            offsets[index] = slots[slot]
    return offsets


class Model:
    def __init__(self, edition):
        self.edition = edition
        # The source: a shell index, or None for none. A new unit starts the
        # radio in the background, which plays until the user chooses.
        self.source = RADIO
        self.source_sure = True
        # The source's sound plays on with its program gone.
        self.source_orphan = False
        # What the shell holds of the volume: the user's step and mute.
        self.volume = DEFAULT_VOLUME
        self.mute = False
        self.volume_sure = True
        # The call: the volume the shell set for it, and the one it gives
        # back at the call's end.
        self.call = False
        self.call_level = DEFAULT_CALL_VOLUME
        self.voxa_call = False
        self.voxa_audio = 0
        # The VOXA call makes the VOXA media the shell's audio source; a
        # source the user chooses under the call (or that the look took
        # from the unit since) takes it back, the call keeping the front.
        self.source_under_call = False
        # The phone-mute input mutes the shell; its end gives back the mute
        # as it was before.
        self.phone_mute = False
        self.phone_mute_setting = True  # None: a touch on setup's ETC page may have changed it
        self.muted_before_phone_mute = False
        # The mute key's long press turns the screen off (outside regions 0
        # and 21 and the VOXA editions); the next, navigation or home key
        # wakes it. One the shell may have dropped leaves it either way.
        self.screen_off = False
        self.screen_maybe_off = False
        # Setup's sound settings.
        self.balance = 0
        self.fader = 0
        self.max_start = DEFAULT_MAX_START
        self.loudness1 = 0
        self.loudness2 = 0
        self.eq_entry = 0
        self.bands = [0, 0, 0]
        self.user_eq = [[0, 0, 0] for _ in range(3)]
        self.offsets = [0] * 8
        self.call_volume = DEFAULT_CALL_VOLUME
        self.navi_voice = 1
        self.sub_a = 0
        self.sub_b = 0
        self.sub_on = 0
        self.settings_sure = True     # balance, fader, loudness, tone
        self.stored_sure = True       # what only the saves show: max start, offsets, call volume, voice
        # Power: the source the last power-off recorded, and whether the
        # restore has given it back yet.
        self.restoring = False
        self.powered = True
        self.power_on_at = float("-inf")
        self.restore_source = None
        self.restore_sure = True
        self.restore_navi = False
        # The radio's window, which the shell starts at every power-on,
        # counts for the record when no other source's window is there.
        self.restore_may_be_radio = False
        # The volume the audio manager saves at a power-off is the user's,
        # unless a call held the shell's volume then.
        self.saved_volume_known = True
        # The phone the module has connected, as the walk made it (None: a
        # touch on setup's Bluetooth page may have changed it).
        self.phone_paired = False
        self.phone_connected = False
        self.phone_back_due = None    # a power-on: when the phone should be connected again
        # The DMB service the user chose last (type, index), and the list of
        # services as it stood (None: a scan or an edit may change it).
        self.dmb_service = None
        self.dmb_list = None
        # The last index the driver keeps for each service type, as far as
        # the walk knows it, and whether the DMB screen ran since a data
        # service became the last one (see dmb_screen_ran).
        self.dmb_kept = {}
        self.dmb_data_left = False
        # The disc's place when the power went off: (item, seconds), and
        # when the walk read it.
        self.disc_place = None
        self.disc_place_at = 0.0
        # What the user last saw in front and what HOME should bring.
        self.expect_front = None
        # HOME pressed on the call's screen made the phone's program the
        # source the shell's HOME gives back from the home screen.
        self.home_gives_phone = False

    # --- the user's volume ---------------------------------------------------

    def volume_key(self, delta, events):
        """A volume key: `events` of the key's events that step the volume
        (a press steps once, a hold twice: its press and its held event)."""
        if self.keys_lost():
            return
        if self.keys_dropped():
            self.volume_sure = False
            return
        if self.call or self.voxa_call:
            self.call_level = max(0, min(MAX_VOLUME, self.call_level + delta * events))
        else:
            self.volume = max(0, min(MAX_VOLUME, self.volume + delta * events))

    def mute_key(self, hold):
        if self.keys_lost():
            return
        service = self.edition.region in (0, 21) or self.edition.voxa
        if hold and not service:
            # The long press turns the screen off instead, or on again: the
            # screen off drops none of the mute's events. The shell drops it
            # in a restore, whose end the user cannot see: a long press in
            # the restore's seconds may have turned the screen off, and the
            # next, navigation or home key after it may only wake it (Europe
            # TV: NEXT 7 s after a power-on left the navigation in front).
            if self.screen_maybe_off or self.shell_may_drop_keys():
                self.screen_off, self.screen_maybe_off = False, True
            else:
                self.screen_off = not self.screen_off
            return
        if self.keys_dropped():
            self.volume_sure = False
            return
        self.mute = not self.mute

    def keys_lost(self):
        """The shell drops keys while the power is off and while the phone
        mute holds it."""
        return not self.powered or (self.phone_mute and self.phone_mute_setting is True)

    def keys_dropped(self):
        """Keys the shell may drop: those it drops, and those while its
        screen is off or while a restore runs (a user cannot tell when it
        ends: the effect of a key then is not sure)."""
        return self.shell_may_drop_keys() or self.screen_may_be_off()

    def shell_may_drop_keys(self):
        """The shell drops keys, or may: the power off, the phone mute, a
        restore."""
        return self.keys_lost() or self.in_restore() or (self.phone_mute and self.phone_mute_setting is None)

    def screen_may_be_off(self):
        return self.screen_off or self.screen_maybe_off

    def in_restore(self):
        # The source's sound back is not the restore's end: it goes on to
        # start the navigation, holding the keys meanwhile.
        return self.powered and now() - self.power_on_at < (RESTORE_KEYS_SECONDS if self.restore_navi else
                                                             RESTORE_KEYS_SECONDS_WITHOUT_NAVIGATION)

    def wake_key(self):
        """The next, navigation or home key while the screen is off: it only
        wakes the screen (True). While the screen may be off it woke it or
        did its own work, which the look takes (None)."""
        if self.screen_off:
            self.screen_off = False
            return True
        if self.screen_maybe_off:
            self.screen_maybe_off = False
            self.unsure_source()
            return None
        return False

    # --- sources -------------------------------------------------------------

    def choose(self, source):
        """The user chose a source whose program plays sound: it is the
        source from now on. The Bluetooth program plays the phone's music
        unless a call holds the front."""
        if source in AV_SOURCES or source in (BLUETOOTH, VOXA_MEDIA):
            self.source = source
            self.source_sure = True
            self.source_orphan = False
            if self.voxa_call:
                self.user_chose_under_call()
        # The shell starts what the user chose afresh: HOME no longer
        # gives back a screen the user left before.
        self.home_gives_phone = False

    def unsure_source(self):
        self.source_sure = False

    def home_key(self, on_home, from_phone=False):
        """HOME pressed: from the home screen the shell starts again the
        source whose screen the last HOME left, even one the user never
        chose for its sound. After a call left by HOME that is the phone's
        program, which plays the phone's music in place of what the model
        holds, though the model took it from the unit since: the look takes
        what came. HOME from any other screen notes that screen's source
        instead (`from_phone`: the phone's screen, a call's among them)."""
        phone, self.home_gives_phone = self.home_gives_phone, from_phone and not on_home
        if on_home and phone:
            self.unsure_source()

    def source_program_ended(self, source):
        """The source's program ended under the user: the shell plays the
        phone's music when its program runs, else nothing."""
        if self.source == source:
            self.source = None
            self.source_sure = False

    # --- calls ---------------------------------------------------------------

    def call_starts(self, voxa=False):
        """A call takes the shell's volume to the call volume; the user's
        comes back at its end."""
        if not (self.call or self.voxa_call):
            # The VOXA audio leaves a volume of 0 as it is.
            self.call_level = 0 if voxa and self.volume == 0 else self.call_volume
            if not self.stored_sure and self.call_level:
                # The call volume only the saves show: the look takes the
                # call's level from the unit.
                self.volume_sure = False
        if voxa:
            if not self.voxa_call:
                self.source_under_call = False
            self.voxa_call = True
            # A sound left on after its program went (killed as another
            # started) is no source the shell knows to give back.
            self.source_before_call = self.source if self.source_sure and not self.source_orphan else UNKNOWN
        else:
            self.call = True

    def user_chose_under_call(self):
        """A source the user chose under a VOXA call takes the VOXA media's
        place behind it, and ends what the call would give back at its end:
        the user's choice stays."""
        self.source_under_call = True
        self.source_before_call = None

    def call_ends(self, voxa=False):
        if voxa:
            self.voxa_call = False
            before = getattr(self, "source_before_call", None)
            if before is UNKNOWN:
                self.source_sure = False
            elif before is not None:
                self.source = before
        else:
            self.call = False
            # The call's end closes the phone's program it brought: the
            # phone's music it played goes with it. A sound left on after
            # its program went (closed for a source that died starting)
            # is no source the shell runs: the audio manager gives its
            # input back at the call's end, and the phone program's close
            # then routes what runs, which is nothing the user chose.
            if self.source == BLUETOOTH or self.source_orphan:
                self.source_sure = False

    def dmb_chosen(self, service):
        """The user chose a DMB service, or the walk cannot know which
        (None): one the DMB screen or a scan chose."""
        self.dmb_service = service
        self.dmb_data_left = False
        if service is None:
            self.dmb_kept = {}
        else:
            self.dmb_kept[service[0]] = service[1]

    def source_key(self, key):
        """The shell hands its SEEK and track keys to the source that plays,
        whatever is in front, and the DMB program in front takes the arrows
        too: each steps its channel or its list. With the DMB playing the
        service the user chose may have moved, and the walk cannot tell to
        which."""
        if (self.edition.dmb and key in DMB_CHANNEL_KEYS and
                (self.source == TV or not self.source_sure)):
            self.dmb_chosen(None)

    def dmb_screen_ran(self):
        """The DMB screen has DMB and DAB lists only: started with a data
        service kept as the last one (the TPEG service dmbwatch follows), it
        plays its DMB list's own last service, which becomes the last one.
        The user's data choice is not kept past it."""
        if self.dmb_service is not None and self.dmb_service[0] == DMB_DATA:
            self.dmb_data_left = True

    def dmb_last_service(self, found):
        """Whether the driver's last service after a power-on is the one the
        model has: the user's, or after the DMB screen ran over a data
        choice, the DMB list's own last one (any index while the walk does
        not know it). The model goes on from what it found."""
        want = self.dmb_service
        if want is None or found == want:
            return True
        if (self.dmb_data_left and found[0] == DMB_VIDEO and
                self.dmb_kept.get(DMB_VIDEO, found[1]) == found[1]):
            self.dmb_chosen(found)
            return True
        return False

    def sound_volume(self):
        """The volume step the chips should play now."""
        return self.call_level if self.call or self.voxa_call else self.volume

    # --- the phone-mute input ---------------------------------------------

    def phone_mute_input(self, active):
        if self.phone_mute_setting is None:
            self.volume_sure = False
        if not self.phone_mute_setting or active == self.phone_mute:
            self.phone_mute = active
            return
        self.phone_mute = active
        if active:
            self.muted_before_phone_mute = self.mute
            self.mute = True
        elif not self.muted_before_phone_mute:
            self.mute = False

    # --- power ---------------------------------------------------------------

    def power_off(self, shown, held=False, navigation=False, starting=False):
        """What the shell records from the windows `shown` at the power-off:
        the last audio/video program whose window is there, in the order the
        power-off looks at them (the user's source, but where a program the
        user left runs on behind it). A power-off while the restore runs
        keeps the record the restore works from."""
        # A call or an announcement on at the power-off ends with it, and the
        # user's volume and mute come back before the audio manager closes
        # with them: what it keeps is the user's, not the call's.
        self.saved_volume_known = True
        self.powered = False
        # The restore keeps its record if the power goes while it runs: it
        # surely runs in its first seconds, and may still after them.
        age = now() - self.power_on_at
        # With nothing to give back the restore ends at its first tick; with
        # the navigation to start again it goes on through its steps.
        works = self.restore_source is not None or self.restore_navi
        keeps = self.restoring and works and age < 3
        if not (keeps or held):
            order = power_off_order(self.edition)
            there = [s for s, titles in order if any(t in shown for t in titles)]
            self.restore_source = there[-1] if there else None
            # A VOXA call's power-off records what played before the call.
            if self.voxa_call and getattr(self, "source_before_call", None) in AV_SOURCES + (VOXA_MEDIA,):
                self.restore_source = self.source_before_call
            # The radio program every power-on starts may make its window
            # just after the walk saw the windows: in a power-on's first
            # seconds the record may name the radio where nothing else is.
            self.restore_may_be_radio = self.restore_source is None and age < RADIO_START_SECONDS
            # What played before a VOXA call the walk did not know, it does
            # not know the record of either.
            self.restore_sure = not (self.voxa_call and getattr(self, "source_before_call", None) is UNKNOWN)
            # A source started just before (`starting`) whose program has not
            # reported up is what the shell records, its window made or not:
            # the start closed the others, so where the source is not known
            # the one window left is its. Without its window the walk cannot
            # tell a start on its way from a program gone.
            if starting and not self.voxa_call:
                if (len(there) != 1 if not self.source_sure else
                        self.source in [s for s, _ in order] and self.source not in there):
                    self.restore_sure = False
        if self.restoring and ((3 <= age < 12) if works else age < 2.5):
            self.restore_sure = False
        self.restore_navi = navigation
        self.screen_off = self.screen_maybe_off = False
        self.restoring = False
        # A phone a touch may have deleted from the module's pairings is not
        # owed back: auto-connect brings only the phones the module keeps.
        self.phone_was_connected = self.phone_connected is True

    def words(self):
        from edition import SOURCE_NAMES
        name = SOURCE_NAMES[self.source] if self.source is not None else "none"
        return ("source %s%s, volume %d%s%s%s, balance %d fader %d loudness %d/%d tone %s%s, restore %s%s%s" % (
            name, "" if self.source_sure else "?", self.volume, "" if self.volume_sure else "?",
            " muted" if self.mute else "", " call %d" % self.call_level if self.call or self.voxa_call else "",
            self.balance, self.fader, self.loudness1, self.loudness2, self.bands, "" if self.settings_sure else "?",
            SOURCE_NAMES[self.restore_source] if self.restore_source is not None else "none",
            "" if self.restore_sure else "?", " restoring" if self.in_restore() else ""))

    def phone_mute_window(self):
        return False

    def power_on(self):
        """A power-on: the volume is lowered to the maximum start volume, the
        mute ends, the recorded source comes back after a few seconds."""
        # The cap is the maximum start volume the shell holds, and the call's
        # level its call volume: only the saves show them. A model that lost
        # track of them (a touch it could not place, the shell killed before
        # its save kept a default the user touched) cannot say where the cap
        # left a volume above the least cap: the look takes the volume the
        # unit set.
        if not self.stored_sure and (self.volume > LEAST_MAX_START or self.call or self.voxa_call):
            self.volume_sure = False
        self.volume = min(self.volume, self.max_start)
        # A call the phone still has reaches the shell as a new one.
        self.call_level = self.call_volume
        self.mute = False
        self.muted_before_phone_mute = False
        self.screen_off = self.screen_maybe_off = False
        # The restore starts the source it gives back as a new choice: HOME
        # gives that back from then on.
        self.home_gives_phone = False
        self.restoring = True
        self.powered = True
        self.power_on_at = now()
        if not self.restore_sure:
            self.source_sure = False
        # The phone-mute input still active mutes the sound it held.
        if self.phone_mute:
            self.mute = True
        if getattr(self, "phone_was_connected", False) and self.phone_connected:
            self.phone_back_due = now() + PHONE_BACK
        if self.restore_source is not None:
            self.source = self.restore_source
            self.source_sure = self.restore_sure
        # With no source recorded the power-on starts the radio program,
        # whose sound takes the place of any left playing without its
        # program, as at a first start.
        else:
            self.source = RADIO
            self.source_sure = self.restore_sure
        self.source_orphan = False

    def restored(self):
        self.restoring = False

    # --- setup's sound pages ---------------------------------------------------

    def speaker(self, what, delta=0):
        """A speaker page control, as the page changes its value: a step
        within the limits (nothing at a limit), a toggle or the defaults."""
        if what == "balance":
            self.balance = max(-7, min(7, self.balance + delta))
        elif what == "fader":
            self.fader = max(-7, min(7, self.fader + delta))
        elif what == "max":
            self.max_start = max(LEAST_MAX_START, min(30, self.max_start + delta))
        elif what == "loudness":
            self.loudness1 ^= 1
        elif what == "bass":
            self.loudness2 ^= 1
        elif what == "default":
            self.balance = self.fader = 0
            self.loudness1 = self.loudness2 = 0
            self.max_start = DEFAULT_MAX_START

    def sub(self, what, delta=0):
        """A centre/woofer page control."""
        if what == "centre":
            self.sub_a = max(-14, min(14, self.sub_a + delta))
        elif what == "woofer":
            self.sub_b = max(-14, min(14, self.sub_b + delta))
        elif what == "virtual":
            self.sub_on ^= 1
        elif what == "default":
            # The defaults the page reads: the edition's default record,
            # whose sub-speaker is on in the variant the page asks for
            # outside regions 0 and 21 and the VOXA editions.
            self.sub_a = self.sub_b = 0
            self.sub_on = 0 if (self.edition.region in (0, 21) or self.edition.voxa) else 1

    def page_values(self, page):
        """What a sound page of setup shows, as the user set it."""
        return [(self.balance, self.fader, self.max_start, self.loudness1, self.loudness2),
                (self.sub_a, self.sub_b, self.sub_on), (self.eq_entry,), None, tuple(self.offsets),
                (self.navi_voice, self.call_volume)][page]

    def page_sure(self, page):
        if page == 2 and self.eq_entry is None:
            return False
        if page in (0, 2):
            return self.settings_sure and self.stored_sure
        return self.stored_sure

    def eq_preset(self, entry):
        # The entry touched is applied whatever the walk last knew of the
        # active one: the walk may have taken the bands from the unit
        # since, without its entry.
        self.eq_entry = entry
        if entry == 0:
            self.bands = [0, 0, 0]
        elif entry in PRESETS:
            self.bands = list(PRESETS[entry])
        else:
            self.bands = list(self.user_eq[entry - 4])

    def call_voice(self, delta):
        self.call_volume = max(1, min(30, self.call_volume + delta))

    def offset(self, index, delta):
        if index is None:
            self.offsets = [0] * 8
        else:
            self.offsets[index] = max(-7, min(7, self.offsets[index] + delta))

    def unsure_settings(self):
        self.settings_sure = False
        self.stored_sure = False

    # --- the phone ------------------------------------------------------------

    def unsure_phone(self):
        """A touch that may have landed on setup's Bluetooth page, whose
        buttons pair, connect, disconnect and delete the phone as the user
        chose there: the next look takes the phone from the module."""
        self.phone_paired = self.phone_connected = None

    def take_phone(self, module_state, address):
        """The phone as the module's state (`hu sim bt state`) has it: the
        phone of `address` paired, and connected as well. A phone the user
        deleted from the pairings may stay connected until the link ends,
        but no power-on brings it back."""
        lines = module_state.splitlines()
        self.phone_paired = any(line.split()[:1] == ["entry"] and line.split()[-1] == address for line in lines)
        self.phone_connected = self.phone_paired and any(
            line.startswith("phone " + address) and line.endswith("(connected)") for line in lines)

    # --- what the audio manager's offset slots hold ---------------------------

    def offset_slots(self):
        """The audio manager's 19 offset slots as the shell's eight offsets
        fill them."""
        slots = [0] * 19
        for code, slot in _CODE_SLOT.items():
            index = offset_index_of_input(self.edition, code)
            if index is not None:
                slots[slot] = self.offsets[index]
        return slots


# --- the DMB driver's list of services -------------------------------------------

_DMB_ENSEMBLE = re.compile(r'^ensemble \d+ "(.*)": \d+ services$')
_DMB_SERVICE = re.compile(r'^  service \d+ "(.*)"$')
_DMB_CHANNEL = re.compile(r'^  (\d+) \d+ "(.*)"$')
_DMB_LAST = re.compile(r"last service type (\d+) index (\d+)")


def dmb_channels(listing):
    """What the user has of a `dmbcmd list`: the ensembles that hold
    channels, each with its channels, and the channels of each type in
    order. An ensemble whose every channel the user deleted is left out:
    the list file does not keep it, and a new start cannot show it."""
    ensembles, by_type = [], {}
    for line in listing.splitlines():
        m = _DMB_ENSEMBLE.match(line)
        if m:
            ensembles.append((m.group(1), []))
            continue
        m = _DMB_SERVICE.match(line)
        if m and ensembles:
            ensembles[-1][1].append(m.group(1))
            continue
        m = _DMB_CHANNEL.match(line)
        if m:
            by_type.setdefault(int(m.group(1)), []).append(m.group(2))
    return [(name, tuple(services)) for name, services in ensembles if services], \
        {t: tuple(names) for t, names in by_type.items()}


def dmb_last(status):
    """(type, index) of the driver's last service from a `dmbcmd status`,
    or None."""
    m = _DMB_LAST.search(status)
    return (int(m.group(1)), int(m.group(2))) if m else None


def _less(before, after, most):
    """`after` is `before` with at most `most` of its items taken out, the
    rest in order."""
    if len(after) > len(before) or len(before) - len(after) > most:
        return False
    it = iter(before)
    return all(any(a == b for b in it) for a in after)


def dmb_after_deletes(before, last, after, kinds, most):
    """What is wrong with the list the driver has in use after the user
    deleted up to `most` channels of the types `kinds` in the list screen and saved
    the list in use: every other channel stays (those of the other types,
    and the ensembles' others), and the last service stays the channel it
    was unless it was deleted. Returns (broken sentences, the last service
    the list now has: (type, index) or None when it was deleted)."""
    broken = []
    ens_before, types_before = dmb_channels(before)
    ens_after, types_after = dmb_channels(after)
    gone, removed = set(), 0
    for t in sorted(set(types_before) | set(types_after)):
        was, now_ = types_before.get(t, ()), types_after.get(t, ())
        if t not in kinds and was != now_:
            broken.append("type %d's channels %s became %s, where none of its were deleted" % (t, list(was),
                                                                                              list(now_)))
        elif t in kinds and not _less(was, now_, most):
            broken.append("type %d's channels %s became %s by %d deletes at most" % (t, list(was), list(now_), most))
        elif t in kinds:
            gone |= set(was) - set(now_)
            removed += len(was) - len(now_)
    if removed > most:
        broken.append("%d channels went by %d deletes" % (removed, most))
    kept = [(name, tuple(s for s in services if s not in gone)) for name, services in ens_before]
    if [(n, s) for n, s in kept if s] != ens_after:
        broken.append("the ensembles %s became %s" % (ens_before, ens_after))
    want = None
    if last is not None:
        t, i = last
        names = types_before.get(t, ())
        name = names[i] if i < len(names) else None
        if name is not None and not (t in kinds and name in gone):
            after_names = types_after.get(t, ())
            # A name two channels share cannot tell which one stayed.
            want = (t, after_names.index(name)) if after_names.count(name) == 1 else None
    return broken, want
