"""The walk's model of what the user gets, held to the examples the shell's
and the audio manager's rules give: what the chips hold for a sound, what a
key, a power-on and a call do to the user's volume, where setup's touches
land. A model that drifts from those rules judges the unit wrongly."""

import os
import random
import shutil
import sys
import tempfile
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import chips as C  # noqa: E402
import setup_pages  # noqa: E402
import promises  # noqa: E402
import steps  # noqa: E402
from promises import Promises, _file_change  # noqa: E402
from unit import Window  # noqa: E402
from world import World  # noqa: E402
from edition import Edition, read_editions  # noqa: E402
from model import BLUETOOTH, DISC, EXTERN, MUSIC, RADIO, TV, VOXA_MEDIA, Model, dmb_after_deletes, dmb_channels, dmb_last, \
    offsets_from_slots  # noqa: E402

EUROPE = Edition("BUYERCODE_04_EUROPE_KVO_TV", 4, ["analog TV"])
USA_VOXA = Edition("BUYERCODE_00_USA_VOXA", 0, ["VOXA phone system"])
KOREA = Edition("BUYERCODE_01_KOREA_KVO", 1, ["DMB"])


class ChipsTest(unittest.TestCase):
    def test_codings(self):
        cases = [
            (C.attenuator(-5), 21), (C.attenuator(-80), 95), (C.attenuator(20), 15),
            (C.tone_code(-15), 15), (C.tone_code(1), 17),
            (C.user_tone(5), 8), (C.user_tone(-2), -4), (C.user_tone(7), 10),
            (C.switch_byte(32, 1), 0x0B), (C.switch_byte(0, 0), 0x3F), (C.switch_byte(0x10, 0x10), 0x12),
            (C.switch_byte(255, 255), 0x00),
            (C.input_register(0, 0x400), 0x32), (C.input_register(33, 0x400), 0x62),
            (C.input_register(33, 0x022), 0x4A), (C.input_register(20, 0x400), 0x31),
            (C.input_register(0x10, 0x400), 0x02),
        ]
        for got, want in cases:
            self.assertEqual(want, got)

    def test_volume_and_loudness(self):
        # Step 10 of the radio: -30 dB and the 3 every source is given.
        self.assertEqual(0x2B, C.attenuator(C.volume_db(10, 0)))
        self.assertEqual(0x5C, C.attenuator(C.volume_db(0, 0)))
        self.assertEqual(C.volume_db(31, 0), C.volume_db(40, 0))
        # 0 dB with loudness 2 and 15 dB of headroom: a 12 dB boost.
        self.assertEqual((12, 0), C.loudness_boosts(0, 0, 1))
        self.assertEqual((9, 6), C.loudness_boosts(-27, 1, 0))
        self.assertEqual((0, 0), C.loudness_boosts(20, 1, 1))
        # An offset counts 2 dB a unit, 1 dB for the navigation's voice.
        slots = [0] * 19
        slots[1], slots[7] = 3, 3
        self.assertEqual([6], C.offset_choices(1, slots))
        self.assertEqual([3], C.offset_choices(32, slots))
        self.assertEqual([0, 3], C.offset_choices(34, [0] * 7 + [3] + [0] * 11))
        for step in (0, 5, 10, 30):
            self.assertEqual(step, C.volume_step_of(C.attenuator(C.volume_db(step, 0)), 0))

    def test_balance_and_fader(self):
        cases = [((0, 0), (-3, -3, -3, -3)), ((-7, 0), (-3, -41, -3, -41)), ((2, -3), (-8, -3, -16, -11))]
        for (balance, fader), want in cases:
            self.assertEqual(want, C.speaker_levels(balance, fader))
        self.assertEqual(0x7F, C.speaker_attenuator(-90))

    def test_reading(self):
        chips = C.Chips("TDA7419 front: 32 60 F9 2B 80 40 00 82 E6 F7 13 13 7F 7F FF 16 1F FE  soft mute off\n"
                        "TDA7419 rear:  32 60 F4 5F 80 40 00 84 E4 FF 13 13 7F 00 FF 7F 1F FE  soft mute on\n"
                        "CXA2069Q:      3F 3F 3A\n")
        self.assertTrue(chips.whole())
        self.assertFalse(C.Chips.muted(chips.front))
        self.assertTrue(C.Chips.muted(chips.rear))
        self.assertEqual([0x3F, 0x3F, 0x3A], chips.switch)
        cases = [("audio 3=0 9=1 10=1 11=1 36=1\n", 3, 0), ("audio 3=1 9=1\n", 3, 1), ("audio 9=1\n", 3, None),
                 ("audio\nbus block\n", 3, None), ("link checks 1\naudio 36=1 3=0\n", 36, 1)]
        for text, line, want in cases:
            self.assertEqual(want, C.micom_line(text, line), text)


class ModelTest(unittest.TestCase):
    def test_volume_keys(self):
        cases = [  # (start, delta, events, want)
            (10, 1, 1, 11), (10, -1, 1, 9), (10, 1, 2, 12), (30, 1, 1, 30), (0, -1, 2, 0), (29, 1, 2, 30)]
        for start, delta, events, want in cases:
            m = Model(EUROPE)
            m.power_on_at = float("-inf")
            m.volume = start
            m.volume_key(delta, events)
            self.assertEqual(want, m.volume, (start, delta, events))

    def test_keys_lost_while_off_or_phone_muted(self):
        m = Model(EUROPE)
        m.power_off(set())
        m.volume_key(1, 1)
        self.assertEqual(10, m.volume)
        self.assertTrue(m.volume_sure)
        m = Model(EUROPE)
        m.phone_mute_input(True)
        m.volume_key(1, 1)
        self.assertEqual(10, m.volume)
        self.assertTrue(m.mute)
        m.phone_mute_input(False)
        self.assertFalse(m.mute)

    def test_mute_long_press(self):
        # Outside regions 0 and 21 and the VOXA editions the long press turns
        # the screen off; there it toggles the mute.
        m = Model(EUROPE)
        m.mute_key(hold=True)
        self.assertFalse(m.mute)
        self.assertTrue(m.screen_off)
        self.assertTrue(m.wake_key())
        m = Model(USA_VOXA)
        m.mute_key(hold=True)
        self.assertTrue(m.mute)

    def test_power_on_caps_the_volume_and_ends_the_mute(self):
        m = Model(EUROPE)
        m.volume, m.mute, m.source = 25, True, MUSIC
        m.power_off({"KVO_Audio", "KVO_Radio"})
        m.power_on()
        self.assertEqual((10, False, MUSIC), (m.volume, m.mute, m.source))
        m.volume = 5
        m.restored()
        m.power_off({"KVO_Radio"})
        m.power_on()
        self.assertEqual((5, RADIO), (m.volume, m.source))

    def test_a_power_on_or_a_call_whose_level_only_the_saves_show(self):
        # Korea DMB, seed 9103: the model followed the speaker page's
        # default (a cap of 10); the shell, killed just after the power-off,
        # never saved it and came back with the cap of 12 it had saved
        # before. VOL- to 11 and a quick cycle: the unit kept 11, the model
        # capped to 10 as if it knew the cap and held the unit to it.
        cases = [  # (stored sure, volume, a call across the power-on, volume sure after it, volume)
            (True, 11, False, True, 10), (False, 11, False, False, 10), (False, 1, False, True, 1),
            (False, 0, False, True, 0), (False, 1, True, False, 1), (True, 1, True, True, 1)]
        for stored_sure, volume, call, want_sure, want_volume in cases:
            m = Model(KOREA)
            m.volume, m.call = volume, call
            m.stored_sure = stored_sure
            m.power_off({"KVO_Disc"})
            m.power_on()
            self.assertEqual((want_sure, want_volume), (m.volume_sure, m.volume), (stored_sure, volume, call))
        # A call's level is the call volume, which only the saves show too.
        for stored_sure in (True, False):
            m = Model(KOREA)
            m.stored_sure = stored_sure
            m.call_starts()
            self.assertEqual(stored_sure, m.volume_sure)

    def test_power_on_with_nothing_recorded_plays_the_radio(self):
        # A source's sound left on with its program gone (a disc's player
        # killed as it started, after DMB) is recorded by no window: the
        # power-on starts the radio program, whose sound takes its place.
        for source in (TV, MUSIC, BLUETOOTH, None):
            m = Model(KOREA)
            m.source = source
            m.power_off({"Lumo"})
            m.power_on()
            self.assertEqual((RADIO, True), (m.source, m.source_sure), source)

    def test_a_call_after_a_sound_left_without_its_program(self):
        # The radio's input left on after its program closed for a disc or
        # a TV whose program was killed starting: the shell has no source
        # to give back after a call (the phone program's close routes what
        # runs), and the walk cannot say what comes.
        for voxa in (True, False):
            for orphan, want in [(True, False), (False, True)]:
                m = Model(USA_VOXA if voxa else KOREA)
                m.source, m.source_sure, m.source_orphan = RADIO, True, orphan
                m.call_starts(voxa=voxa)
                m.call_ends(voxa=voxa)
                self.assertEqual(want, m.source_sure, (voxa, orphan))


        for voxa in (False, True):
            m = Model(USA_VOXA if voxa else EUROPE)
            m.volume = 7
            m.call_starts(voxa=voxa)
            m.power_off(set())
            self.assertTrue(m.saved_volume_known, voxa)
            self.assertEqual(7, m.volume, voxa)


        # The recorded source back, the restore still starts the navigation
        # and holds the keys until it ends.
        m = Model(EUROPE)
        m.power_off({"KVO_Ipod", "Lumo"}, navigation=True)
        m.power_on()
        m.restored()
        self.assertTrue(m.keys_dropped())
        m.power_on_at -= 60
        self.assertFalse(m.keys_dropped())


        cases = [({"KVO_Radio", "KVO_Loader"}, DISC), ({"KVO_Audio", "KVO_Loader", "KVO_Radio"}, MUSIC),
                 ({"KVO_Radio"}, RADIO), (set(), None)]
        for shown, want in cases:
            m = Model(EUROPE)
            m.power_off(shown)
            self.assertEqual(want, m.restore_source, shown)
            self.assertFalse(m.restore_may_be_radio)

    def test_power_off_in_the_restore_keeps_its_record(self):
        # A restore that gives back the navigation alone still runs in its
        # first seconds: a power-off then keeps the record it works from.
        # One with nothing at all ends at its first tick: what a power-off
        # then records is not the walk's to know.
        for navigation, kept, sure in [(True, None, True), (False, RADIO, False)]:
            m = Model(EUROPE)
            m.power_off({"Lumo"} if navigation else set(), navigation=navigation)
            m.power_on()
            m.power_off({"KVO_Radio"})
            self.assertEqual((kept, sure), (m.restore_source, m.restore_sure), navigation)

    def test_a_power_off_as_a_source_starts_records_it(self):
        # The shell records the source whose program it started and that has
        # not reported up yet, though its window is not made: the start
        # closed what played. Where the walk does not know which source
        # started, the one window left is its; two, or none, say nothing;
        # nor does a source without its window (starting, or gone).
        cases = [(RADIO, True, set(), (None, False)), (DISC, True, {"KVO_Radio"}, (RADIO, False)),
                 (RADIO, True, {"KVO_Radio", "KVO_Audio"}, (MUSIC, True)),
                 (None, False, {"KVO_Loader"}, (DISC, True)),
                 (None, False, {"KVO_Extern", "KVO_Loader"}, (EXTERN, False)),
                 (None, False, set(), (None, False))]
        for source, sure, shown, want in cases:
            m = Model(EUROPE)
            m.source, m.source_sure = source, sure
            m.power_off(shown, starting=True)
            self.assertEqual(want, (m.restore_source, m.restore_sure), (source, shown))
        m = Model(EUROPE)
        m.source = DISC
        m.power_off({"KVO_Radio"})
        self.assertEqual((RADIO, True), (m.restore_source, m.restore_sure))

    def test_an_equaliser_entry_touched_again_applies_its_bands(self):
        # Bands taken from the unit (a power-on, a look) leave the entry the
        # walk knew behind: touching that entry again still applies it.
        m = Model(EUROPE)
        m.eq_preset(1)
        m.bands = [0, 0, 0]
        m.eq_preset(1)
        self.assertEqual([0, 2, 0], m.bands)

    def test_a_voxa_call_records_what_played_before_it(self):
        # The power-off in a VOXA call records the source before the call:
        # known when the walk knew it, else not the walk's to judge.
        for sure, want in [(True, (MUSIC, True)), (False, (VOXA_MEDIA, False))]:
            m = Model(USA_VOXA)
            m.choose(MUSIC)
            m.source_sure = sure
            m.call_starts(voxa=True)
            m.source = VOXA_MEDIA
            m.power_off({"KVO_MsVoxa"})
            self.assertEqual(want, (m.restore_source, m.restore_sure), sure)

    def test_power_off_just_after_a_power_on_may_record_the_radio(self):
        # The radio program each power-on starts may make its window after
        # the walk looked: the record may name it where nothing else is.
        for shown, may in [(set(), True), ({"KVO_Loader"}, False)]:
            m = Model(EUROPE)
            m.power_on()
            m.power_off(shown)
            self.assertEqual(may, m.restore_may_be_radio, shown)

    def test_call_gives_the_users_volume_back(self):
        m = Model(EUROPE)
        m.volume = 7
        m.call_starts()
        self.assertEqual(16, m.sound_volume())
        m.volume_key(1, 1)
        self.assertEqual((17, 7), (m.sound_volume(), m.volume))
        m.call_ends()
        self.assertEqual(7, m.sound_volume())

    def test_home_from_the_home_screen_after_a_call_left_by_home(self):
        # A call left by HOME: the shell's HOME from the home screen starts
        # the phone's program, whose sound is not the one the model took
        # from the unit after the call. It does so once; HOME from another
        # screen, a choice or a power-on first put another source in its
        # place. Each case is judged by its last HOME.
        cases = [
            ([("home", True)], False),
            ([("home", False), ("home", True)], True),
            ([("home", True), ("home", True)], True),
            ([("choose", None), ("home", True)], True),
            ([("power", None), ("home", True)], True),
        ]
        for actions, sure in cases:
            m = Model(EUROPE)
            m.home_gives_phone = True
            for what, on_home in actions:
                m.source_sure = True
                if what == "home":
                    m.home_key(on_home)
                elif what == "choose":
                    m.choose(RADIO)
                else:
                    m.power_on()
            self.assertEqual(sure, m.source_sure, actions)

    def test_dmb_last_service_after_a_power_on(self):
        # A data service chosen last is the driver's until the DMB screen
        # starts: that screen has DMB and DAB lists only and plays its DMB
        # list's own last service, which the walk may or may not know.
        cases = [
            # (the user's choices, the DMB screen ran, found, judged right)
            ([(1, 1)], True, (1, 1), True),
            ([(1, 1)], True, (0, 0), False),
            ([(2, 0)], False, (2, 0), True),
            ([(2, 0)], False, (0, 0), False),
            ([(2, 0)], True, (0, 1), True),
            ([(0, 1), (2, 0)], True, (0, 1), True),
            ([(0, 1), (2, 0)], True, (0, 0), False),
            ([(2, 0)], True, (1, 0), False),
            ([(2, 0), None], True, (0, 3), True),
        ]
        for chosen, ran, found, right in cases:
            m = Model(KOREA)
            for service in chosen:
                m.dmb_chosen(service)
            if ran:
                m.dmb_screen_ran()
            self.assertEqual(right, m.dmb_last_service(found), (chosen, ran, found))
            # What was judged right is what the next power-on is held to.
            if right and chosen[-1] is not None:
                self.assertEqual(found, m.dmb_service)

    def test_keys_that_reach_the_dmb_move_its_service(self):
        # (edition, source, sure, key, the user's service still known)
        cases = [
            (KOREA, TV, True, "seekup", False),
            (KOREA, TV, True, "prev", False),
            (KOREA, RADIO, False, "nexttrack", False),
            (KOREA, RADIO, True, "seekdown", True),
            (KOREA, TV, True, "volup", True),
            (EUROPE, TV, True, "seekup", True),
        ]
        for edition, source, sure, key, known in cases:
            m = Model(edition)
            m.dmb_chosen((0, 1))
            m.source, m.source_sure = source, sure
            m.source_key(key)
            self.assertEqual(known, m.dmb_service == (0, 1), (edition.name, source, sure, key))

    def test_speaker_page(self):
        m = Model(EUROPE)
        for what, delta in [("balance", -1)] * 9 + [("fader", 1), ("max", 25), ("loudness", 0)]:
            m.speaker(what, delta)
        self.assertEqual((-7, 1, 30, 1, 0), m.page_values(setup_pages.SPEAKER))
        m.speaker("default")
        self.assertEqual((0, 0, 10, 0, 0), m.page_values(setup_pages.SPEAKER))

    def test_offsets_round_trip(self):
        for edition in (EUROPE, USA_VOXA, KOREA):
            m = Model(edition)
            m.offsets = [1, -2, 3, -4, 5, -6, 7, -1]
            self.assertEqual(m.offsets, offsets_from_slots(edition, m.offset_slots()), edition)


class Clock:
    """The walk's time, moved by hand."""
    now = 1000.0

    def monotonic(self):
        return self.now

    def sleep(self, s):
        self.now += s


class LaunchGuardTest(unittest.TestCase):
    @staticmethod
    def walk():
        class Unit:
            def windows(self):
                return []

            def sim(self, *args):
                pass

            def hu(self, *args):
                pass

        class Walk:
            navigation_titles = set()

        w = Walk()
        w.edition, w.model, w.world, w.unit = EUROPE, Model(EUROPE), World(EUROPE), Unit()
        w.rng, w.last_launch = random.Random(1), float("-inf")
        return w

    def test_a_disc_put_in_just_after_a_key_that_starts_a_program(self):
        # HOME (which starts again what it left for home, setup too), the
        # SETUP, navigation and phone keys start a program whose launch
        # guard holds a disc's start for a second: the look takes what came.
        # After a volume key the disc plays. The shell acts on PHONE's end
        # whether it was pressed or held: held, it brings the Bluetooth
        # program (and its phone's music) as well.
        for key, hold, want in [("voldown", False, (DISC, True)), ("home", False, (RADIO, False)),
                                ("setup", False, (RADIO, False)), ("navi", False, (RADIO, False)),
                                ("phone", False, (RADIO, False)), ("phone", True, (RADIO, False))]:
            w = self.walk()
            steps.key_model(w, key, hold, "KVO_Conductor")
            steps.step_disc(w)
            self.assertEqual(want, (w.model.source, w.model.source_sure), (key, hold))

    def test_next_after_a_long_mute(self):
        # Outside regions 0 and 21 and the VOXA editions the long MUTE turns
        # the screen off and on again, and NEXT with the screen off only
        # wakes it. The shell drops the long MUTE while a restore runs, whose
        # end the user cannot see: NEXT after one in a power-on's first
        # seconds may only have woken the screen (Europe TV: the navigation
        # stayed in front), and the look takes what came.
        for restoring, holds, judged, sure in [(False, 0, True, False), (False, 1, False, True),
                                               (False, 2, True, False), (True, 1, False, False),
                                               (True, 2, False, False)]:
            w = self.walk()
            if restoring:
                w.model.power_on_at = time.monotonic() - 5
            for _ in range(holds):
                steps.key_model(w, "mute", True, "Roamwise2")
            w.model.power_on_at = float("-inf")
            check, _ = steps.key_model(w, "next", False, "Roamwise2")
            self.assertEqual(judged, check == ("next", "Roamwise2"), (restoring, holds))
            self.assertEqual(sure, w.model.source_sure, (restoring, holds))
            self.assertFalse(w.model.screen_may_be_off(), (restoring, holds))

    def test_next_just_after_a_start_is_not_judged(self):
        # The shell does not act on NEXT within a start's launch guard: the
        # photo viewer just started by its button stays in front.
        for since, judged in [(0.2, False), (5.0, True)]:
            w = self.walk()
            w.last_launch = time.monotonic() - since
            check, _ = steps.key_model(w, "next", False, "KVO_Photo")
            self.assertEqual(judged, check == ("next", "KVO_Photo"), since)

    def test_next_just_after_fast_taps_on_the_home_screen_is_not_judged(self):
        # Fast taps on the home screen may each start a source: NEXT within
        # the launch guard of the last start is not acted on.
        w = self.walk()
        w.navigation_titles = set()
        steps.touch_model(w, "KVO_Conductor", [(248, 210), (742, 160)])
        check, _ = steps.key_model(w, "next", False, "KVO_Radio")
        self.assertIsNone(check)

    def test_next_just_after_a_next_is_not_judged(self):
        # NEXT switches a second after its press and starts the source's
        # program, whose launch guard holds a NEXT pressed within its second
        # (USA VOXA: the radio a NEXT started stayed in front of a NEXT 1.4 s
        # after it). In regions 0 and 21 outside VOXA, NEXT brings a program
        # that runs, at once: nothing starts.
        usa = Edition("BUYERCODE_00_USA_KVO", 0, [])
        for edition, since, judged in [(USA_VOXA, 1.4, False), (USA_VOXA, 3.0, True), (EUROPE, 2.0, False),
                                       (EUROPE, 3.0, True), (usa, 1.4, True)]:
            w = self.walk()
            w.edition, w.model, w.world = edition, Model(edition), World(edition)
            clock = Clock()
            with mock.patch.object(steps, "time", clock):
                steps.key_model(w, "next", False, "KVO_Radio")
                clock.sleep(since)
                check, _ = steps.key_model(w, "next", False, "KVO_Radio")
            self.assertEqual(judged, check == ("next", "KVO_Radio"), (edition, since))

    def test_next_just_after_a_touch_the_walk_cannot_place(self):
        # A touch beside the status strip over the home screen reaches the
        # button under it, and one while the screen changes may land on the
        # home screen coming: the program it started holds NEXT for its
        # launch guard (Arabia: the phone's program a tap on the home
        # screen's button started stayed in front of NEXT 0.1 s after). A
        # touch in a stand-in starts nothing.
        for front, moving, judged in [("NaviStatusWindow", False, False), ("KVO_Radio", True, False),
                                      ("KVO_Radio", False, True)]:
            w = self.walk()
            w.front_moving = moving
            w.forget_setup = lambda: None
            clock = Clock()
            with mock.patch.object(steps, "time", clock):
                steps.touch_effect(w, "tap BLUETOOTH (137,305)", front, [(137, 305)])
                clock.sleep(0.1)
                check, _ = steps.key_model(w, "next", False, "KVO_BlueTooth")
            self.assertEqual(judged, check == ("next", "KVO_BlueTooth"), (front, moving))

    def test_next_while_a_disc_starts_or_goes(self):
        # NEXT within the launch guard of the player a disc put in started
        # is not acted on; past it, it brings another source. Taken out, the
        # disc starts nothing. Either way the look takes the source that came.
        class Rng:
            def __init__(self, draws, wait):
                self.draws, self.wait = list(draws), wait

            def random(self):
                return self.draws.pop(0)

            def choice(self, seq):
                return seq[0]

            def uniform(self, a, b):
                return self.wait

        # The draws: the disc out (only with one in), NEXT first.
        for disc, draws, wait, judged in [(None, [0.9], 0.5, False), (None, [0.9], 2.0, True),
                                          ("cd", [0.0, 0.9], 0.5, True)]:
            w = self.walk()
            w.world.disc, w.rng = disc, Rng(draws, wait)
            w.unit.windows = lambda: [Window(title="KVO_Radio", foreground=True, depth=0)]
            with mock.patch.object(steps, "time", Clock()):
                e = steps.step_disc_then_next(w)
            self.assertEqual(judged, e.key_check is not None, (disc, wait))
            self.assertEqual((None if disc else "dvd", False), (w.world.disc, w.model.source_sure))
            self.assertIn("disc", e.data)
        # NEXT first, the disc just after: whether the launch guard of the
        # program NEXT started held the disc's start, the look takes it.
        w = self.walk()
        w.rng = Rng([0.0], 0.1)
        w.unit.windows = lambda: [Window(title="KVO_Radio", foreground=True, depth=0)]
        with mock.patch.object(steps, "time", Clock()):
            e = steps.step_disc_then_next(w)
        self.assertEqual(("next", "KVO_Radio"), e.key_check)
        self.assertEqual(("dvd", False), (w.world.disc, w.model.source_sure))
        # From the disc's player, a disc put in just after brings the
        # player back for it: NEXT is not judged by the screen in front.
        # Taken out, the player goes: NEXT is judged.
        for disc, draws, judged in [(None, [0.0], False), ("cd", [0.0, 0.0], True)]:
            w = self.walk()
            w.world.disc, w.rng = disc, Rng(draws, 0.1)
            w.unit.windows = lambda: [Window(title="KVO_Loader", foreground=True, depth=0)]
            with mock.patch.object(steps, "time", Clock()):
                e = steps.step_disc_then_next(w)
            self.assertEqual(judged, e.key_check is not None, disc)

    def test_setup_opened_under_a_source_coming_forward(self):
        # NEXT's source reports up after the SETUP key brought setup, and
        # comes over it: the user brings setup back before touching it.
        w = self.walk()
        presses, front = [], ["LoadingWindow"]
        sources = ["KVO_Radio"]

        def sim(*args):
            presses.append(args)
            front[0] = "KVO_Setup"

        def idle(*args):
            if sources:
                front[0] = sources.pop()

        w.unit.sim, w.unit.idle = sim, idle
        w.unit.windows = lambda: [Window(title=front[0], foreground=True, depth=0)]
        w.unit.wait_for = lambda predicate, *args: 0 if predicate() else None
        w.setup_state = lambda: "setup"
        self.assertEqual("setup", steps.open_setup(w))
        self.assertEqual([("micom", "press", "setup")] * 2, presses)

    def test_a_key_the_line_spoiled_is_not_judged(self):
        # A micom frame spoiled by a line fault loses the key it carried,
        # however many steps without a key came between.
        for spoiled, want in [(False, ("next", "KVO_Audio")), (True, None)]:
            w = self.walk()
            w.world.micom_spoiled = spoiled
            steps.press(w, "next")
            self.assertEqual(want, steps.key_effect(w, "next", False, "KVO_Audio").key_check, spoiled)

    def test_a_key_held_across_a_start(self):
        # HOME or a touch at a source's button under a held key starts a
        # program as it does alone: a NEXT just after is within its guard.
        # A disc leaving under the key starts nothing.
        seen = set()
        for seed in range(12):
            w = self.walk()
            w.rng = random.Random(seed)
            with mock.patch.object(steps.time, "sleep"):
                what = steps.step_key_across(w).text
            across = "eject" if "eject" in what else "home" if "across HOME" in what else "touch"
            seen.add(across)
            check, _ = steps.key_model(w, "next", False, "KVO_Photo")
            self.assertEqual(across == "eject", check == ("next", "KVO_Photo"), what)
        self.assertEqual({"eject", "home", "touch"}, seen)

    def test_a_call_whose_module_went_away_ends_for_the_unit(self):
        # The unit lets a module that no longer answers go, and its call:
        # the look while it is away judges the user's sound, not the call's.
        w = self.walk()
        w.model.volume = 7
        w.world.call = 3  # what the module last said: the phone keeps it
        with mock.patch.object(steps.time, "sleep"):
            effect = steps.step_call_module_away(w)
        w.world.call = 3
        self.assertTrue(effect.sound)
        self.assertFalse(w.world.held_sound())
        self.assertEqual(7, w.model.sound_volume())
        front_codes, codes, *_ = Promises(w).expected_sound()
        self.assertEqual(codes, front_codes)

    def test_a_ring_given_up_at_once_is_judged_as_the_users_sound(self):
        # A caller who gives up in the first ring ends the call while the
        # phone's program the ring started is still coming up: the shell
        # closes it as it comes, and the look holds the unit to the user's
        # source and volume, as after any call whose program was not running.
        missed = 0
        for seed in range(60):
            calls = []

            class Unit:
                def sim(self, *args):
                    calls.append(args[:3])

                def sim_text(self, *args):
                    return "initialised 1\nphone 0012A3B4C5D6 Galaxy (connected)\ncall 0\n"

            w = self.walk()
            w.unit, w.rng = Unit(), random.Random(seed)
            w.last_processes = ({1: "Conductor.exe"}, [])
            w.model.volume = 7
            with mock.patch.object(steps.time, "sleep"):
                effect = steps.step_call(w)
            if effect.text != "call missed":
                continue
            missed += 1
            self.assertEqual([("bt", "call", "in"), ("bt", "call", "end")], calls)
            self.assertFalse(effect.sound)
            self.assertEqual(0, w.world.phone_call)
            self.assertFalse(w.world.held_sound())
            self.assertEqual(7, w.model.sound_volume())
        self.assertGreater(missed, 5)

    def test_a_setting_whose_setup_another_screen_covered(self):
        # A NEXT still pending brings its source over setup as the user
        # goes to a page: the control's tap is that screen's, no setting.
        for covered, want in [(True, (0, 0)), (False, (1, 1))]:
            w = self.walk()
            w.navigation_titles = set()
            state = setup_pages.SetupState(EUROPE, 1)
            shown = ["KVO_Setup"] * 2 + ["Wayfell" if covered else "KVO_Setup"] * 9
            w.setup_state = lambda: state
            w.forget_setup = lambda: None
            w.look_at_setup = lambda page, fresh=False: []
            w.pending = []
            w.world.setting_page = None

            class Front:
                def __init__(self, title):
                    self.title = self.cls = title
                    self.foreground = True

            w.unit.windows = lambda: [Front(shown.pop(0))]
            w.unit.idle = lambda *args: None
            w.rng = random.Random(3)
            with mock.patch.object(steps.time, "sleep"):
                steps.step_setting(w, setup_pages.SPEAKER, {"fader"})
            self.assertEqual(want, (abs(w.model.fader), int(w.model.source_sure)), covered)


        # The touch aims at a source's button of the home screen; with setup
        # in front it is setup's (the bass extension on the speaker page in
        # Arabia), and the sound and the saves may hold what it set.
        arabia = Edition("BUYERCODE_07_ARABIA_KVO", 7, [])
        w = self.walk()
        w.edition, w.model = arabia, Model(arabia)
        state = setup_pages.SetupState(arabia, 1)
        state.apply(("tab", setup_pages.AUDIO))
        state.apply(("page", setup_pages.AUDIO, setup_pages.SPEAKER))
        w.setup_state = lambda: state
        w.forget_setup = lambda: None

        class Front:
            title, cls, foreground = "KVO_Setup", "KVO_Setup", True

        w.unit.windows = lambda: [Front()]

        class Draws:
            def __init__(self):
                self.choices = iter(["prev", "tap source", 0.5, 0.5])

            def choice(self, _):
                return next(self.choices)

            def random(self):
                return 0.99   # the last button: (669,305)

        w.rng = Draws()
        with mock.patch.object(steps.time, "sleep"):
            effect = steps.step_key_across(w)
        self.assertIn("settings", effect.data)
        self.assertEqual(1, w.model.loudness2)


class HomeTapInReverseTest(unittest.TestCase):
    def test_a_source_button_in_reverse_is_not_known(self):
        # Korea, seed 9203: reverse engaged in a hurry, then MOVIE tapped on
        # the home screen before the camera came over it. The shell lets a
        # source's button go while backstage's camera report holds, which
        # comes a moment after the gear and stays to reverse out (the camera
        # closed by HOME too): the radio played on, rightly. A tap in that
        # first moment may still start its source: the look takes what came.
        x, y = KOREA.home_buttons()[steps.MOVIE]
        for reverse, want in [(False, (steps.MOVIE, True)), (True, (RADIO, False))]:
            w = LaunchGuardTest.walk()
            w.edition, w.model, w.world = KOREA, Model(KOREA), World(KOREA)
            w.world.reverse = reverse
            steps.touch_model(w, "KVO_Conductor", [(x, y)])
            self.assertEqual(want, (w.model.source, w.model.source_sure), reverse)


class DiscUnderTheCameraTest(unittest.TestCase):
    def test_a_disc_put_in_in_reverse_starts_at_reverse_out_unless_the_user_chose_since(self):
        # The deck tells its loading once, and the camera holds the bar: the
        # shell keeps the disc's start for reverse out, and the disc put in
        # brings nothing over the camera. A program the user chose after the
        # disc is the newest choice, and plays on (Europe TV: AUX chosen by
        # NEXT under the camera, the phone's program by PHONE, what HOME from
        # home started again; the disc came at reverse out before the shell
        # took them for choices). NEXT closes the camera; the programs PHONE
        # and HOME bring come over it, its window under them holding the
        # start. PHONE with no phone connected brings nothing the walk can be
        # sure of. A volume key chooses nothing. A disc taken out, or a
        # power-off, ends the kept start.
        def nothing(w, clock):
            pass

        def key(name, front="KVO_Backview", connected=True, covered=True):
            def press(w, clock):
                w.model.phone_connected = connected
                w.last_processes = ({1: "Radio.exe"}, [])
                steps.key_model(w, name, False, front)
                if covered:
                    w.unit.windows = lambda: [Window(title="KVO_Backview", foreground=False, depth=0)]
            return press

        def eject(w, clock):
            w.world.disc = None

        def power_cycle(w, clock):
            w.world.power_since = clock.now

        for name, between, want in [
                ("nothing", nothing, (DISC, True)), ("a volume key", key("volup"), (DISC, True)),
                ("NEXT", key("next", covered=False), (RADIO, True)), ("PHONE", key("phone"), (RADIO, True)),
                ("PHONE, no phone connected", key("phone", connected=False), (RADIO, False)),
                ("HOME from home", key("home", "KVO_Conductor"), (RADIO, True)),
                ("SETUP", key("setup"), (RADIO, True)),
                ("the disc taken out", eject, (RADIO, True)), ("a power cycle", power_cycle, (RADIO, True))]:
            w = LaunchGuardTest.walk()
            clock = Clock()
            with mock.patch.object(steps, "time", clock):
                steps.step_reverse(w)
                clock.sleep(3.0)
                self.assertFalse(steps.insert_disc(w, "cd").front, name)
                clock.sleep(0.6)
                between(w, clock)
                steps.held_disc_freed(w)
                clock.sleep(2.0)
                # The look took what the unit played under the camera.
                w.model.source, w.model.source_sure = RADIO, True
                steps.step_reverse(w)
            self.assertEqual(want, (w.model.source, w.model.source_sure), name)

    def test_a_key_that_closes_the_camera_frees_the_kept_disc(self):
        # The shell takes the camera's window gone for the camera's end: the
        # disc kept for it may start at once, before reverse out. NAVI closes
        # the camera for the map; a volume key does not.
        for key, sure in [("navi", False), ("volup", True)]:
            w = LaunchGuardTest.walk()
            clock = Clock()
            with mock.patch.object(steps, "time", clock):
                steps.step_reverse(w)
                clock.sleep(3.0)
                steps.insert_disc(w, "cd")
                w.model.source, w.model.source_sure = RADIO, True
                steps.key_model(w, key, False, "KVO_Backview")
                steps.held_disc_freed(w)
                w.model.source_sure = w.model.source_sure and w.model.source == RADIO
            self.assertEqual(sure, w.model.source_sure, key)


class PromptRingTest(unittest.TestCase):
    def test_a_ring_in_a_prompt_ends_as_a_missed_call(self):
        # The phone's program the ring started closes at its end (unless it
        # was the screen in front): after the phone's music, or a sound left
        # on without its program, the look takes what plays.
        class Rng:
            def __init__(self, actions):
                self.actions = list(actions)

            def choice(self, seq):
                return self.actions.pop(0) if "ring" in seq else seq[0]

            def randint(self, a, b):
                return len(self.actions)

        for source, orphan, want in [(BLUETOOTH, False, False), (RADIO, True, False), (RADIO, False, True)]:
            w = LaunchGuardTest.walk()
            w.rng, w.last_processes = Rng(["ring"]), ({}, [])
            w.model.source, w.model.source_orphan = source, orphan
            with mock.patch.object(steps.time, "sleep"):
                steps.step_prompt(w)
            self.assertEqual((source, want), (w.model.source, w.model.source_sure), (source, orphan))
            self.assertFalse(w.model.call)


class HomeAfterACallTest(unittest.TestCase):
    @staticmethod
    def screens(*titles, popup=False):
        """Whole screens front first, the status pop-up over them when asked."""
        shown = [Window(title=t, visible=True, depth=0, width=800, z=i + popup, foreground=i == 0 and not popup)
                 for i, t in enumerate(titles)]
        if popup:
            shown.insert(0, Window(title="NaviStatusWindow", visible=True, depth=0, width=578, z=0,
                                   foreground=True))
        return shown

    def test_home_on_the_home_screen_after_home_left_the_phones_screen(self):
        # HOME on a call's screen left the phone's program as what HOME
        # gives back: the call's end closes it and raises the status pop-up
        # over the home screen, which the shell takes away before it looks
        # at the front, so the next HOME is HOME on the home screen and
        # starts the phone's program again (Korea: the sound went from the
        # disc to the phone's music). The look takes what came.
        cases = [
            # (in front at the first HOME, at the second, the pop-up up then, the model's source still sure)
            ("KVO_BlueTooth", "KVO_Conductor", True, False),
            ("KVO_BlueTooth", "KVO_Conductor", False, False),
            ("KVO_Radio", "KVO_Conductor", True, True),
            ("KVO_BlueTooth", "KVO_Radio", True, True),
        ]
        for first, second, popup, sure in cases:
            w = LaunchGuardTest.walk()
            shown = []
            w.unit.windows = lambda: shown
            shown[:] = self.screens(first, "KVO_Conductor")
            steps.step_home(w)
            shown[:] = self.screens(second, "KVO_Conductor", popup=popup)
            # The disc taken from the unit after the call, not chosen: HOME
            # still gives back what the last HOME left.
            w.model.source, w.model.source_sure = DISC, True
            effect = steps.step_home(w)
            self.assertEqual(second, effect.home_from, (first, second, popup))
            self.assertEqual(sure, w.model.source_sure, (first, second, popup))

    def test_home_on_the_phones_screen_a_calls_end_is_closing(self):
        # A ring given up while the phone's program it started still came up:
        # the shell closes the program as it reports up, unless the call
        # came on the phone's own screen or began on the phone (dialled
        # there). HOME on its screen a moment later met the home screen under
        # it, which gave back the movie the last HOME left (Korea, step 489):
        # the key is judged for the screen it meets once the close is done.
        cases = [
            # (in front when the call came, the call's states, HOME judged from)
            ("KVO_Conductor", [1, 0], "KVO_Conductor"),
            ("KVO_Video", [1, 3, 0], "KVO_Conductor"),
            ("KVO_BlueTooth", [1, 0], "KVO_BlueTooth"),
            ("KVO_Conductor", [3, 0], "KVO_BlueTooth"),
            ("KVO_Conductor", [1], "KVO_BlueTooth"),
        ]
        for before, states, judged in cases:
            w = LaunchGuardTest.walk()
            w.last_windows = self.screens(before, "KVO_Conductor")
            for state in states:
                steps.call_to(w, state)
            looks = iter([self.screens("KVO_BlueTooth", "KVO_Conductor")] * 2)
            # The close comes while the key waits; a program kept stays.
            w.unit.windows = lambda: next(looks, self.screens("KVO_Conductor") if judged == "KVO_Conductor"
                                          else self.screens("KVO_BlueTooth", "KVO_Conductor"))
            w.unit.wait_for = lambda pred, seconds, step=0.1: next((0.0 for _ in range(5) if pred()), None)
            effect = steps.step_home(w)
            self.assertEqual(judged, effect.home_from, (before, states))
            self.assertFalse(w.world.phone_closing)


class SplitLayoutTest(unittest.TestCase):
    @staticmethod
    def walk(navigation_runs):
        w = LaunchGuardTest.walk()
        w.edition, w.model, w.world = KOREA, Model(KOREA), World(KOREA)
        w.navigation_program = "Lumo.exe"
        w.unit.sent = []
        w.unit.hu = lambda *args: w.unit.sent.append(args)
        w.unit.processes = lambda: ({7: "Lumo.exe"} if navigation_runs else {}, [])
        w.unit.idle = lambda *args: None
        return w

    def test_only_a_running_navigation_shares_the_screen_and_ends_it(self):
        # Korea DMB, the map card out: a shared layout told with no
        # navigation running has none to end it, and the shell drops every
        # NEXT after it; the walk took the second NEXT for a key that
        # brought no other source. With the navigation running, NEXT asks
        # it to leave the shared layout and its answer (the whole screen)
        # lets the next NEXT step the source. A swap of the front (-1)
        # keeps the layout; a NEXT the line spoiled asked nothing.
        answer = ("send", "--broadcast", "all", "UXD_MSG_BROADCAST", 1010, 2)
        for runs, layouts, spoiled, want_sent, want_judged in [
                (False, [0], False, [], True),
                (True, [0], False, [0, 2], True),
                (True, [0, -1], False, [0, -1, 2], True),
                (True, [0], True, [0], False),
                (True, [2], False, [2], True)]:
            w = self.walk(runs)
            for layout in layouts:
                w.rng = mock.Mock(choice=lambda _, layout=layout: layout)
                steps.step_split(w)
            w.world.micom_spoiled = spoiled
            steps.press(w, "next")
            steps.key_effect(w, "next", False, "KVO_Audio")
            sent = [a[-1] for a in w.unit.sent if a[:4] == answer[:4]]
            self.assertEqual(want_sent, sent, (runs, layouts, spoiled))
            # The look between them lets the start the first NEXT made go by.
            later = time.monotonic() + 5
            with mock.patch.object(steps, "time", mock.Mock(monotonic=lambda: later)):
                steps.press(w, "next")
                judged = steps.key_effect(w, "next", False, "KVO_Audio").key_check is not None
            self.assertEqual(want_judged, judged, (runs, layouts, spoiled))


class AdoptSourceTest(unittest.TestCase):
    """The source a look takes from the unit where the walk could not know
    it: the chips' input, told apart by the windows."""

    @staticmethod
    def chips(switch, register):
        regs = "%02X 60 F9 37 80 40 00 82 E6 F7 13 13 7F 7F FF 16 1F FE  soft mute off" % register
        return C.Chips("TDA7419 front: %s\nTDA7419 rear:  %s\nCXA2069Q:      %02X %02X %02X\n" %
                       (regs, regs, switch, switch, switch))

    def adopt(self, edition, windows, chips, reverse=False):
        class Walk:
            pass

        w = Walk()
        w.edition, w.model, w.world = edition, Model(edition), World(edition)
        w.world.reverse = reverse
        w.model.source_sure = False
        w.note = lambda text: None
        # The first window is in front.
        w.last_windows = [Window(title=t, foreground=i == 0, depth=0) for i, t in enumerate(windows)]
        Promises(w).adopt_source(chips)
        return w.model.source, w.model.source_sure

    def test_sources(self):
        nothing = self.chips(0x00, 0x02)
        cases = [
            # The radio killed behind the navigation: nothing plays, though
            # vidframe's media window is there, as it always is.
            (USA_VOXA, ["Wayfell", "KVO_MsVoxa"], nothing, None),
            # The phone system's media in front, its audio not told yet.
            (USA_VOXA, ["KVO_MsVoxa"], nothing, VOXA_MEDIA),
            (EUROPE, ["KVO_Conductor", "KVO_Radio"], self.chips(0x3F, 0x32), RADIO),
            # The disc player brought forward while the radio's input plays
            # on: the user hears a source other than the one in front, and
            # the look holds the unit to the disc, not to what it plays.
            (EUROPE, ["KVO_Loader", "KVO_Radio"], self.chips(0x3F, 0x32), DISC),
            (USA_VOXA, ["KVO_Audio", "KVO_Radio"], self.chips(0x3F, 0x32), MUSIC),
        ]
        for edition, windows, chips, want in cases:
            self.assertEqual((want, True), self.adopt(edition, windows, chips), windows)
        # With reverse engaged the shell may keep another sound under a
        # source's screen: the look takes what plays.
        self.assertEqual((RADIO, True), self.adopt(EUROPE, ["KVO_Loader", "KVO_Radio"], self.chips(0x3F, 0x32),
                                                   reverse=True))


class EditionsTest(unittest.TestCase):
    def test_region_in_decimal_or_hex(self):
        # `hu editions` has printed the region in decimal and prints codes
        # of 16 and above in hex: the region rules (0 and 21) hold for both.
        class Listing:
            def hu(self, *args):
                return 0, ("EDITION                              REGION FEATURES\n"
                           "BUYERCODE_00_USA_VOXA                0      VOXA phone system\n"
                           "BUYERCODE_10_AUSTRALIA_KVO_DVBT      16     DVB-T\n"
                           "BUYERCODE_13_POLAND_KVO_TV           0x13   analog TV\n"
                           "BUYERCODE_15_CANADA_KVO              0x15   -\n"
                           "BUYERCODE_04_EUROPE_KVO_TV           4      analog TV  (default)\n")

        got = {name: (e.region, e.analog_tv) for name, e in read_editions(Listing()).items()}
        self.assertEqual({"BUYERCODE_00_USA_VOXA": (0, False), "BUYERCODE_10_AUSTRALIA_KVO_DVBT": (16, False),
                          "BUYERCODE_13_POLAND_KVO_TV": (19, True), "BUYERCODE_15_CANADA_KVO": (21, False),
                          "BUYERCODE_04_EUROPE_KVO_TV": (4, True)}, got)


class SetupWalk:
    """A walk whose one setup program stands as `state` says."""
    navigation_titles = set()

    def __init__(self, state=None):
        self.state = state

    def setup_state(self):
        return self.state

    def forget_setup(self):
        pass


class SetupPagesTest(unittest.TestCase):
    def test_touches(self):
        s = setup_pages.SetupState(EUROPE, 1)
        cases = [
            ((382, 85), ("tab", setup_pages.AUDIO)),
            ((69, 270), ("page", setup_pages.AUDIO, 2)),
            ((69, 120 + 270), ("page", setup_pages.AUDIO, 5)),
            ((69, 120 + 325), ("none",)),
            ((700, 20), ("leave",)),
        ]
        for (x, y), want in cases:
            what = s.touch(x, y)
            self.assertEqual(want, what, (x, y))
            s.apply(what)
        s.apply(("page", setup_pages.AUDIO, setup_pages.SPEAKER))
        self.assertEqual(("control", setup_pages.SPEAKER, ("balance", -1)),
                         s.touch(*s.control_point(setup_pages.SPEAKER, ("balance", -1))))
        self.assertEqual(("none",), s.touch(135 + 140, 120 + 170))

    def test_taps_after_setup_closes(self):
        # Fast taps on setup whose first closes it: the rest land on the
        # home screen (AUX's button at (468,182)), whose source the look
        # takes; a setting touched before the close stays the model's.
        for taps, want in [([(105, 52), (468, 182)], False), ([(105, 52)], True), ([(468, 182)], True)]:
            state = setup_pages.SetupState(EUROPE, 1)
            w = SetupWalk(state)
            w.model = Model(EUROPE)
            state.apply(("tab", setup_pages.AUDIO))
            state.apply(("page", setup_pages.AUDIO, setup_pages.SPEAKER))
            speaker = state.control_point(setup_pages.SPEAKER, ("balance", -1))
            steps.touch_model(w, "KVO_Setup", [speaker] + taps)
            self.assertEqual((want, want, -1), (w.model.source_sure, w.model.volume_sure, w.model.balance), taps)


class SetupTrackedByItsProgramTest(unittest.TestCase):
    class Walk:
        navigation_titles = set()

        def __init__(self):
            self.edition = USA_VOXA
            self.tracker = setup_pages.SetupTracker(USA_VOXA)
            self.pids = [7]
            self.front_moving = False

        def setup_state(self):
            return self.tracker.current(self.pids)

        def forget_setup(self):
            self.tracker.forget()

    def test_a_setup_program_the_walk_lost_track_of_stays_lost(self):
        # USA VOXA: setup runs on its speaker page; a hold on its menu taken
        # while the screen might change makes the walk forget where setup
        # stands, and the same program then takes taps at fader+ and
        # loudness. Read as touches on a fresh setup's first tab they would
        # change nothing, and the save's fader 1 and loudness 1 would be
        # taken for settings no step made. A program the walk saw start, after
        # a look found none, is on its first tab.
        Walk = self.Walk
        fader_up, loudness = (336, 386), (702, 180)
        for between, pids, want_sure in [("nothing", [7], False), ("a look found no setup", [8], True)]:
            w = Walk()
            w.model = Model(USA_VOXA)
            state = w.setup_state()
            state.apply(("tab", setup_pages.AUDIO))
            state.apply(("page", setup_pages.AUDIO, setup_pages.VOICE))
            w.front_moving = True
            steps.touch_model(w, "KVO_Setup", [(60, 151)])
            w.front_moving = False
            if between != "nothing":
                w.tracker.none_running()
            w.pids = pids
            # The look after took the settings from the chips.
            w.model.settings_sure = True
            steps.touch_model(w, "KVO_Setup", [fader_up, loudness])
            self.assertEqual((want_sure, 0, 0), (w.model.settings_sure, w.model.fader, w.model.loudness1), between)
            self.assertEqual(not want_sure, w.setup_state().lost, between)

    def test_taps_beside_a_player_sharing_the_screen_meet_setup(self):
        # Korea: the disc player moved to half the screen by a split layout
        # over setup on its source offsets page: taps "on the player" beside
        # it change an offset and setup's tab, which the walk cannot place.
        Walk = self.Walk
        for width, want_sure in [(400, False), (800, True)]:
            w = Walk()
            w.edition = KOREA
            w.tracker = setup_pages.SetupTracker(KOREA)
            w.model = Model(KOREA)
            state = w.setup_state()
            state.apply(("tab", setup_pages.AUDIO))
            state.apply(("page", setup_pages.AUDIO, setup_pages.SRC_OFFSET))
            w.last_windows = [Window(title="KVO_Loader", visible=True, width=width, height=480, depth=0),
                              Window(title="KVO_Setup", visible=True, width=800, height=480, depth=0)]
            w.model.settings_sure = True
            steps.touch_model(w, "KVO_Loader", [(190, 209), (626, 96)])
            self.assertEqual(want_sure, w.model.settings_sure, width)
            self.assertEqual(not want_sure, w.setup_state().lost, width)

    def test_taps_whose_home_closed_setup(self):
        # USA VOXA, setup on its source offsets page: fast taps at the first
        # column's minus, then at HOME. The walk follows them once made, when
        # HOME has closed setup or not yet: either way the minus was setup's,
        # and the saves keep the offset -1 the user set.
        minus, home = (157, 354), (120, 40)
        for closed in (True, False):
            w = self.Walk()
            w.model = Model(USA_VOXA)
            state = w.setup_state()
            state.apply(("tab", setup_pages.AUDIO))
            state.apply(("page", setup_pages.AUDIO, setup_pages.SRC_OFFSET))
            if closed:
                w.pids = []
            steps.touch_model(w, "KVO_Setup", [minus, home])
            self.assertEqual([-1] + [0] * 7, w.model.offsets, closed)
            self.assertTrue(w.model.stored_sure, closed)


class TapsThatCloseSetupTest(unittest.TestCase):
    def test_a_control_tapped_before_home_keeps_its_setting(self):
        # USA VOXA, setup on its speaker page: fast taps at fader+, then at
        # setup's HOME, then on the screen setup left for. Setup has gone by
        # the time the taps are done: read from what runs after them, the
        # fader's tap would fall on a fresh setup's first tab and change
        # nothing, and the fader the unit took from it would be judged wrong.
        # A tap that leaves setup up is read the same either way.
        import walk

        class Walk(walk.Walk):
            # The walk's own reading of the screen and of setup, on a unit
            # whose setup closes at a tap on its HOME.
            navigation_titles = set()
            front_moving = False

            def __init__(self, points):
                self.edition = USA_VOXA
                self.model = Model(USA_VOXA)
                self._setup = setup_pages.SetupTracker(USA_VOXA)
                self.setup_up = True
                draws = [v for p in points for v in p]
                self.rng = mock.Mock(randint=lambda a, b: len(points), randrange=lambda n: draws.pop(0))
                self.unit = mock.Mock(windows=self.windows, hu=self.hu)

            def windows(self):
                if self.setup_up:
                    return [Window(title="KVO_Setup", pid=7, foreground=True, depth=0)]
                return [Window(title="KVO_Radio", pid=8, foreground=True, depth=0)]

            def hu(self, *args):
                if args[0] == "tap" and setup_pages.inside((4, 7, 134, 119), args[1], args[2]):
                    self.setup_up = False

        fader_up = (358, 385)
        for points, fader in [([fader_up, (93, 71), (331, 123)], 1), ([fader_up, (93, 71)], 1),
                              ([fader_up, fader_up], 2)]:
            w = Walk(points)
            state = w.setup_state()
            state.apply(("tab", setup_pages.AUDIO))
            state.apply(("page", setup_pages.AUDIO, setup_pages.SPEAKER))
            steps.step_taps_fast(w)
            self.assertEqual((fader, True), (w.model.fader, w.model.settings_sure), points)


class TouchWhileTheScreenChangesTest(unittest.TestCase):
    def test_a_touch_after_a_hurried_screen_change_is_not_known(self):
        # A call's end taken in a hurry closes the phone's stand-in: a tap
        # read as on it lands on the home screen coming back (iPod's button),
        # whose source the look must take, not keep the radio of before.
        class Walk:
            navigation_titles = set()

            def forget_setup(self):
                pass

        for moving, want in [(True, False), (False, True)]:
            w = Walk()
            w.front_moving = moving
            w.model = Model(EUROPE)
            effect = steps.touch_effect(w, "tap (494,154)", "KVO_BlueTooth", [(494, 154)])
            self.assertEqual((want, want), (w.model.source_sure, w.model.volume_sure), moving)
            self.assertEqual(moving, effect.sound, moving)


class PhoneTouchedInSetupTest(unittest.TestCase):
    # Arabia, seed 5006: setup's Bluetooth page up, a hurried step before,
    # taps at the phone's row and at DELETE. The unit deleted the pairing as
    # asked (the module kept the link until the power-off ended it), and
    # after the power-on its auto-connect rightly brought no phone: one the
    # user deleted is not owed back. The walk, which does not follow that
    # page's buttons, takes the phone from the module at the next look.
    ROW, DELETE = (477, 180), (731, 371)
    DELETED = ("initialised 1\nlocal name KVO HU800 AR\npaired 0\n"
               "phone 0012A3B4C5D6 Galaxy (connected)\ncall 0\n")
    KEPT = ("initialised 1\npaired 1\nentry 0 0012A3B4C5D6\n"
            "phone 0012A3B4C5D6 Galaxy (connected)\ncall 0\n")

    def walk(self, edition, tab, page, moving=False, front="KVO_Setup", shown=("KVO_Setup",)):
        """The model after the two taps on setup standing at `tab`/`page`,
        the phone paired and connected before."""
        state = setup_pages.SetupState(edition, 1)
        w = SetupWalk(state)
        w.edition, w.model, w.front_moving = edition, Model(edition), moving
        w.last_windows = [Window(title=t, foreground=i == 0, depth=0) for i, t in enumerate(shown)]
        w.model.phone_paired = w.model.phone_connected = True
        state.apply(("tab", tab))
        state.apply(("page", tab, page))
        steps.touch_model(w, front, [self.ROW, self.DELETE])
        return w.model

    def test_a_phone_the_bluetooth_page_may_have_deleted_is_not_owed_back(self):
        system, phone_page = setup_pages.SYSTEM, setup_pages.PHONE_PAGE
        cases = [
            # (what, edition, tab, page, moving, front, windows at the last look, the phone owed back)
            ("the Bluetooth page", EUROPE, system, phone_page, False, "KVO_Setup", ["KVO_Setup"], False),
            ("the Bluetooth page while the screen changes", EUROPE, system, phone_page, True, "KVO_Setup",
             ["KVO_Setup"], False),
            ("setup going while the screen changes", EUROPE, system, phone_page, True, "KVO_Conductor",
             ["KVO_Setup"], False),
            ("the speaker page", EUROPE, setup_pages.AUDIO, setup_pages.SPEAKER, False, "KVO_Setup", ["KVO_Setup"],
             True),
            ("the VOXA system tab's second page", USA_VOXA, system, phone_page, False, "KVO_Setup", ["KVO_Setup"],
             True),
            ("the home screen while it changes, no setup", EUROPE, system, phone_page, True, "KVO_Conductor",
             ["KVO_Conductor"], True),
        ]
        for what, edition, tab, page, moving, front, shown, owed in cases:
            m = self.walk(edition, tab, page, moving, front, shown)
            m.power_off(set())
            m.power_on()
            self.assertEqual(owed, m.phone_back_due is not None, what)

    def test_the_look_takes_the_phone_from_the_module(self):
        cases = [
            # (the module's state, paired, connected as the model keeps it)
            (self.DELETED, False, False),
            (self.KEPT, True, True),
            (self.KEPT.replace(" (connected)", ""), True, False),
        ]
        for text, paired, connected in cases:
            m = self.walk(EUROPE, setup_pages.SYSTEM, setup_pages.PHONE_PAGE)
            m.take_phone(text, "0012A3B4C5D6")
            self.assertEqual((paired, connected), (m.phone_paired, m.phone_connected), text)
            # Taken, a kept phone is owed back again.
            m.power_off(set())
            m.power_on()
            self.assertEqual(connected, m.phone_back_due is not None, text)


def dmb_listing(ensembles, by_type):
    """A `dmbcmd list` of ensembles [(name, [services])] and channels by
    type {type: [names]}."""
    lines = []
    for e, (name, services) in enumerate(ensembles):
        lines.append('ensemble %d "%s": %d services' % (e, name, len(services)))
        lines += ['  service %d "%s"' % (s, n) for s, n in enumerate(services)]
    for t, kind in enumerate(["video", "audio", "data"]):
        names = by_type.get(t, [])
        lines.append("%s: %d" % (kind, len(names)))
        lines += ['  %d %d "%s"' % (t, i, n) for i, n in enumerate(names)]
    return "\n".join(lines) + "\n"


class DmbListTest(unittest.TestCase):
    BEFORE = dmb_listing([("KBS", ["K1", "K2", "R1"]), ("MBC", ["M1", "R2"])], {0: ["K1", "K2", "M1"], 1: ["R1", "R2"]})

    def test_deletes_judged_by_what_the_user_keeps(self):
        cases = [
            # (what the list became, types deleted from, deletes, last service before, broken?, last service after)
            ("one before the last service: it keeps its channel",
             dmb_listing([("KBS", ["K2", "R1"]), ("MBC", ["M1", "R2"])], {0: ["K2", "M1"], 1: ["R1", "R2"]}),
             {0}, 1, (0, 2), False, (0, 1)),
            ("an ensemble's every channel: it goes, the others stay",
             dmb_listing([("KBS", ["R1"]), ("MBC", ["R2"])], {0: [], 1: ["R1", "R2"]}), {0}, 3, (1, 1), False,
             (1, 1)),
            ("an ensemble's every channel of both types",
             dmb_listing([("MBC", ["M1", "R2"])], {0: ["M1"], 1: ["R2"]}), {0, 1}, 3, (0, 2), False, (0, 0)),
            ("deleted from both types, one more than the deletes",
             dmb_listing([("MBC", ["M1", "R2"])], {0: ["M1"], 1: ["R2"]}), {0, 1}, 2, (0, 2), True, (0, 0)),
            ("an ensemble emptied with another type's channel in it",
             dmb_listing([("KBS", []), ("MBC", ["M1", "R2"])], {0: ["M1"], 1: ["R2"]}), {0}, 2, (0, 2), True, (0, 0)),
            ("the last service deleted: none is owed",
             dmb_listing([("KBS", ["K1", "K2", "R1"]), ("MBC", ["R2"])], {0: ["K1", "K2"], 1: ["R1", "R2"]}),
             {0}, 1, (0, 2), False, None),
            ("the whole list lost", "", {0}, 1, (0, 0), True, None),
            ("another type's channel gone",
             dmb_listing([("KBS", ["K2", "R1"]), ("MBC", ["M1"])], {0: ["K2", "M1"], 1: ["R1"]}), {0}, 2, (0, 1),
             True, (0, 0)),
            ("more gone than deleted",
             dmb_listing([("KBS", ["R1"]), ("MBC", ["M1", "R2"])], {0: ["M1"], 1: ["R1", "R2"]}), {0}, 1, (0, 2),
             True, (0, 0)),
            ("the order changed",
             dmb_listing([("KBS", ["K2", "K1", "R1"]), ("MBC", ["R2"])], {0: ["K2", "K1"], 1: ["R1", "R2"]}),
             {0}, 1, (1, 0), True, (1, 0)),
        ]
        for name, after, kinds, most, last, broken, want in cases:
            got, got_last = dmb_after_deletes(self.BEFORE, last, after, kinds, most)
            self.assertEqual(broken, bool(got), name + ": " + "; ".join(got))
            self.assertEqual(want, got_last, name)

    def test_an_ensemble_left_empty_in_memory_is_as_one_dropped(self):
        before = dmb_listing([("KBS", ["K1"]), ("MBC", ["M1", "R2"])], {0: ["K1", "M1"], 1: ["R2"]})
        after = dmb_listing([("KBS", []), ("MBC", ["M1", "R2"])], {0: ["M1"], 1: ["R2"]})
        self.assertEqual(([], (0, 0)), dmb_after_deletes(before, (0, 1), after, {0}, 1))
        self.assertEqual(dmb_channels(after), dmb_channels(dmb_listing([("MBC", ["M1", "R2"])], {0: ["M1"],
                                                                                                1: ["R2"]})))

    def test_reads_the_tools_words(self):
        self.assertEqual((1, 3), dmb_last("sys_flag 0x1 boot_err 0x0 booted\nactive list 0, last service type 1 "
                                          "index 3 of 4\n"))
        self.assertIsNone(dmb_last("dmbcmd: status read failed\n"))
        self.assertEqual(([("KBS", ("K1", "K2", "R1")), ("MBC", ("M1", "R2"))], {0: ("K1", "K2", "M1"),
                                                                              1: ("R1", "R2")}),
                         dmb_channels(self.BEFORE))


class DiscSoundTest(unittest.TestCase):
    """The disc player's input before the deck tells a disc's audio: muted
    by design, and past a while a lost mode, unless the deck is empty."""

    # The chips as the disc player leaves them with the mode not told.
    WAITING = C.Chips("TDA7419 front: 02 6C F4 5F 96 54 00 82 E6 F7 13 15 7F 7F FF 16 1F FE  soft mute on\n"
                      "TDA7419 rear:  02 6C F4 5F 96 54 00 84 E4 FF 13 15 7F 7F FF 7F 1F FE  soft mute on\n"
                      "CXA2069Q:      12 12 12\n")

    def judge(self, disc):
        class Walk:
            pass

        w = Walk()
        w.edition, w.model, w.world = EUROPE, Model(EUROPE), World(EUROPE)
        w.model.source, w.model.mute, w.world.disc = DISC, True, disc
        return Promises(w).judge_sound(self.WAITING)

    def test_an_empty_deck_has_no_mode_to_tell(self):
        self.assertEqual([], self.judge(None))
        self.assertIn("audio mode were not known", "; ".join(self.judge("cd")))

    def test_a_look_waits_for_the_mode_a_disc_may_still_be_told(self):
        # A look soon after the step passes a disc muted for its mode by
        # design: it must go on looking until the deck had its time, or a
        # disc that lost its mode at a power-on is never seen.
        for disc, since, want in [("dvd", 3, True), ("dvd", 30, False), (None, 3, False)]:
            class Walk:
                pass

            w = Walk()
            w.edition, w.model, w.world = EUROPE, Model(EUROPE), World(EUROPE)
            w.model.source, w.world.disc = DISC, disc
            w.world.power_since = float("-inf")
            p = Promises(w)
            p.sound_step_at = time.monotonic() - since
            self.assertEqual(want, p.disc_mode_due(self.WAITING), (disc, since))


class AdoptVolumeTest(unittest.TestCase):
    """The volume a look takes from the unit where the walk could not know
    it, from the front's volume register."""

    @staticmethod
    def chips(volume_register):
        regs = "32 60 F9 %02X 80 40 00 82 E6 F7 13 13 7F 7F FF 16 1F FE  soft mute off" % volume_register
        return C.Chips("TDA7419 front: %s\nTDA7419 rear:  %s\nCXA2069Q:      12 12 12\n" % (regs, regs))

    def test_a_register_two_disc_modes_read_as_two_volumes(self):
        # The disc's audio modes 17 and 19 share the switch and the input
        # register and read offset slots 5 and 6: with the user's offsets
        # 0 and +2 dB, register 29 is volume 11 or volume 10. The model's
        # own of the two is taken; with neither, the look leaves it (it took
        # 11 where the unit had 10, and the next volume key's look held the
        # unit to a volume a step off).
        for offset, model_volume, want in [(0, 10, (10, True)), (1, 10, (10, True)), (1, 11, (11, True)),
                                           (1, 5, (5, False))]:
            class Walk:
                pass

            w = Walk()
            w.edition, w.model, w.world = EUROPE, Model(EUROPE), World(EUROPE)
            w.note = lambda text: None
            m = w.model
            m.source, m.volume, m.volume_sure = DISC, model_volume, False
            m.offsets[1] = offset
            self.assertEqual(offset, m.offset_slots()[6])
            Promises(w).adopt_volume(self.chips(C.attenuator(C.volume_db(10, 2 * offset))))
            self.assertEqual(want, (m.volume, m.volume_sure), (offset, model_volume))


class DiscPlaceTest(unittest.TestCase):
    def test_the_disc_goes_on_where_it_was(self):
        # (recorded place, seconds since the power-off, what the deck plays
        # at the look's reads a second apart, playing on after the last,
        # broken?)
        cases = [((1, 192), 30, [(1, 195)], False),
                 ((1, 192), 30, [(2, 15)], False),   # the item ended while the shell powered off
                 ((1, 192), 30, [(1, 0)], True),     # from the item's start
                 ((2, 40), 30, [(1, 0)], True),      # from the disc's start
                 ((1, 192), 10, [(2, 15)], True),    # the next item, later than the power-off allows
                 # The player seeks the place after the deck started the
                 # item: seen before and after the seek.
                 ((1, 14), 30, [(1, 0), (1, 1), (1, 15), (1, 16)], False),
                 # Started over and seen early: the deck plays on past the
                 # place while the look waits, which is no going on.
                 ((1, 14), 30, [(1, 3)], True),
                 ((2, 16), 30, [(2, 4)], True),
                 # A place so near the item's start that the player goes on
                 # from where the deck plays.
                 ((1, 8), 30, [(1, 1)], False)]
        for place, ago, reads, broken in cases:
            clock = [1000.0]

            class Unit:
                n = 0

                @staticmethod
                def sim_text(*args):
                    more = max(0, Unit.n - len(reads) + 1)
                    deck = reads[Unit.n - more]
                    deck = (deck[0], deck[1] + more)
                    Unit.n += 1
                    return "play 2 item %d at %d s\n" % deck

                @staticmethod
                def wait_for(f, seconds, step):
                    for _ in range(int(seconds)):
                        if f():
                            return True
                        clock[0] += 1
                    return None

            class Walk:
                pass

            w = Walk()
            w.edition, w.model, w.world, w.unit = EUROPE, Model(EUROPE), World(EUROPE), Unit()
            w.model.source, w.world.disc = DISC, "video"
            w.model.disc_place, w.model.disc_place_at = place, clock[0] - ago
            with mock.patch("promises.time.monotonic", lambda: clock[0]):
                self.assertEqual(broken, bool(Promises(w).disc_place()), (place, ago, reads[0]))


class StepZeroTest(unittest.TestCase):
    def test_step_zero_with_the_loudness_is_no_sound(self):
        # At volume 0 the shell keeps the micom's audible line off: the
        # chips' step-0 level, raised by the loudness's boost, is silence.
        chips = C.Chips("TDA7419 front: 32 69 F9 53 96 40 00 82 E6 F7 13 13 7F 7F FF 16 1F FE  soft mute off\n"
                        "TDA7419 rear:  32 69 F9 53 96 40 00 84 E4 FF 13 13 7F 00 FF 7F 1F FE  soft mute off\n"
                        "CXA2069Q:      12 12 12\n")
        for loudness, heard in [(1, False), (0, True)]:
            class Walk:
                pass

            class Unit:
                @staticmethod
                def sim_text(*args):
                    return ""  # no micom line told: the chips alone decide

            w = Walk()
            w.edition, w.model, w.world, w.unit = USA_VOXA, Model(USA_VOXA), World(USA_VOXA), Unit()
            w.model.source, w.model.volume, w.model.loudness1, w.world.disc = DISC, 0, loudness, "cd"
            said = "; ".join(Promises(w).judge_sound(chips))
            self.assertEqual(heard, "playing where the user's sound is muted" in said, (loudness, said))


class VoxaCallSoundTest(unittest.TestCase):
    # The VOXA call's audio holds the front as an interruption of the audio
    # manager: the VOXA media the call starts is the source behind it, until
    # the user chooses another, whose input then takes the rear (muted by
    # the interruption) and the switch's picture, the front keeping the
    # call's sound.
    UNDER_CALL = {
        "VOXA media": ("TDA7419 front: 02 6C F1 13 80 40 00 82 E6 F7 15 13 7F 7F FF 16 1F FE  soft mute off\n"
                       "TDA7419 rear:  02 6C F4 5F 80 40 00 84 E4 FF 15 13 7F 7F FF 7F 1F FE  soft mute on\n"
                       "CXA2069Q:      24 24 24\n"),
        "MUSIC": ("TDA7419 front: 02 6C F1 13 80 40 00 82 E6 F7 15 13 7F 7F FF 16 1F FE  soft mute off\n"
                  "TDA7419 rear:  4A 6C F4 5F 80 40 00 84 E4 FF 15 13 7F 7F FF 7F 1F FE  soft mute on\n"
                  "CXA2069Q:      1C 1B 1A\n"),
    }

    def judge(self, how, under):
        """`how` the source behind the call came: "call" (the call's own),
        "chosen" (MUSIC by the user) or "taken" (the look took it from the
        unit, the model unsure after a program's way back)."""
        class Walk:
            pass

        class Unit:
            @staticmethod
            def sim_text(*args):
                return ""

        w = Walk()
        w.edition, w.model, w.world, w.unit = USA_VOXA, Model(USA_VOXA), World(USA_VOXA), Unit()
        w.last_windows, w.note = [], lambda text: None
        # The walk's sound settings and offsets are beside the point here.
        w.model.source, w.model.settings_sure = DISC, False
        w.model.voxa_audio = 2
        w.model.call_starts(voxa=True)
        w.world.voxa_call = True
        chips = C.Chips(self.UNDER_CALL[under])
        if how == "chosen":
            w.model.choose(MUSIC)
        elif how == "taken":
            w.model.unsure_source()
            Promises(w).adopt_source(chips)
        return "; ".join(Promises(w).judge_sound(chips))

    def test_a_source_chosen_under_the_call_leaves_the_front_to_it(self):
        for how, under, broken in [("call", "VOXA media", False), ("call", "MUSIC", True),
                                   ("chosen", "MUSIC", False), ("chosen", "VOXA media", True),
                                   ("taken", "MUSIC", False), ("taken", "VOXA media", False)]:
            said = self.judge(how, under)
            self.assertEqual(broken, bool(said), (how, under, said))

    def test_the_users_choice_under_the_call_stays_after_it(self):
        # The user's choice ends what the call would give back; a new call
        # starts with the VOXA media behind it again.
        for chosen, after in [(False, DISC), (True, MUSIC)]:
            m = Model(USA_VOXA)
            m.source = DISC
            m.call_starts(voxa=True)
            if chosen:
                m.choose(MUSIC)
            m.call_ends(voxa=True)
            self.assertEqual(after, m.source, chosen)
            m.call_starts(voxa=True)
            self.assertFalse(m.source_under_call)

class SavedFilesTest(unittest.TestCase):
    """A save differs from the last one only where a step, a power-on or a
    chip telling its version may change it."""

    def saves(self, before, after):
        top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, top)
        for step, data in ((1, before), (2, after)):
            folder = os.path.join(top, "saved-%d" % step, "APP", "Appls")
            os.makedirs(folder)
            with open(os.path.join(folder, "MainSetting.cfg"), "wb") as f:
                f.write(data)
        return _file_change(top, 1, 2, os.path.join("APP", "Appls", "MainSetting.cfg"))

    def test_a_chip_tells_its_version_once(self):
        def setting(micom, deck, clock=0):
            return b"MP\x0d\x00" + micom + deck + bytes(3) + clock.to_bytes(4, "little") + bytes(188 - 20)
        micom, deck, none = b"\x01\x00\x02\x00\x07", b"\x00310", bytes(4)
        cases = [
            # (what the save before held, what this save holds, a change no step made?)
            ("the deck tells its version at its set-up after the micom's was saved",
             setting(micom, none), setting(micom, deck), False),
            ("both versions told after a new install", setting(bytes(5), none), setting(micom, deck), False),
            ("the deck's version changed with no update", setting(micom, b"\x00300"), setting(micom, deck), True),
            ("the micom's version changed with no update", setting(b"\x01\x00\x02\x00\x06", deck),
             setting(micom, deck), True),
            ("a setting no step changed", setting(micom, deck), setting(micom, deck, clock=1), True),
        ]
        for name, before, after, broken in cases:
            self.assertEqual(broken, self.saves(before, after) is not None, name)


class StoredSettingsTest(unittest.TestCase):
    """What only the saves show is taken from a save once the model lost
    track of it, and every later save is judged by it."""

    ARABIA = Edition("BUYERCODE_07_ARABIA_KVO", 7, [])

    @staticmethod
    def files(sub_on, centre, woofer):
        main = bytearray(188)
        fields = {"maximum start volume": 10, "navigation voice": 1, "call volume": 16, "centre level": centre,
                  "woofer level": woofer, "virtual woofer": sub_on}
        for name, value in fields.items():
            main[promises.MAIN_SETTING_FIELDS[name]:promises.MAIN_SETTING_FIELDS[name] + 4] = \
                value.to_bytes(4, "little", signed=True)
        av = bytearray(84)
        for at, value in zip(promises.AVMAN_SUB, (sub_on, centre, woofer)):
            av[at] = value & 0xFF
        return bytes(main), bytes(av)

    def test_the_centre_and_woofer_page_after_the_model_lost_track(self):
        # Arabia, seed 7006: the page's default turned the virtual woofer
        # on; a touch under a screen coming forward toggled it off, which
        # the model could not follow. The save after gave the model back
        # what only the saves show, this page's values aside, and setup's
        # page was judged by the virtual woofer of before.
        class Walk:
            last_windows = []

            @staticmethod
            def note(*args):
                pass

        w = Walk()
        w.edition, w.model, w.world = self.ARABIA, Model(self.ARABIA), World(self.ARABIA)
        m = w.model
        m.restore_sure = m.volume_sure = False
        m.sub("default")
        m.unsure_settings()
        main, av = self.files(0, -2, 3)
        p = Promises(w)
        p.adopt_stored(main, av)
        self.assertTrue(m.page_sure(setup_pages.SUB))
        self.assertEqual((-2, 3, 0), m.page_values(setup_pages.SUB))
        self.assertEqual([], p.saved_model(main, av))
        # A later save that lost the page's change breaks the promise, in
        # both files.
        m.sub("virtual")
        broken = p.saved_model(main, av)
        self.assertEqual(2, len(broken), broken)
        self.assertIn("MainSetting.cfg keeps virtual woofer 0, where the user set 1", broken)


class PhoneTest(unittest.TestCase):
    """The status strip says whether the user has a phone to call with: a
    module the unit no longer hears has none, whatever it last said."""

    @staticmethod
    def walk(clock, module_says, strip_says):
        """A walk whose unit says what `module_says()` and `strip_says()`
        return at the clock's time; a wait moves the clock on."""

        class Unit:
            @staticmethod
            def module_connected():
                return module_says()

            @staticmethod
            def strip_phone():
                return strip_says()

            @staticmethod
            def wait_for(predicate, seconds, step=0.1):
                start = clock[0]
                while not predicate():
                    if clock[0] - start >= seconds:
                        return None
                    clock[0] += step
                return clock[0] - start

        class Walk:
            last_windows = []

        w = Walk()
        w.edition, w.model, w.world, w.unit = EUROPE, Model(EUROPE), World(EUROPE), Unit()
        w.model.phone_paired = w.model.phone_connected = True
        return w

    def look(self, away_for, module_says, strip_says):
        clock = [1000.0]
        w = self.walk(clock, lambda: module_says, lambda: strip_says)
        if away_for is not None:
            w.world.module_away = "unplug"
            w.world.module_away_since = clock[0] - away_for
        with mock.patch.object(promises.time, "monotonic", lambda: clock[0]):
            return Promises(w).phone()

    def test_the_strip_follows_the_module_and_its_loss(self):
        cases = [
            # (the module away for (s), what it says it has, the strip, broken?)
            (None, True, 1, False),
            (None, True, 0, True),
            (None, False, 1, True),
            # Within the keep-alive's bound the unit may not know yet.
            (10, True, 1, False),
            # Let go by the keep-alive: the module's last word (or its
            # reset's) is no phone the user can use.
            (promises.MODULE_LOST_SECONDS + 3, True, 1, True),
            (promises.MODULE_LOST_SECONDS + 3, False, 1, True),
            (promises.MODULE_LOST_SECONDS + 3, True, 0, False),
        ]
        for away_for, module_says, strip_says, broken in cases:
            said = self.look(away_for, module_says, strip_says)
            self.assertEqual(broken, bool(said), (away_for, module_says, strip_says, said))

    def test_a_power_cycle_between_two_looks_is_a_new_connection(self):
        # Connected at one look and at the next, with an ignition cycle
        # between them: the power-off dropped the phone and the power-on's
        # auto-connect brought it back just before the second look. The
        # strip has the bound of a new connection from that look on, not
        # what is left of the old one's.
        clock = [1000.0]
        came = []

        def strip():
            return 1 if not came or clock[0] >= came[0] + 4 else 0

        w = self.walk(clock, lambda: True, strip)
        with mock.patch.object(promises.time, "monotonic", lambda: clock[0]):
            p = Promises(w)
            self.assertEqual([], p.phone())
            clock[0] += 60
            w.world.powered_on()
            w.model.power_on()
            came.append(clock[0])
            self.assertEqual([], p.phone())
            # The same strip a look later, the power on all along, is wrong.
            clock[0] += 60
            came[0] = clock[0]
            self.assertEqual(1, len(p.phone()))

    def test_a_look_comes_while_the_module_is_away(self):
        # A module gone past the keep-alive stays away over the next look
        # (setup's Bluetooth page in front at times, to be judged too), and
        # comes back at the step after without a call's end the walk never
        # began.
        away, pages = 0, 0
        page = steps.Effect("setup's Bluetooth page", front=True, setup_phone=True)
        for seed in range(20):
            w = LaunchGuardTest.walk()
            w.rng = random.Random(seed)
            told = []
            w.unit.sim = lambda *args: told.append(args)
            with mock.patch.object(steps.time, "sleep"), mock.patch.object(steps, "step_setup_phone", lambda w: page):
                effect = steps.step_module_away(w)
                if not w.world.module_away:
                    continue
                away += 1
                pages += effect.setup_phone
                self.assertEqual(1, w.world.releases.get("module back"))
                del told[:]
                steps.step_module_back(w)
            self.assertFalse(w.world.module_away)
            self.assertNotIn(("bt", "call", "end"), told)
        self.assertGreater(away, pages)
        self.assertGreater(pages, 0)


class KillsTest(unittest.TestCase):
    def test_the_shells_answers_are_judged_only_while_the_shell_runs(self):
        # A shell or background program killed and not yet brought back
        # starts nothing again: the steps judged by the shell's answers wait
        # for the way back's new start.
        import kills
        for edition in (EUROPE, USA_VOXA):
            w = LaunchGuardTest.walk()
            w.edition, w.model, w.world = edition, Model(edition), World(edition)
            for killed, whole in [({}, True), ({"Radio.exe": 5}, True), ({"Conductor.exe": 5}, False),
                                  ({"backstage.exe": 6}, False)]:
                w.world.killed = dict(killed)
                self.assertEqual(whole, kills.shell_whole(w), killed)
                self.assertEqual(whole, any(s.when(w) for s in kills.steps(edition)), (edition.name, killed))

    def test_a_volume_hold_on_aux_is_made_on_its_buttons_shown(self):
        # AUX hides its buttons 3 s after the last touch while it has a
        # picture, and a touch on the hidden buttons only shows them: a hold
        # begun after the sound's settling steps nothing, and at volume 0 the
        # VOL- after it has no step to make either. The unit is right; the
        # walk shows the buttons again just before it holds one.
        import kills

        clock = Clock()

        class Aux:
            """AUX at volume 0 with a picture: buttons shown until 3 s
            after the last touch."""
            volume, shown_until, holds_on_hidden = 0, 0.0, 0

            def touch(self):
                self.shown_until = clock.now + 3

            def shown(self):
                return clock.now < self.shown_until

        aux = Aux()

        class Held:
            def wait(self, timeout):
                clock.sleep(1)

        class Unit:
            def hu(self, *args):
                if args[0] == "tap":
                    aux.touch()

            def sim(self, name, *args):
                if args == ("press", "voldown"):
                    aux.volume = max(0, aux.volume - 1)
                elif args == ("press", "volup"):
                    aux.volume += 1

            def sim_text(self, name, *args):
                reg3 = "%02X" % (0x5C - aux.volume)
                return ("TDA7419 front: 02 60 F9 %s 80 40 00 82 E6 F7 18 18 7F 7F FF 16 1F FE  soft mute off\n"
                        "TDA7419 rear:  02 60 F9 %s 80 40 00 84 E4 FF 13 13 7F 00 FF 7F 1F FE  soft mute off\n"
                        "CXA2069Q:      2D 2D 2A\n" % (reg3, reg3))

            def windows(self):
                return [Window(title="KVO_Extern", visible=True, depth=0, foreground=True, pid=1),
                        Window(title="CONTROL", visible=aux.shown(), depth=1, foreground=False, pid=1)]

            def wait_for(self, predicate, seconds, step=0.1):
                return 0 if predicate() else None

        class Promises:
            tested = {"volume": 0}

            def settle_chips(self, bound):
                # A source's start keeps the sound muted some seconds.
                clock.sleep(5)

        class Rng:
            def random(self):
                return 0.0  # VOL+

            def choice(self, seq):
                return seq[0]  # no other screen: the shortest hold

        class Walk:
            def start_background(self, argv):
                self.background.append(Held())
                if aux.shown():
                    aux.volume += 3
                else:
                    aux.holds_on_hidden += 1
                    aux.touch()

        w = Walk()
        w.unit, w.promises, w.rng, w.model = Unit(), Promises(), Rng(), Model(KOREA)
        w.background, w.pending = [], []
        with mock.patch.object(kills, "time", clock), mock.patch.object(kills, "home_then_tap"), \
                mock.patch.object(kills, "front_now", return_value="KVO_Extern"):
            kills.step_aux_volume_hold(w)
        self.assertEqual((0, []), (aux.holds_on_hidden, w.pending))
        self.assertEqual(1, w.promises.tested["volume"])


class CameraKilledTest(unittest.TestCase):
    def test_a_camera_killed_in_reverse_comes_back(self):
        # backview killed while reverse holds, after a power-on in reverse
        # too, is no close of the user's: backstage starts it again, and the
        # look holds the unit to the camera from the kill on. Without
        # backstage, or out of reverse, nothing brings it back; in a VOXA
        # edition the shell starts the camera only at the phone system's
        # report.
        class Rng:
            def random(self):
                return 0.0  # the program in front

            def choice(self, seq):
                return seq[0]

        for edition, killed, reverse, judged in [(EUROPE, "backview.exe", True, True),
                                                 (EUROPE, "backstage.exe", True, False),
                                                 (EUROPE, "backview.exe", False, False),
                                                 (USA_VOXA, "backview.exe", True, False)]:
            w = LaunchGuardTest.walk()
            w.edition, w.model, w.world, w.rng = edition, Model(edition), World(edition), Rng()
            w.forget_setup = lambda: None
            w.front_program = lambda: killed
            w.kill_program = lambda name: 77
            w.world.reverse = reverse
            w.world.reverse_since = w.world.power_since = time.monotonic() - 60
            effect = steps.step_kill(w)
            waits = []

            def wait_for(predicate, seconds, step=0.1):
                waits.append(seconds)
                return None

            w.unit.wait_for = wait_for
            broken = Promises(w).camera()
            self.assertEqual(judged, not effect.front, (edition.name, killed, reverse))
            self.assertEqual(judged, bool(broken) and "camera is not in front" in broken[0],
                             (edition.name, killed, reverse, broken))
            if judged:
                # The camera's bound counts from backstage's next look after
                # the kill, not from reverse engaged a minute ago.
                self.assertGreater(waits[0], 6)


class DmbPictureLostTest(unittest.TestCase):
    def test_the_dmb_programs_question_over_the_screen_home_brought(self):
        # The DMB chip's picture lost (the knob, across ignition cycles, until
        # the chip is followed again or a new start): the DMB program behind
        # asks its retry question every half minute, and it comes over the
        # home screen HOME from setup brought (Korea, a 2,000-step walk at
        # step 455). The look takes the screen under the program's own
        # questions; a box of another program, or setup left under the
        # question, is still no way out.
        def win(title, pid, z, width=800):
            return Window(title=title, cls=title, pid=pid, visible=True, depth=0, width=width, height=480, z=z,
                          foreground=z == 0)

        question, boot = win("CMsgBox Window", 50, 0, 410), win("DMB Boot Check", 50, 0, 439)
        cases = [
            # (knobs the walk turned, in front from the top, HOME judged a way out)
            ([], [question, win("KVO_Conductor", 1, 1), win("KVO_DMB", 50, 2)], False),
            ([["video", "unlock"]], [question, win("KVO_Conductor", 1, 1), win("KVO_DMB", 50, 2)], True),
            ([["video", "unlock"]], [boot, win("KVO_Conductor", 1, 1), win("KVO_DMB", 50, 2)], True),
            ([["video", "unlock"], ["video", "follow"]],
             [question, win("KVO_Conductor", 1, 1), win("KVO_DMB", 50, 2)], False),
            ([["video", "unlock"]], [question, win("KVO_Setup", 7, 1), win("KVO_Conductor", 1, 2),
                                     win("KVO_DMB", 50, 3)], False),
            ([["video", "unlock"]], [win("CMsgBox Window", 7, 0, 410), win("KVO_Conductor", 1, 1),
                                     win("KVO_DMB", 50, 2)], False),
        ]
        for knobs, shown, out in cases:
            w = LaunchGuardTest.walk()
            w.edition, w.model, w.world = KOREA, Model(KOREA), World(KOREA)
            w.note = lambda text: None
            w.last_windows = []
            for knob in knobs:
                w.rng = mock.Mock(choice=lambda seq, knob=knob: knob)
                steps.step_dmb_fault(w)
            w.unit.windows = lambda: shown
            w.unit.wait_for = lambda pred, seconds, step=0.1: 0.0 if pred() else None
            broken = Promises(w).way_out(steps.Effect("press home", home=True, home_from="KVO_Setup"))
            self.assertEqual(out, not broken, (knobs, shown, broken))


class TwinsTest(unittest.TestCase):
    def test_a_program_the_unit_keeps_runs_once(self):
        # A second vidframe beside the first (started by a call's end and by
        # the shell's watch both) keeps the next call on after the death of
        # the one that told it. A twin that ends within the bound (a second
        # start that found the first) is no fault, nor two of a program the
        # unit does not keep running.
        base = {1: "Conductor.exe", 2: "backstage.exe", 3: "layerctl.exe", 4: "vidframe.exe"}
        twin = {**base, 5: "vidframe.exe"}
        cases = [
            ("one each", [base], []),
            ("a twin that stays", [twin, twin], ["vidframe.exe runs 2 times (pids 4, 5), where the unit keeps one"]),
            ("a twin that ends", [twin, base], []),
            ("another program twice", [{**base, 5: "Setup.exe", 6: "Setup.exe"}], []),
        ]
        for name, looks, broken in cases:
            w = LaunchGuardTest.walk()
            w.edition, w.model, w.world = USA_VOXA, Model(USA_VOXA), World(USA_VOXA)
            w.last_processes, w.last_windows = (looks[0], []), []
            later = iter(looks[1:] + [looks[-1]] * 10)
            w.unit.processes = lambda: (next(later), [])
            # Two looks again within the bound.
            w.unit.wait_for = lambda pred, seconds, step=0.1: 0.0 if pred() or pred() else None
            self.assertEqual(broken, Promises(w).background(), name)

if __name__ == "__main__":
    unittest.main()
