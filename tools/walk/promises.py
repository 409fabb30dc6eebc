"""The unit's promises, each a function that looks at the unit once it has
settled after a step and returns what it found broken (a list of
sentences; empty when the promise holds). Most judge the look against the
model of what the user asked for (model.py): the sound the chips play, the
window a key or HOME brings, the camera, the phone, the files a save keeps
and what a power-on gives back."""

import collections
import hashlib
import os
import re
import time

import chips as C
from model import AV_SOURCES, BLUETOOTH, DISC, IPOD, NO_INPUT, PHONE_INPUT, TV, VOXA_CALL_INPUT, VOXA_MEDIA, \
    dmb_channels, dmb_last, offsets_from_slots, source_input
from pictures import read_png, rect_digest
from world import PHONE, SOURCE_WINDOWS

# Bounds no process of the unit reaches in normal use: a program that passes
# one grows without bound (a window or a thread a second adds up).
MAX_TOP_WINDOWS_PER_PROCESS = 24
MAX_WINDOWS_PER_PROCESS = 600
MAX_THREADS = 64
MAX_RSS_KB = 400 * 1024
MAX_FDS = 512
SPIN_PERCENT = 20
SPIN_SECONDS = 10
START_WORK_SECONDS = 30

WAY_OUT_SECONDS = 5
# The loading pop-up's longest stay, when the program it waits for never
# reports up.
LOADING_SECONDS = 10
CAMERA_SECONDS = 2
# The camera ends on its own once its signal, which goes with reverse, has
# been lost for seven of its 300 ms polls, then waits 400 ms to hand the
# video decoder back.
CAMERA_END_SECONDS = 4
# backview takes the front back once a second from any window but the
# phone's; backstage waits up to 2.5 s before it starts the camera over a
# video program.
CAMERA_BACK_SECONDS = 1
CAMERA_OVER_VIDEO_SECONDS = 2.5
# backstage looks at the camera it started once a second: a camera whose
# program died while reverse holds is started again at the look after.
CAMERA_WATCH_SECONDS = 1
# How much later than its bound a look may find the camera or the way out
# on a loaded machine before it counts as broken; the time it took is said
# either way.
GRACE_SECONDS = 2
LATE_CAMERA_SECONDS = 15
# How long the shell may take to answer a power-off, its saves done.
POWER_OFF_SAVE_SECONDS = 15
# How long the unit's own restart may take.
OWN_START_SECONDS = 90
# How long after a power-on the restored source may still come: the
# restore gives up a source after 19 one-second ticks, and a player
# restored from a card waits for the card's volume.
LATE_RESTORE_SECONDS = 30
# How long after a step that changed what plays a disc may still play
# muted while its audio mode is not known.
DISC_MODE_SECONDS = 15
# How long after the restore the DMB driver may still be reading its list.
DMB_BACK_SECONDS = 10
# The unit reads a pairing the module made at the line's pace, some seconds
# with its frames made late or the module away; a power-off or a stop ends
# the reading, and the next start takes it up.
PAIRING_READ_SECONDS = 30
# How long the sound may take to be what the user asked for after a step:
# a source change waits a second for quiet, a fade-in takes 2.2 s after
# 0.7 s, and a loaded machine may hold a thread for a second or two.
SOUND_SECONDS = 8
# Where the camera's test picture shows four of its colour bars, clear of
# the camera's controls, and their colours (the order mirrored when the
# picture is).
CAMERA_BARS_AT = [(240, 150), (340, 150), (440, 150), (540, 150)]
CAMERA_BARS = [(0, 192, 192), (0, 192, 0), (192, 0, 192), (192, 0, 0)]


def _near(a, b):
    return all(abs(x - y) <= 40 for x, y in zip(a, b))


STABLE_SECONDS = 2.0
MUTED_STABLE_SECONDS = 4.0

# The phone's link: the module tells each change at once, and backstage
# passes it on; a power-on's auto-connect brings the paired phone within
# some seconds.
PHONE_SECONDS = 6
PHONE_BACK_SECONDS = 20
# The unit's keep-alive asks the module every 5 s and lets it go after 3
# misses in a row: with the ask in flight and a loaded machine, some 25 s.
# From then on no phone reaches the user through it, whatever the module
# last said, and the unit must not say one does.
MODULE_LOST_SECONDS = 25
# The polls of the unit's links: the deck's status every 300 ms, the
# Bluetooth keep-alive every 5 s, the micom's every 5 s.
POLL_BOUNDS = {"deck": 3, "bt": 12, "micom": 12}

# A held track key makes the deck search, one command every 800 ms: more
# than this many in this long with no key held is a search that never ends.
SEARCHES = 8
SEARCH_WINDOW_MS = 10000

# What a power-on changes in the saved settings by design: the shell notes
# the window in front anew (offset 172 of MainSetting.cfg, the restore
# brings the source's screen).
RESTORE_SECONDS = 10
MAIN_SETTING_FRONT = range(172, 176)
MAIN_SETTING_NAVI = range(176, 180)
MAIN_SETTING_AV_SOURCE = range(180, 184)
# The micom's and the deck's versions as they last reported them: an update
# changes them. Each chip tells its own at its own time (the micom at once,
# the deck at its set-up after a power-on), so each is judged on its own.
MAIN_SETTING_VERSION_PARTS = (range(4, 9), range(9, 13))
# MAIN_SETTING fields the model keeps (offset within the file, model value).
MS = 4
MAIN_SETTING_FIELDS = {
    "balance": MS + 40, "fader": MS + 44, "maximum start volume": MS + 48, "loudness": MS + 52,
    "bass extension": MS + 56, "centre level": MS + 60, "woofer level": MS + 64, "virtual woofer": MS + 68,
    "navigation voice": MS + 72, "call volume": MS + 76,
}
MAIN_SETTING_OFFSETS = MS + 80
AVMAN_SOURCE, AVMAN_VOLUME, AVMAN_MUTE, AVMAN_CHECKSUM = 12, 17, 18, 72
AVMAN = 12
AVMAN_FIELDS = {"balance": AVMAN + 11, "fader": AVMAN + 12, "loudness": AVMAN + 32, "bass extension": AVMAN + 33,
                "bass": AVMAN + 34, "mid": AVMAN + 35, "treble": AVMAN + 36}
AVMAN_OFFSETS = AVMAN + 13
# The centre and woofer page's values in the audio manager's file: the
# virtual woofer, the centre's level, the woofer's.
AVMAN_SUB = (AVMAN + 7, AVMAN + 9, AVMAN + 10)

# Programs that run as long as the unit is on: a look that finds one gone,
# whatever code it ended with, found a death.
BACKGROUND = ["Conductor.exe", "backstage.exe", "layerctl.exe"]
# A second start of one of them that found the first ends within this.
TWIN_SECONDS = 4


def background_programs(edition):
    names = list(BACKGROUND)
    names.append("vidframe.exe" if edition.voxa else "mediaplay.exe")
    if edition.dmb:
        names.append("dmbwatch.exe")
    elif edition.analog_tv:
        names.append("tellyhub.exe")
    elif edition.satellite:
        names.append("sathub.exe")
    return names


# How long the disc player may take to tell the deck where to go on.
DISC_PLACE_SECONDS = 15
# The player seeks its resume time only where the deck plays more than 5 s
# away from it; a deck ticks no faster than the clock, give or take a tick.
RESUME_SEEK_SECONDS = 5
DECK_TICK_SLACK = 2
_DECK_PLAY = re.compile(r"^play \d+ item (\d+) at (\d+) s", re.M)


def deck_place(text):
    """(item, seconds) the deck plays, from its state."""
    m = _DECK_PLAY.search(text)
    return (int(m.group(1)), int(m.group(2))) if m else None


def disc_goes_on(item, at, off_ago, got, first, first_at, now=None):
    """Whether the deck, at `got` (item, seconds) now and at `first` when
    the look first read it after the power-on, goes on where it played
    `item` at `at` s when the power went off, `off_ago` s ago."""
    now = time.monotonic() if now is None else now
    if got[0] == item + 1:
        # The deck plays on while the shell powers off: an item near its end
        # when the walk saw it may have ended, and the next one goes on from
        # a time no later than the power-off was long ago.
        return got[1] <= off_ago
    if got[0] != item or got[1] < at - 3:
        return False
    # A deck first seen short of the place, and far enough from it that the
    # player seeks, gets there only by that seek: playing the item on from
    # its start is the disc started over, however far it has come since
    # (the look may come long after the power-on).
    if first[0] == item and at - 3 - first[1] > RESUME_SEEK_SECONDS + DECK_TICK_SLACK:
        return got[1] > first[1] + (now - first_at) + DECK_TICK_SLACK
    return True


def signed(b):
    return b - 256 if b > 127 else b


def i32(data, at):
    return int.from_bytes(data[at:at + 4], "little", signed=True) if data and len(data) >= at + 4 else None


class Promises:
    def __init__(self, walk):
        self.w = walk
        self.saved = None           # {file: digest} at the last save
        self.saved_step = 0
        self.data_dirty = set()     # groups of unmodelled bytes a step may have changed since that save
        self.phone_changed = -PAIRING_READ_SECONDS
        self.setup_pid = None
        self.page_digests = {}      # (page, values) -> digest; digest -> values
        self.digest_values = {}
        self.looks = 0
        self.last_chips = None
        self.phone_since = 0.0      # when the module's phone last changed
        self.phone_truth = None
        self.phone_wrong = False
        self.phone_power = None     # the power-on the phone was last judged after
        # How often each promise was put to the test: a walk that held every
        # promise says how much it tried.
        self.tested = collections.Counter()
        self.front_moved = False
        # When a step last changed what plays: a disc's audio mode is due
        # some seconds after.
        self.sound_step_at = 0.0

    def start_over(self):
        """After a broken promise the walk goes on from what the unit is now:
        the model takes what the unit shows where it may differ."""
        m = self.w.model
        m.source_sure = m.volume_sure = False
        m.settings_sure = m.stored_sure = False
        self.saved, self.data_dirty = None, set()
        self.w.world.camera_dismissed = True

    # --- what the steps tell -------------------------------------------------

    def took(self, effect):
        self.data_dirty |= effect.data
        if effect.sound:
            self.sound_step_at = time.monotonic()
        if "disc" in effect.data and not effect.power_on:
            # A key or a touch after the power-on may move the disc on (SEEK
            # and the track keys on the disc player): where the power-on
            # gave it back is no longer to be seen.
            self.w.model.disc_place = None
        # A step since the power-on that brought another screen forward (a
        # look at setup's pages among them) leaves the restored screen
        # behind it, by the user's own doing.
        if effect.power_on:
            self.front_moved = False
        elif effect.front:
            self.front_moved = True
        if "phone" in effect.data:
            self.phone_changed = time.monotonic()

    # --- 1. alive --------------------------------------------------------------

    def alive(self):
        w, broken = self.w, []
        if not w.world.unit_up:
            return broken
        self.tested["alive"] += 1
        for line in w.unit.ping(2000):
            # The updaters write the flash on their dialog's thread, by
            # design: their window answers once a write is done.
            if 'title="ZPW_' in line:
                continue
            broken.append("a window does not answer: " + line)
        state, text = w.unit.status()
        deadline = time.monotonic() + OWN_START_SECONDS
        while state == "starting" and time.monotonic() < deadline:
            time.sleep(1)
            state, text = w.unit.status()
        w.after_own_restart()
        if state != "running" and not (state == "degraded" and w.world.killed):
            broken.append("hu status says %s: %s" % (state, " / ".join(text.strip().splitlines())))
        running, _ = w.last_processes
        pids = dict(running)
        pids.update(w.unit.daemon_pids())
        per_pid, top_per_pid = {}, {}
        for win in w.last_windows:
            per_pid[win.pid] = per_pid.get(win.pid, 0) + 1
            if win.depth == 0:
                top_per_pid[win.pid] = top_per_pid.get(win.pid, 0) + 1
        for pid, name in sorted(pids.items()):
            if top_per_pid.get(pid, 0) > MAX_TOP_WINDOWS_PER_PROCESS or per_pid.get(pid, 0) > MAX_WINDOWS_PER_PROCESS:
                broken.append("%s (pid %d) has %d top-level windows, %d in all" %
                              (name, pid, top_per_pid.get(pid, 0), per_pid.get(pid, 0)))
            status = _proc_status(pid)
            if not status:
                continue
            if status.get("Threads", 0) > MAX_THREADS:
                broken.append("%s (pid %d) has %d threads" % (name, pid, status["Threads"]))
            if status.get("VmRSS", 0) > MAX_RSS_KB:
                broken.append("%s (pid %d) holds %d MB" % (name, pid, status["VmRSS"] // 1024))
            fds = _fd_count(pid)
            if fds > MAX_FDS:
                broken.append("%s (pid %d) has %d files open" % (name, pid, fds))
        return broken

    def background(self):
        """The programs that run while the unit is on run: one that ended, by
        a signal or with any code, without a step that ended it, is dead."""
        w = self.w
        if not w.world.unit_up or not w.world.ignition or w.world.lost_background() or \
                w.world.updating(w.last_windows) or time.monotonic() - w.world.power_since < 5:
            return []
        running, _ = w.last_processes
        names = set(running.values())
        missing = [n for n in background_programs(w.edition) if n not in names and n not in w.world.kill_tried]
        self.tested["alive"] += 1
        return ["%s no longer runs, and no step ended it" % n for n in missing] + self.twins(running)

    def twins(self, running):
        """Each program that runs while the unit is on runs once: a second
        start beside it answers the shell's messages too, and the death of
        one leaves the other's window standing for it (vidframe's twin kept a
        VOXA call on after the one that told it died). A twin may be seen in
        the moment a second start finds the first and ends: it must be gone
        a few seconds later."""
        w = self.w

        def doubled(procs):
            counts = collections.Counter(procs.values())
            return sorted(n for n in background_programs(w.edition) if counts[n] > 1)

        if not doubled(running):
            return []
        seen = {}

        def gone():
            procs, _ = w.unit.processes()
            seen.clear()
            seen.update({n: sorted(p for p, m in procs.items() if m == n) for n in doubled(procs)})
            return not seen

        if w.unit.wait_for(gone, TWIN_SECONDS, 0.5) is not None:
            return []
        return ["%s runs %d times (pids %s), where the unit keeps one" %
                (n, len(pids), ", ".join(str(p) for p in pids)) for n, pids in sorted(seen.items())]

    def polls(self):
        """The unit's links poll their devices: a link whose polls stopped
        has a hung worker, whatever its window answers."""
        w = self.w
        if not w.world.unit_up or w.world.lost_background() or w.world.updating(w.last_windows) or \
                time.monotonic() - w.world.power_since < 15 or w.world.silenced:
            return []
        broken = []
        for sim, bound in POLL_BOUNDS.items():
            if sim == "bt" and (w.edition.voxa or w.world.module_away or time.monotonic() - w.world.bt_back < 40):
                continue
            # The shell tells the micom the deck's state as the deck reports
            # it: both wait for a deck back from a silence.
            if sim in ("deck", "micom") and time.monotonic() - w.world.deck_back < 30:
                continue
            age = w.unit.last_poll_age(sim, os.path.join(w.out_dir, "%s-record.txt" % sim))
            if age is None:
                continue
            self.tested["alive"] += 1
            if age > bound:
                broken.append("the unit has sent the %s nothing for %.0f s (it polls it every few seconds): a "
                              "link's worker stopped" % (sim, age))
            if sim == "deck":
                broken += self.deck_searches()
        return broken

    def deck_searches(self):
        """A key's search ends with the key: the deck told to search again
        and again with no key held is a search that runs for good."""
        w = self.w
        try:
            with open(os.path.join(w.out_dir, "deck-record.txt")) as f:
                lines = f.read().splitlines()
        except OSError:
            return []
        now = max([int(l.split()[0]) for l in lines if l.split() and l.split()[0].isdigit()] or [0])
        searches = [int(l.split()[0]) for l in lines if " < 03 4D" in " " + l]
        recent = [t for t in searches if now - t < SEARCH_WINDOW_MS]
        if len(recent) >= SEARCHES and time.monotonic() - w.world.key_held_until > SEARCH_WINDOW_MS / 1000.0:
            return ["the deck was told to search %d times in the last %d s, and no key is held" %
                    (len(recent), SEARCH_WINDOW_MS // 1000)]
        return []

    def spinning(self):
        """Processes that use more than SPIN_PERCENT of a core for
        SPIN_SECONDS while nothing is asked of the unit."""
        w = self.w
        if not w.world.unit_up or w.busy_in_background() or w.world.updating(w.last_windows) or \
                time.monotonic() - w.world.power_since < START_WORK_SECONDS:
            return []
        running, _ = w.unit.processes()
        pids = dict(running)
        pids.update(w.unit.daemon_pids())
        self.tested["alive"] += 1
        first = {pid: _cpu_ticks(pid) for pid in pids}
        start = time.monotonic()
        time.sleep(SPIN_SECONDS)
        elapsed = time.monotonic() - start
        hz = os.sysconf("SC_CLK_TCK")
        broken = []
        for pid, name in sorted(pids.items()):
            a, b = first.get(pid), _cpu_ticks(pid)
            if a is None or b is None:
                continue
            percent = 100.0 * (b - a) / hz / elapsed
            if percent > SPIN_PERCENT:
                broken.append("%s (pid %d) used %.0f%% of a core for %.0f s while the unit was idle" %
                              (name, pid, percent, elapsed))
        return broken

    def deaths(self):
        w = self.w
        if not w.world.unit_up:
            return []
        _, dead = w.last_processes
        return ["%s (pid %d) died: %s" % (name, pid, how) for pid, name, how in dead
                if pid not in w.world.killed_pids]

    # --- 2. a way out ----------------------------------------------------------

    def way_out(self, effect):
        """HOME from a program's screen brings the home screen; HOME on the
        home screen brings back the source that played (outside regions 0
        and 21 and the VOXA editions, where it stays)."""
        w = self.w
        before = effect.home_from
        if before is None or w.world.held_front() or w.model.keys_dropped():
            w.note("HOME not judged: from %s, held %s, keys %s" % (before, w.world.held_front(),
                                                                   w.model.keys_dropped()))
            return []
        home = "KVO_Conductor"
        if before == home:
            service = w.edition.region in (0, 21) or w.edition.voxa
            if service:
                want, words = {home}, "the home screen stays"
            else:
                # Back to the screen HOME left last (the navigation's too), else
                # to the first source whose program runs; with none, the home
                # screen stays.
                # The radio program every power-on starts keeps its window
                # hidden until its source is chosen: it does not run as a
                # source yet.
                there = {x.title for x in w.last_windows if x.depth == 0 and x.visible}
                runs = any(t in there for s in (1, 2, 3, 4, 5, 7, 8) for t in SOURCE_WINDOWS.get(s, []))
                if runs:
                    want = SOURCE_WINDOWS_ALL | set(w.navigation_titles)
                    words = "a program's screen back"
                else:
                    want = SOURCE_WINDOWS_ALL | set(w.navigation_titles) | {home}
                    words = "the home screen or a program's screen"
        elif before in SOURCE_WINDOWS_ALL or before in w.navigation_titles or before in ("KVO_Backview", "KVO_Setup"):
            want, words = {home}, "the home screen"
        elif before == "LoadingWindow":
            # The pop-up waits for a program that may never come (one that
            # died starting): HOME leaves it, in every edition, for home.
            # A program already on its way (setup's key, say) may still
            # come over home as it reports up: a way out all the same.
            want = {home} | SOURCE_WINDOWS_ALL | set(w.navigation_titles)
            words = "the home screen or the screen it waited for"
        else:
            w.note("HOME not judged: from %s" % before)
            return []
        self.tested["HOME"] += 1

        def out():
            wins = w.unit.windows()
            front = front_past_dmb_questions(w, wins)
            loading = [x for x in wins if x.title == "LoadingWindow" and x.visible and x.width]
            return bool(front) and front[0].title in want and not loading

        took = w.unit.wait_for(out, WAY_OUT_SECONDS + GRACE_SECONDS, 0.2)
        if took is None:
            wins = w.unit.windows()
            front = [x.title or x.cls for x in wins if x.foreground]
            return ["HOME from %s did not bring %s within %d s: in front %s" %
                    (before, words, WAY_OUT_SECONDS, front[0] if front else "nothing")]
        return []

    def loading_ends(self):
        """The loading pop-up covers the screen and takes every touch: it
        goes when its program reports up, and at its bound when none does
        (a program that died starting), never left for good."""
        w = self.w
        if w.world.held_front() or w.world.reverse:
            return []

        def up():
            return any(x.title == "LoadingWindow" and x.visible and x.width for x in w.unit.windows())

        if not any(x.title == "LoadingWindow" and x.visible and x.width for x in w.last_windows) or not up():
            return []
        self.tested["HOME"] += 1
        if w.unit.wait_for(lambda: not up(), LOADING_SECONDS + GRACE_SECONDS, 0.5) is None:
            return ["the loading pop-up stayed up %d s past the look, over every touch" %
                    (LOADING_SECONDS + GRACE_SECONDS)]
        return []

    # --- 3. the sound -----------------------------------------------------------

    def expected_sound(self):
        """(what the front plays: [channel codes], the main input, volume
        step, offsets in force, muted: True/False/None for either, rear
        muted) as the model has it; None while the look cannot know."""
        w, m = self.w, self.w.model
        main = source_input(w.edition, m.source, m.voxa_audio) if m.source is not None else NO_INPUT
        muted = True if m.mute or m.sound_volume() == 0 else False
        if m.voxa_call and not m.source_under_call:
            # The VOXA call plays the phone system's audio in front, and the
            # shell makes the VOXA media its source while the call lasts.
            main = VOXA_CALL_INPUT
        codes = list(C.DISC_CODES) if main == C.DISC_INPUT else [main]
        rear_muted = muted
        front_codes = codes
        if w.world.call in (1, 3) and not w.edition.voxa and not w.world.unit_call_lost:
            front_codes, rear_muted = [PHONE_INPUT], True
        elif m.voxa_call:
            # The call's audio is an interruption of the audio manager: a
            # source the user chooses under it goes to the rear (muted by
            # the interruption) and to the switch's picture, while the front
            # keeps the call's sound until the call ends, as for the phone.
            front_codes, rear_muted = [VOXA_CALL_INPUT], True
        return front_codes, codes, main, muted, rear_muted

    def sound(self, effect):
        """The chips play what the user asked for: the source's inputs in
        front and behind, the shell's volume (the call's during a call), the
        mute, and the sound settings set in setup."""
        w, m = self.w, self.w.model
        if w.world.held_sound():
            return []
        restoring = time.monotonic() - w.world.power_since < LATE_RESTORE_SECONDS
        bound = SOUND_SECONDS + (LATE_RESTORE_SECONDS if restoring or w.world.restore_held else 0)
        deadline = time.monotonic() + bound
        wrong = None
        self.volume_judged = False
        # A source the model could not know is taken from what the unit
        # shows once it has settled: until the bound, as it may still move.
        adopting = not m.source_sure
        if adopting or not m.volume_sure:
            # What the model takes from the unit is what the unit settled on:
            # a fade-in passes through other volumes.
            self.settle_chips(bound)
        while True:
            text = w.unit.sim_text("audiochips", "state")
            chips = C.Chips(text)
            if not chips.whole():
                return []
            self.last_chips = chips
            if adopting:
                w.last_windows = w.unit.windows()
                self.adopt_source(chips)
            wrong = self.judge_sound(chips)
            due = not wrong and self.disc_mode_due(chips)
            if due:
                deadline = max(deadline, self.disc_mode_since() + DISC_MODE_SECONDS + 1.5)
            if (not wrong and not due) or time.monotonic() >= deadline:
                break
            time.sleep(0.3)
        if restoring and not wrong and m.restoring:
            m.restored()
            wrong += self.restored_screen()
            wrong += self.disc_place()
            wrong += self.dmb_back()
        if not m.settings_sure:
            self.adopt_settings(chips)
        if not m.volume_sure:
            self.adopt_volume(chips)
            return []
        if not m.settings_sure:
            return []
        self.tested["sound"] += 1
        if self.volume_judged:
            self.tested["volume"] += 1
        if effect.key_volume:
            self.tested["key"] += 1
        if effect.power_on:
            self.tested["comes back"] += 1
        if not wrong:
            return []
        return ["the sound is not what the user asked for (%s):\n    %s\n%s" %
                (self.sound_words(), "\n    ".join(wrong), _regs(chips))]

    def restored_screen(self):
        """The power-on brings back the screen of the source it gave back (or
        the navigation's, when it ran)."""
        w, m = self.w, self.w.model
        # The phone-mute input's window comes over whatever the restore
        # brings while the input is active.
        if m.restore_source is None or not m.restore_sure or w.world.reverse or w.world.held_front() or \
                m.restore_navi or self.front_moved or w.world.phone_mute:
            return []
        want = set(SOURCE_WINDOWS.get(m.restore_source, []))
        if m.restore_source == TV and w.edition.dmb:
            # The DMB program shows its boot check over its screen while the
            # chip boots, some seconds after a new start of the unit.
            want.add("DMB Boot Check")
        self.tested["comes back"] += 1

        def front_is():
            front = front_past_dmb_questions(w, w.unit.windows())
            return bool(front) and front[0].title in want

        if w.unit.wait_for(front_is, WAY_OUT_SECONDS, 0.3) is None:
            front = [x.title for x in w.unit.windows() if x.foreground]
            return ["after the power-on %s is in front, where the source given back is %s" %
                    (front[0] if front else "nothing", w.world.source_name(m.restore_source))]
        return []

    def disc_place(self):
        """The disc the power-on gives back goes on where it was: its item
        (title, track or file) and about its time."""
        w, m = self.w, self.w.model
        if m.disc_place is None or m.source != DISC or not w.world.disc:
            return []
        item, at = m.disc_place
        m.disc_place = None
        self.tested["comes back"] += 1
        got, first = None, None

        def there():
            nonlocal got, first
            got = deck_place(w.unit.sim_text("deck", "state"))
            if got is None:
                return False
            first = first or (got, time.monotonic())
            return disc_goes_on(item, at, time.monotonic() - m.disc_place_at, got, *first)

        if w.unit.wait_for(there, DISC_PLACE_SECONDS, 0.5) is None:
            if got and first and got[0] == first[0][0] and got[1] > first[0][1]:
                came = "item %d played on from %d s (%d s now)" % (got[0], first[0][1], got[1])
            else:
                came = "item %d at %d s" % got if got else "no place the deck tells"
            return ["the disc came back at %s, where it played item %d at %d s when the power went off" %
                    (came, item, at)]
        return []

    def dmb_back(self):
        """The DMB service the user chose last is the driver's last service
        after a power-on, and its list of services is the one it had: a list
        the new start could not read shows no ensemble at all, which is the
        user's whole list lost."""
        w, m = self.w, self.w.model
        if not w.edition.dmb or w.busy_in_background():
            return []
        status = listing = ""

        def read():
            nonlocal status, listing
            status = w.run_tool(["dmbcmd", "status"])
            listing = w.run_tool(["dmbcmd", "list"])
            return (m.dmb_service is None or dmb_last(status) == m.dmb_service) and \
                (m.dmb_list is None or dmb_channels(listing) == dmb_channels(m.dmb_list))

        # The driver reads its list at its own start, which may come after
        # the source's sound.
        w.unit.wait_for(read, DMB_BACK_SECONDS, 1.0)
        got = dmb_last(status)
        broken = []
        if m.dmb_service is not None and got:
            self.tested["comes back"] += 1
            chosen = m.dmb_service
            if not m.dmb_last_service(got):
                broken.append("after the power-on the DMB's last service is type %d index %d, where the user chose "
                              "type %d index %d" % (got + chosen))
        if m.dmb_list is not None:
            self.tested["comes back"] += 1
            if dmb_channels(listing) != dmb_channels(m.dmb_list):
                broken.append("after the power-on the DMB's list of services is not the one it had:\n%s\nwhere it "
                              "had:\n%s" % (listing, m.dmb_list))
        if "ensemble" in listing:
            m.dmb_list = listing
        return broken

    def sound_words(self):
        m, w = self.w.model, self.w
        words = ["source %s" % w.world.source_name(m.source), "volume %d%s" % (m.sound_volume(),
                                                                          " (the call's)" if m.call or m.voxa_call
                                                                          else ""),
                 "muted" if m.mute else "not muted"]
        if w.world.call:
            words.append("the phone's call in state %d" % w.world.call)
        if m.settings_sure:
            words.append("balance %d fader %d loudness %d/%d tone %s" % (m.balance, m.fader, m.loudness1,
                                                                        m.loudness2, m.bands))
        return ", ".join(words)

    def settle_chips(self, bound):
        """Waits until the chips' registers stopped changing: a fade-in steps
        every 100 ms, a loaded machine may hold its thread for a second, and
        a muted reading must last longer (a source's start keeps it muted for
        some seconds before it fades in)."""
        w = self.w
        start = time.monotonic()
        last, since = None, start
        while time.monotonic() - start < bound:
            regs = w.unit.sim_text("audiochips", "state").split("\nfaults")[0]
            now = time.monotonic()
            if regs != last:
                last, since = regs, now
            elif now - since >= (MUTED_STABLE_SECONDS if "mute on" in regs else STABLE_SECONDS):
                return
            time.sleep(0.25)

    def judge_sound(self, chips):
        """What differs between the chips and the model, in words."""
        w, m = self.w, self.w.model
        front_codes, codes, main, muted, rear_muted = self.expected_sound()
        code = self.edition_code()
        wrong = []
        f, r, sw = chips.front, chips.rear, chips.switch

        def played(side, switch, register, wanted, whose):
            """The input codes among `wanted` the side may play (a disc's
            audio modes may share registers), or none (and the words)."""
            found = [c for c in wanted if switch == C.switch_byte(c, main) and
                     register == C.input_register(c, code)]
            if not found:
                wrong.append("%s: switch %02X, input register %02X; %s wants switch %s, input register %s" % (
                    side, switch, register, whose, "/".join("%02X" % C.switch_byte(c, main) for c in wanted),
                    "/".join("%02X" % C.input_register(c, code) for c in wanted)))
            return found

        source = w.world.source_name(m.source)
        front_found = played("front", sw[0], f[0], front_codes, source if front_codes == codes else "the call")
        played("rear", sw[1], r[0], codes, source)
        if not front_found:
            return wrong
        front_code = front_found[-1]
        if front_code == 16 and m.source == DISC and w.world.disc and \
                time.monotonic() - self.disc_mode_since() > DISC_MODE_SECONDS:
            # The deck tells a disc's type and then its audio within some
            # seconds of its start: a disc that plays on muted as the mode
            # not yet known lost its mode, and the user hears nothing. An
            # empty deck has no mode to tell: the next-source key and the
            # restore bring the disc player all the same, and its input
            # stays muted with nothing to hear.
            wrong.append("front: the disc plays muted as its audio mode were not known, %d s after the last step "
                         "that changed the sound" % (time.monotonic() - self.disc_mode_since()))
        # A disc before its audio mode is known plays as 16, muted by design;
        # the iPod's link and the DMB program mute their input while they do
        # not play.
        may_mute = front_code == 16 or (front_codes == codes and (m.source == IPOD or (m.source == TV and
                                                                                          w.edition.dmb)))
        may_mute = may_mute or w.world.source_busy()
        want_muted = muted or front_code == 16
        step = m.sound_volume()
        is_muted = C.Chips.muted(f)
        if is_muted != want_muted and not (may_mute and is_muted):
            # The lowest step: a start leaves the step at its level, unmuted,
            # until the shell sets the volume again (the audio manager's start
            # clears its volume-zero mute, and a power-on at volume 0 sets no
            # volume). The shell keeps the micom's audible line off at volume
            # 0, so the user hears nothing: the chips' level at step 0, with
            # its offset and loudness, is no sound.
            if not (step == 0 and not m.mute and (f[3] in self.step_zero_levels(front_found) or
                                                  self.speakers_off())):
                wrong.append("front: %s where the user's sound is %s" % ("muted" if is_muted else "playing",
                                                                         "muted" if want_muted else "playing"))
        if C.Chips.muted(r) != (rear_muted or front_code == 16) and not (may_mute and C.Chips.muted(r)) and \
                not (step == 0 and not m.mute):
            wrong.append("rear: %s where the user's sound is %s" % ("muted" if C.Chips.muted(r) else "playing",
                                                                    "muted" if rear_muted else "playing"))
        if not is_muted and m.settings_sure:
            # Codes the registers do not tell apart may read other offset
            # slots: each is the unit's to choose.
            offsets = sorted({o for c in front_found for o in C.offset_choices(c, m.offset_slots())})
            wants = []
            for off in offsets:
                db = C.volume_db(step, off)
                boost, _ = C.loudness_boosts(db, m.loudness1, m.loudness2)
                wants.append(C.attenuator(db + boost))
            self.volume_judged = True
            if f[3] not in wants:
                got = [(C.volume_step_of(f[3], off, lambda db: C.loudness_boosts(db, m.loudness1, m.loudness2)[0]),
                        off) for off in offsets]
                got = ["step %d%s" % (g, " with %+d dB" % off if len(offsets) > 1 else "")
                       for g, off in got if g is not None]
                wrong.append("front volume register %02X (%s), where volume %d wants %s" % (
                    f[3], " or ".join(got) or "no step", step, "/".join("%02X" % x for x in wants)))
            # The tone's loudness boost follows the offset the volume shows.
            offset = offsets[wants.index(f[3])] if f[3] in wants else offsets[0]
            wrong += self.judge_settings(chips, step, offset)
        return wrong

    def step_zero_levels(self, front_found):
        """The volume registers of step 0: its level with the source's
        offset, and the loudness's boost (the settings may not be the
        model's to know yet)."""
        m = self.w.model
        levels = set()
        for off in {o for c in front_found for o in C.offset_choices(c, m.offset_slots())} | {0}:
            db = C.volume_db(0, off)
            levels.add(C.attenuator(db))
            levels.add(C.attenuator(db + C.loudness_boosts(db, m.loudness1, m.loudness2)[0]))
        return levels

    def disc_mode_since(self):
        """When the deck's telling of the disc's audio mode was last due
        afresh: the last step that changed the sound, or the power-on."""
        return max(self.sound_step_at, self.w.world.power_since)

    def disc_mode_due(self, chips):
        """The disc plays muted as its audio mode not yet known, within the
        seconds the deck takes to tell it: the look waits for the mode, or
        a disc that lost it would pass every look but the rare one made
        long after the last step."""
        w, m = self.w, self.w.model
        if m.source != DISC or not w.world.disc or not m.source_sure:
            return False
        if time.monotonic() - self.disc_mode_since() > DISC_MODE_SECONDS + 1:
            return False
        main = source_input(w.edition, DISC, m.voxa_audio)
        return chips.switch[0] == C.switch_byte(16, main) and \
            chips.front[0] == C.input_register(16, self.edition_code())

    def speakers_off(self):
        """The micom's audible line is off: the speakers are silent."""
        return C.micom_line(self.w.unit.sim_text("micom", "state"), C.MICOM_AUDIBLE_LINE) == 0

    def judge_settings(self, chips, step, offset_db):
        m = self.w.model
        wrong = []
        fl, fr, rl, rr = C.speaker_levels(m.balance, m.fader)
        want = {"front balance registers": ([chips.front[10], chips.front[11]],
                                            [C.speaker_attenuator(fl), C.speaker_attenuator(fr)]),
                "rear balance registers": ([chips.rear[10], chips.rear[11]],
                                           [C.speaker_attenuator(rl), C.speaker_attenuator(rr)])}
        db = C.volume_db(step, offset_db)
        bass_boost, treble_boost = C.loudness_boosts(db, m.loudness1, m.loudness2)
        want["front tone registers"] = ([chips.front[4], chips.front[5], chips.front[6]],
                                        [C.tone_code(C.user_tone(m.bands[2]) + treble_boost) | 0x80,
                                         C.tone_code(C.user_tone(m.bands[1])) | 0x40,
                                         C.tone_code(C.user_tone(m.bands[0]))])
        want["front loudness register"] = ([chips.front[1]], [0x60 | max(0, min(15, bass_boost))])
        for name, (got, exp) in want.items():
            if got != exp:
                wrong.append("%s %s, where %s" % (name, " ".join("%02X" % x for x in got),
                                                  " ".join("%02X" % x for x in exp)))
        if wrong:
            wrong[-1] += " (balance %d, fader %d, loudness %d/%d, tone %s)" % (m.balance, m.fader, m.loudness1,
                                                                             m.loudness2, m.bands)
        return wrong

    def edition_code(self):
        return EDITION_CODES.get(self.w.edition.name, 0)

    def adopt_source(self, chips):
        """The source the unit plays, for a model that could not know it: the
        program of a source in front, else one whose program's window is
        there, that the chips play; else any source the chips play."""
        w, m = self.w, self.w.model
        front = [x for x in w.last_windows if x.foreground]
        there = {x.title for x in w.last_windows if x.depth == 0}
        in_front = [s for s, titles in SOURCE_WINDOWS.items()
                    if front and front[0].title in titles and (s in AV_SOURCES or s in (BLUETOOTH, VOXA_MEDIA))]
        candidates = list(in_front)
        heard = [s for s in in_front if s in AV_SOURCES and source_input(w.edition, s) != NO_INPUT]
        if heard and not w.world.held():
            # The shell brings a source's screen forward with its sound, and
            # a source that starts reports up with it: with nothing holding
            # the unit, the source in front is the one the user hears. Any
            # other input playing under it is a source change undone (a
            # re-apply of the old source beside the change, say), not a
            # choice the look may take.
            s = heard[0]
            if m.source != s or not m.source_sure:
                w.note("the model takes the source %s from the screen in front" % w.world.source_name(s))
            m.source, m.source_sure, m.source_orphan = s, True, False
            return
        if m.source is not None:
            candidates.append(m.source)
        candidates += [s for s in AV_SOURCES + (BLUETOOTH, VOXA_MEDIA)
                       if any(t in there for t in SOURCE_WINDOWS.get(s, []))]
        candidates += list(AV_SOURCES + (BLUETOOTH, VOXA_MEDIA))
        if not w.edition.voxa:
            candidates = [s for s in candidates if s != VOXA_MEDIA]
        code = self.edition_code()
        for s in list(dict.fromkeys(candidates)) + [None]:
            main = source_input(w.edition, s, m.voxa_audio) if s is not None else NO_INPUT
            # Chips with no input say nothing plays. A source that has no
            # input of its own yet (the VOXA media before the phone system
            # tells its audio) is not told apart from none by them, and its
            # program's window is there all the time (vidframe runs for the
            # unit's life): only in front is it the user's.
            if s is not None and main == NO_INPUT and s not in in_front:
                continue
            codes = list(C.DISC_CODES) if main == C.DISC_INPUT else [main]
            if any(chips.switch[1] == C.switch_byte(c, main) and chips.rear[0] == C.input_register(c, code)
                   for c in codes):
                if m.source != s or not m.source_sure:
                    w.note("the model takes the source %s from the unit" % w.world.source_name(s))
                m.source, m.source_sure = s, True
                m.source_orphan = s is not None and not any(t in there for t in SOURCE_WINDOWS.get(s, []))
                # Under a VOXA call the rear tells the source that took the
                # VOXA media's place, if any: only a choice of the user's
                # starts another source there.
                if m.voxa_call and s != VOXA_MEDIA:
                    m.user_chose_under_call()
                elif m.voxa_call:
                    m.source_under_call = False
                return

    def adopt_settings(self, chips):
        """The sound settings the model could not follow, from the chips: the
        balance and fader from the four speaker levels, the loudness from its
        register, the tone from the tone registers; where two settings give
        the same chips (the loudness under the bass extension), the next
        save tells."""
        w, m = self.w, self.w.model
        # The tone registers tell the bands, not which entry of the page
        # gave them.
        m.eq_entry = None
        f, r = chips.front, chips.rear
        found = [(b, fd) for b in range(-7, 8) for fd in range(-7, 8)
                 if [C.speaker_attenuator(x) for x in C.speaker_levels(b, fd)] == [f[10], f[11], r[10], r[11]]]
        boost = f[1] & 0x0F
        if len(found) != 1 or f[1] & 0xF0 != 0x60 or boost not in (0, 9) or C.Chips.muted(f):
            return
        m.balance, m.fader = found[0]
        m.loudness1, m.loudness2 = (1, 0) if boost == 9 else (0, 0)
        treble_boost = 6 if boost == 9 else 0

        def tone(reg, add=0):
            for v in range(-7, 8):
                if C.tone_code(C.user_tone(v) + add) == reg:
                    return v
            return None

        bands = [tone(f[6]), tone(f[5] & ~0x40 & 0xFF), tone(f[4] & 0x7F, treble_boost)]
        if None in bands:
            return
        m.bands = bands
        m.settings_sure = True
        w.note("the model takes the sound settings from the chips: %s" % m.words())

    def adopt_volume(self, chips):
        m = self.w.model
        if C.Chips.muted(chips.front):
            m.mute = True
            return
        m.mute = False
        if not m.settings_sure:
            return
        front_codes, _, main, _, _ = self.expected_sound()
        code = self.edition_code()
        found = [c for c in front_codes if chips.switch[0] == C.switch_byte(c, main) and
                 chips.front[0] == C.input_register(c, code)] or front_codes[:1]
        # Codes the registers do not tell apart (a disc's audio modes) may
        # read offset slots the user set apart: one register is then more
        # than one volume. The model's own, where it is one of them, is the
        # user's; else the look cannot say which, and leaves it.
        steps = {C.volume_step_of(chips.front[3], off, lambda db: C.loudness_boosts(db, m.loudness1, m.loudness2)[0])
                 for c in found for off in C.offset_choices(c, m.offset_slots())}
        steps.discard(None)
        mine = m.call_level if m.call or m.voxa_call else m.volume
        step = mine if mine in steps else steps.pop() if len(steps) == 1 else None
        if step is not None:
            if m.call or m.voxa_call:
                # The call's volume says nothing of the user's, which comes
                # back at the call's end: that look takes it.
                m.call_level = step
                return
            m.volume = step
            m.volume_sure = True
            self.w.note("the model takes the volume %d from the unit" % step)

    # --- 4. a key does what it says ---------------------------------------------

    def next_chose_absent_navigation(self):
        """The shell's last NEXT chose the navigation (source 0) and found
        its program missing."""
        tail = self.w.unit.log_tail(80)
        chose = [i for i, line in enumerate(tail) if "MoveNextSrcExe::" in line]
        if not chose or not re.search(r"nNext = 0\b", tail[chose[-1]]):
            return False
        return any("Application is Not exist!" in line for line in tail[chose[-1]:])

    def key_effect(self, effect):
        w = self.w
        what = effect.key_check
        if not what or w.world.held_front() or w.model.keys_dropped():
            return []
        kind = what[0]
        if kind == "next":
            before = what[1]

            def moved():
                front = [x for x in w.unit.windows() if x.foreground]
                if front and front[0].width == 800 and front[0].title not in w.navigation_titles:
                    # NEXT from the home screen starts from the navigation
                    # when it runs: its screen may not have been seen yet.
                    running, _ = w.unit.processes()
                    if w.navigation_program and running.get(front[0].pid) == w.navigation_program:
                        w.navigation_titles.add(front[0].title)
                return bool(front) and front[0].title not in ("KVO_Conductor", "LoadingWindow", before) and \
                    any(front[0].title in ts for ts in SOURCE_WINDOWS.values()) or \
                    (bool(front) and front[0].title in w.navigation_titles and before not in w.navigation_titles)

            self.tested["key"] += 1
            if w.unit.wait_for(moved, WAY_OUT_SECONDS + GRACE_SECONDS, 0.2) is None:
                front = [x.title for x in w.unit.windows() if x.foreground]
                if front and front[0] in ("KVO_Conductor", before) and w.world.card != "map" and \
                        self.next_chose_absent_navigation():
                    # The cycle steps onto the navigation whatever the map
                    # card: with the card out the shell finds no program,
                    # says so and changes nothing, so the source's screen
                    # NEXT was pressed on stays, or the home screen NEXT
                    # uncovered where it closed setup.
                    return []
                return ["NEXT from %s brought no other source within %d s: in front %s" %
                        (before, WAY_OUT_SECONDS, front[0] if front else "nothing")]
            return []
        if kind == "eject":
            self.tested["key"] += 1

            def out():
                # The deck's disc states 6 and 7 (and 0) hold no disc.
                return re.search(r"^disc [067]\b", w.unit.sim_text("deck", "state"), re.M) is not None

            if w.unit.wait_for(out, WAY_OUT_SECONDS + GRACE_SECONDS, 0.3) is None:
                return ["the EJECT key with a disc in did not eject it within %d s" % WAY_OUT_SECONDS]
            return []
        if kind == "seek":
            # The radio is a program outside the system: the shell's part is
            # to hand it the seek key.
            self.tested["key"] += 1
            got = w.unit.wait_for(lambda: w.unit.standin_has("KVO_Radio", what[1]), WAY_OUT_SECONDS, 0.3)
            if got is None:
                return ["the SEEK key with the radio in front did not reach the radio (no key 0x%02X)" % what[1]]
        return []

    # --- 5. the camera -------------------------------------------------------------

    def camera(self):
        w = self.w
        if w.world.unit_up and w.world.ignition and not w.world.reverse:
            return self.camera_ended()
        if not (w.world.reverse and w.world.unit_up and w.world.ignition) or w.world.camera_dismissed or \
                w.model.phone_mute_window():
            return []

        def shown():
            front = [x for x in w.unit.windows() if x.foreground]
            return front and front[0].title == "KVO_Backview"

        self.tested["camera"] += 1
        since = max(w.world.reverse_since, w.world.power_since, w.world.camera_lost + CAMERA_WATCH_SECONDS)
        if w.edition.voxa:
            since = max(since, w.world.power_since + RESTORE_SECONDS)
        left = CAMERA_SECONDS + CAMERA_OVER_VIDEO_SECONDS + GRACE_SECONDS - (time.monotonic() - since)
        took = w.unit.wait_for(shown, max(left, CAMERA_BACK_SECONDS + GRACE_SECONDS), 0.1)
        if took is None:
            front = [x.title or x.cls for x in w.unit.windows() if x.foreground]
            waited = time.monotonic() - since
            late = w.unit.wait_for(shown, LATE_CAMERA_SECONDS, 0.2)
            return ["reverse engaged and the unit on for %.1f s, and the camera is not in front (%s is)%s" %
                    (waited, front[0] if front else "nothing",
                     "; it came %.1f s later" % late if late is not None else
                     "; nor %d s later" % LATE_CAMERA_SECONDS)]
        return self.camera_picture()

    def camera_picture(self):
        """The camera's window shows the picture of its video port: the
        colour bars of the port's test picture, where the controls do not
        cover them (mirrored or not), not a waiting screen."""
        w = self.w
        path = os.path.join(w.out_dir, "camera.png")
        if not w.unit.shot(path):
            return []
        try:
            width, height, channels, rows = read_png(path)
        except (OSError, ValueError):
            return []
        seen = [tuple(rows[y][x * channels:x * channels + 3]) for x, y in CAMERA_BARS_AT]
        self.tested["camera"] += 1
        if any(all(_near(s, c) for s, c in zip(seen, bars)) for bars in (CAMERA_BARS, CAMERA_BARS[::-1])):
            return []
        # The camera shows its picture once it has its signal, some polls
        # after it starts: a second look tells a late picture from none.
        time.sleep(CAMERA_SECONDS)
        if w.unit.shot(path):
            width, height, channels, rows = read_png(path)
            seen = [tuple(rows[y][x * channels:x * channels + 3]) for x, y in CAMERA_BARS_AT]
            if any(all(_near(s, c) for s, c in zip(seen, bars)) for bars in (CAMERA_BARS, CAMERA_BARS[::-1])):
                return []
        keep = os.path.join(w.out_dir, "camera-%d.png" % w.step_no)
        os.replace(path, keep)
        return ["reverse engaged and the camera in front, and it does not show the camera's picture (%s)" % keep]

    def camera_ended(self):
        """Reverse out: the camera ends within its bound. The look waits for
        it, as what played comes back only after it."""
        w = self.w

        def gone():
            return not any(x.title == "KVO_Backview" for x in w.unit.windows())

        if gone():
            return []
        self.tested["camera"] += 1
        left = CAMERA_END_SECONDS + GRACE_SECONDS - (time.monotonic() - w.world.reverse_since)
        if w.unit.wait_for(gone, max(left, 0.5), 0.1) is None:
            return ["reverse out for %.1f s, and the camera still shows" % (time.monotonic() - w.world.reverse_since)]
        return []

    # --- 6. the phone --------------------------------------------------------------

    def phone(self):
        """When the module has a phone connected, the unit's link and its
        status strip say so within a bound; when the module lost it, they
        say that. After a power-on the phone the user had connected comes
        back."""
        w = self.w
        if not w.world.unit_up or not w.world.ignition or w.world.lost_background() or \
                w.world.updating(w.last_windows) or time.monotonic() - w.world.bt_fault < PHONE_SECONDS:
            return []
        now = time.monotonic()
        since = now
        if w.world.module_away:
            # A module away is the unit's to let go within its keep-alive's
            # bound; before that the link may still say what it last heard.
            since = w.world.module_away_since + MODULE_LOST_SECONDS
            if now < since:
                return []
            truth = False
        elif w.edition.voxa:
            # In the VOXA editions the phone system tells the phone's icon.
            truth = w.world.voxa_phone == 1
        else:
            truth = w.unit.module_connected()
        if w.world.power_since != self.phone_power:
            # A power-off drops the phone and the power-on's auto-connect
            # brings it back seconds later, both between two looks at times
            # (an ignition cycle within one step, or looks skipped while the
            # ignition was off): connected before and after is a new
            # connection all the same, which the strip is owed its bound for.
            self.phone_power = w.world.power_since
            self.phone_truth = None
        if truth != self.phone_truth:
            # A new state of the module's: the strip has its bound again,
            # whatever it said of the old one.
            self.phone_truth, self.phone_since, self.phone_wrong = truth, since, False
        broken = []
        m = w.model
        module = w.unit.sim_text("bt", "state") if m.phone_connected is None else ""
        if "\ninitialised 1" in "\n" + module and now - m.power_on_at >= PHONE_BACK_SECONDS:
            # What the user's touches on setup's Bluetooth page did, once the
            # module is set up and a power-on's auto-connect has had its time.
            m.take_phone(module, PHONE)
            w.note("the model takes the phone from the module: %s" % (
                "connected" if m.phone_connected else "paired" if m.phone_paired else "not paired"))
        # What comes back: a phone connected before the power went off is
        # connected again after the power-on. One the user dropped or
        # unpaired since (before a look could judge it) is not owed.
        if not m.phone_connected or w.world.module_away:
            # A module away since brings no phone back.
            m.phone_back_due = None
        if m.phone_back_due is not None and not truth:
            left = m.phone_back_due - now
            if left > 0:
                truth = w.unit.wait_for(w.unit.module_connected, left, 0.5) is not None
                now = time.monotonic()
                if truth:
                    self.phone_truth, self.phone_since = truth, now
            self.tested["comes back"] += 1
            self.tested["phone"] += 1
            if not truth:
                broken.append("the phone connected before the power went off was not connected again %d s "
                              "after the power came back" % PHONE_BACK_SECONDS)
            m.phone_back_due = None
        elif m.phone_back_due is not None and truth:
            self.tested["comes back"] += 1
            m.phone_back_due = None
        if now - self.phone_since < PHONE_SECONDS:
            left = PHONE_SECONDS - (now - self.phone_since)
        else:
            left = 1

        def agrees():
            shown = w.unit.strip_phone()
            return shown is None or shown == truth

        self.tested["phone"] += 1
        # A disagreement the last look found already is not waited for again.
        if self.phone_wrong:
            left = -GRACE_SECONDS + 0.5
        self.phone_wrong = w.unit.wait_for(agrees, left + GRACE_SECONDS, 0.5) is None
        if self.phone_wrong:
            shown = w.unit.strip_phone()
            if w.world.module_away:
                module = "is away for %.0f s" % (time.monotonic() - w.world.module_away_since)
            else:
                module = "has the phone connected" if truth else "has no phone connected"
            broken.append("the Bluetooth module %s, and the unit's status strip says %s (for %.0f s)" % (
                module, "connected" if shown else "not connected", time.monotonic() - self.phone_since))
        return broken

    # --- 7. nothing lost -----------------------------------------------------------

    def saved_files(self):
        """At a save (power-off, stop): the files the unit keeps hold every
        change the user made, and nothing else changed since the last save."""
        w, m = self.w, self.w.model
        if w.world.unit_up and not w.world.ignition and not w.world.lost_background():
            # The shell answers the power-off once it has saved: `hu idle`
            # may come before, while it still works through the power-off.
            w.unit.wait_for(lambda: w.unit.power_answer() == 6, POWER_OFF_SAVE_SECONDS, 0.2)
        snap = w_snapshot(w, os.path.join(w.out_dir, "saved-%d" % w.step_no))
        broken = []
        main = _read_saved(w.out_dir, w.step_no, os.path.join("APP", "Appls", "MainSetting.cfg"))
        av = _read_saved(w.out_dir, w.step_no, os.path.join("APP", "Appls", "AvMan.cfg"))
        self.tested["saves"] += 1
        broken += self.saved_model(main, av)
        world = w.world
        held = world.restore_held or world.off_since - world.restore_resumed < CAMERA_END_SECONDS + RESTORE_SECONDS
        restoring = held or world.off_since - world.power_since < RESTORE_SECONDS
        sound_restoring = held or world.off_since - world.power_since < LATE_RESTORE_SECONDS
        if self.saved is not None:
            for group in ("settings", "phone", "dmb", "disc", "versions"):
                if group in self.data_dirty:
                    continue
                old = {f: d for f, d in self.saved.items() if _group(f) == group}
                new = {f: d for f, d in snap.items() if _group(f) == group}
                for f in sorted(set(old) | set(new)):
                    if old.get(f) == new.get(f):
                        continue
                    # A module's version file is written the first time
                    # the module tells its version.
                    if f not in old and group == "versions":
                        continue
                    why = ("gone" if f not in new else "new" if f not in old
                           else _file_change(w.out_dir, self.saved_step, w.step_no, f,
                                             "versions" in self.data_dirty, restoring, sound_restoring))
                    if why:
                        broken.append("%s changed at this save though no step since the save at step %d "
                                      "changed %s: %s" % (f, self.saved_step, group, why))
        # A phone step just before the save may reach the files only at the
        # save after it.
        reading = time.monotonic() - self.phone_changed < PAIRING_READ_SECONDS
        # A save at a power-off inside the step (quick cycles), the unit on
        # again: the disc it gave back plays on and keeps its place.
        self.saved, self.saved_step = snap, w.step_no
        self.data_dirty = ({"phone"} if reading else set()) | ({"disc"} if w.world.ignition else set())
        # A scan the walk left running writes the DMB lists when it ends,
        # after this save.
        if w.busy_in_background():
            self.data_dirty.add("dmb")
        if main is not None and not m.stored_sure:
            self.adopt_stored(main, av)
        elif main is not None and len(main) == 188 and m.phone_mute_setting is None:
            m.phone_mute_setting = i32(main, MS + 36) == 1
        return broken

    def saved_model(self, main, av):
        """The fields of the settings files the model keeps hold the model's
        values: every change a step made is in this save."""
        w, m = self.w, self.w.model
        if w.world.lost_background() or w.world.updating(w.last_windows):
            return []
        broken = []
        if main is None:
            return ["MainSetting.cfg is missing at this save"]
        if len(main) != 188:
            return ["MainSetting.cfg has %d bytes at this save, not 188" % len(main)]
        values = {"balance": m.balance, "fader": m.fader, "loudness": m.loudness1, "bass extension": m.loudness2}
        stored = {"maximum start volume": m.max_start, "navigation voice": m.navi_voice,
                  "call volume": m.call_volume, "centre level": m.sub_a, "woofer level": m.sub_b,
                  "virtual woofer": m.sub_on}
        if m.settings_sure:
            for name, value in values.items():
                if i32(main, MAIN_SETTING_FIELDS[name]) != value:
                    broken.append("MainSetting.cfg keeps %s %s, where the user set %d" %
                                  (name, i32(main, MAIN_SETTING_FIELDS[name]), value))
        if m.stored_sure:
            for name, value in stored.items():
                if i32(main, MAIN_SETTING_FIELDS[name]) != value:
                    broken.append("MainSetting.cfg keeps %s %s, where the user set %d" %
                                  (name, i32(main, MAIN_SETTING_FIELDS[name]), value))
            got = [i32(main, MAIN_SETTING_OFFSETS + 4 * i) for i in range(8)]
            if got != m.offsets:
                broken.append("MainSetting.cfg keeps the source offsets %s, where the user set %s" % (got, m.offsets))
        if m.restore_sure and not w.world.restore_held:
            # The record's 0 is no source: the navigation is kept apart.
            def record_name(s):
                return w.world.source_name(s) if s else "none"

            want = m.restore_source or 0
            got = i32(main, MAIN_SETTING_AV_SOURCE.start)
            if got != want and not (m.restore_may_be_radio and got == 1):
                broken.append("MainSetting.cfg records the source %s to give back at the next power-on, where "
                              "the user's source was %s" % (record_name(got), record_name(want)))
        if av is None:
            return broken + ["AvMan.cfg is missing at this save"]
        if len(av) != 84:
            return broken + ["AvMan.cfg has %d bytes at this save, not 84" % len(av)]
        if m.settings_sure:
            avv = dict(values)
            avv.update({"bass": m.bands[0], "mid": m.bands[1], "treble": m.bands[2]})
            for name, value in avv.items():
                if signed(av[AVMAN_FIELDS[name]]) != value:
                    broken.append("AvMan.cfg keeps %s %d, where the user set %d" %
                                  (name, signed(av[AVMAN_FIELDS[name]]), value))
        if m.stored_sure:
            slots = m.offset_slots()
            got = [signed(b) for b in av[AVMAN_OFFSETS:AVMAN_OFFSETS + 19]]
            differ = [i for i in range(19) if slots[i] and got[i] != slots[i]]
            if differ:
                broken.append("AvMan.cfg keeps the offsets %s, where the user's are %s" % (got, slots))
            got = (av[AVMAN_SUB[0]], signed(av[AVMAN_SUB[1]]), signed(av[AVMAN_SUB[2]]))
            if got != (m.sub_on, m.sub_a, m.sub_b):
                broken.append("AvMan.cfg keeps the virtual woofer, centre and woofer %s, where the user set %s" %
                              (got, (m.sub_on, m.sub_a, m.sub_b)))
        # The volume and the mute the save holds are those of the power-off,
        # before a power-on since changed them.
        if m.volume_sure and m.saved_volume_known and not w.world.ignition:
            if av[AVMAN_VOLUME] != m.volume:
                broken.append("AvMan.cfg keeps the volume %d, where the user's volume was %d" %
                              (av[AVMAN_VOLUME], m.volume))
            if av[AVMAN_MUTE] != (1 if m.mute else 0):
                broken.append("AvMan.cfg keeps the mute %d, where the user's sound was %s" %
                              (av[AVMAN_MUTE], "muted" if m.mute else "not muted"))
        return broken

    def adopt_stored(self, main, av):
        """The settings the model could not follow, from a save: the audio
        manager's file holds the sound settings and the offsets (the shell
        copies them from it at every start), the shell's the rest."""
        w, m = self.w, self.w.model
        if len(main) != 188 or av is None or len(av) != 84:
            return
        m.phone_mute_setting = i32(main, MS + 36) == 1
        m.max_start = i32(main, MAIN_SETTING_FIELDS["maximum start volume"])
        m.navi_voice = i32(main, MAIN_SETTING_FIELDS["navigation voice"])
        m.call_volume = i32(main, MAIN_SETTING_FIELDS["call volume"])
        slots = [signed(b) for b in av[AVMAN_OFFSETS:AVMAN_OFFSETS + 19]]
        m.offsets = offsets_from_slots(w.edition, slots)
        # The centre/woofer page is judged by the same sureness: a value
        # left from before the model lost track (the virtual woofer a touch
        # under a screen coming forward toggled) would be owed on that page.
        m.sub_on, m.sub_a, m.sub_b = av[AVMAN_SUB[0]], signed(av[AVMAN_SUB[1]]), signed(av[AVMAN_SUB[2]])
        if not m.settings_sure:
            m.balance = signed(av[AVMAN_FIELDS["balance"]])
            m.fader = signed(av[AVMAN_FIELDS["fader"]])
            m.loudness1 = av[AVMAN_FIELDS["loudness"]]
            m.loudness2 = av[AVMAN_FIELDS["bass extension"]]
            m.bands = [signed(av[AVMAN_FIELDS[n]]) for n in ("bass", "mid", "treble")]
            m.settings_sure = True
        m.stored_sure = True
        w.note("the model takes the stored settings from the save")

    # --- 8. setup shows what the user set ----------------------------------------

    def picture_says(self, path, what, value, rect):
        """The part of a screen that tells `what` shows the same picture for
        the same value, another for another."""
        self.tested["phone"] += 1
        return self.setup_screen(what, value, path, rect)

    def setup_screen(self, page, values, path, rect=(135, 120, 800, 447)):
        """A page of setup shows the same picture for the same values, and
        another picture for other values: what it shows is the user's."""
        digest = rect_digest(path, *rect)
        key = (page, values)
        self.tested["setup screen"] += 1
        known = self.page_digests.get(key)
        shown = self.digest_values.get((page, digest))
        if known is None and shown is None:
            self.page_digests[key] = digest
            self.digest_values[(page, digest)] = values
            self.tested["setup screen"] -= 1
            return []
        if known is not None and known != digest:
            other = " (the picture it showed for %s)" % (shown,) if shown is not None else ""
            return ["setup's %s shows other than the user's %s%s (%s)" % (page, values, other, path)]
        if shown is not None and shown != values:
            return ["setup's %s shows %s, where the user's is %s (%s)" % (page, shown, values, path)]
        self.page_digests[key] = digest
        self.digest_values[(page, digest)] = values
        return []


# The editions' codes (the audio manager's input gains differ by them).
EDITION_CODES = {
    "BUYERCODE_00_USA_KVO": 0x000, "BUYERCODE_00_USA_KVO_FENWATCH": 0x001, "BUYERCODE_00_USA_VOXA": 0x022,
    "BUYERCODE_00_USA_VOXA_SAT": 0x023, "BUYERCODE_01_KOREA_KVO": 0x100, "BUYERCODE_01_KOREA_DEALER": 0x101,
    "BUYERCODE_01_KOREA_OEM_DEALER": 0x142, "BUYERCODE_01_KOREA_KVO_TPEG": 0x110,
    "BUYERCODE_01_KOREA_DEALER_TPEG": 0x111, "BUYERCODE_01_KOREA_OEM_CAN": 0x112, "BUYERCODE_01_KOREA_VOXA": 0x120,
    "BUYERCODE_01_KOREA_OEM": 0x140, "BUYERCODE_01_KOREA_OEM_PLUS": 0x141, "BUYERCODE_02_THAILAND_KVO": 0x200,
    "BUYERCODE_02_THAILAND_KVO_TV": 0x201, "BUYERCODE_03_RUSSIA_KVO_INTERNET": 0x300,
    "BUYERCODE_03_RUSSIA_KVO_TV": 0x301, "BUYERCODE_04_EUROPE_KVO_TV": 0x400, "BUYERCODE_05_CHINA_KVO": 0x500,
    "BUYERCODE_06_TURKEY_KVO_DVBT": 0x600, "BUYERCODE_07_ARABIA_KVO": 0x700, "BUYERCODE_07_ARABIA_KVO_TV": 0x701,
    "BUYERCODE_07_ARABIA_VOXA": 0x722, "BUYERCODE_08_ISRAEL_KVO": 0x800, "BUYERCODE_08_ISRAEL_DEALER": 0x801,
    "BUYERCODE_09_BRAZIL_KVO": 0x900, "BUYERCODE_09_BRAZIL_DEALER": 0x901,
    "BUYERCODE_10_AUSTRALIA_KVO_DVBT": 0x1000, "BUYERCODE_11_MEXICO_KVO_TV": 0x1100,
    "BUYERCODE_12_MALAYSIA_KVO": 0x1200, "BUYERCODE_13_POLAND_KVO_TV": 0x1300,
    "BUYERCODE_14_SOUTHAFRICA_KVO": 0x1400, "BUYERCODE_15_CANADA_KVO": 0x1500,
}

SOURCE_WINDOWS_ALL = {t for ts in SOURCE_WINDOWS.values() for t in ts}

# What the DMB program asks while its chip gives no picture: the retry
# question, then the boot check of the chip's restart.
DMB_QUESTIONS = ("CMsgBox Window", "DMB Boot Check")


def front_past_dmb_questions(w, wins):
    """The window in front, as a list of one (or none). While the DMB
    chip's picture is lost, the DMB program's question and its boot check
    come by themselves every half minute or so, over whatever screen is in
    front (a program's modal box is activated where it comes up, as on the
    platform): the front is then the screen under them, the one a key or
    the restore brought."""
    front = [x for x in wins if x.foreground]
    if not w.world.dmb_video_lost or not front:
        return front
    dmb = {x.pid for x in wins if x.title == "KVO_DMB"}
    if front[0].title not in DMB_QUESTIONS or front[0].pid not in dmb:
        return front
    under = sorted((x for x in wins if x.depth == 0 and x.visible and x.width and
                    not (x.title in DMB_QUESTIONS and x.pid in dmb)), key=lambda x: x.z)
    return under[:1]


def _running_av(w):
    """The shell's sources whose programs run, by the windows they show."""
    running = []
    shown = {x.title for x in w.last_windows if x.visible and x.width and x.depth == 0}
    for s in AV_SOURCES + (BLUETOOTH, VOXA_MEDIA):
        if any(t in shown for t in SOURCE_WINDOWS.get(s, [])):
            running.append(s)
    return running


def _regs(chips):
    return "\n".join("    " + l for l in chips.text.splitlines() if not l.startswith("faults"))


def w_snapshot(walk, keep):
    """{path below NAND Flash: digest} of the files the unit keeps; a copy
    of each goes below `keep`."""
    top = walk.unit.nand()
    snap = {}
    for root, dirs, files in os.walk(top):
        for f in files:
            path = os.path.join(root, f)
            rel = os.path.relpath(path, top)
            low = rel.lower()
            # A save under way writes its file beside it first.
            if low.endswith((".exe", ".dll", ".bin", ".kvo", ".tmp", ".new")):
                continue
            try:
                with open(path, "rb") as fh:
                    data = fh.read()
                snap[rel] = hashlib.sha1(data).hexdigest()
                os.makedirs(os.path.dirname(os.path.join(keep, rel)), exist_ok=True)
                with open(os.path.join(keep, rel), "wb") as fh:
                    fh.write(data)
            except OSError:
                snap[rel] = "unreadable"
    return snap


def _read_saved(out_dir, step, rel):
    top = os.path.join(out_dir, "saved-%d" % step)
    # The folder's case is the unit's: look the file up without it.
    path = top
    for part in rel.split(os.sep):
        try:
            names = {n.lower(): n for n in os.listdir(path)}
        except OSError:
            return None
        if part.lower() not in names:
            return None
        path = os.path.join(path, names[part.lower()])
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def _file_change(out_dir, was_step, now_step, rel, updated=False, restoring=False, sound_restoring=False):
    """Why a file's new save differs from the last one in bytes the model
    does not keep, or None when it differs only as the user's own changes
    (which the model judged) and every power-on make it differ."""
    a, b = _read_saved(out_dir, was_step, rel), _read_saved(out_dir, now_step, rel)
    if a is None or b is None:
        return "different"
    name = os.path.basename(rel).lower()
    if name == "pairinfolist.lst" and _names_learned(a, b):
        return None
    allowed = set()
    if name == "mainsetting.cfg":
        allowed |= set(MAIN_SETTING_FRONT) | set(MAIN_SETTING_NAVI) | set(MAIN_SETTING_AV_SOURCE)
        for at in MAIN_SETTING_FIELDS.values():
            allowed |= set(range(at, at + 4))
        allowed |= set(range(MAIN_SETTING_OFFSETS, MAIN_SETTING_OFFSETS + 32))
        # A chip's version is written once it has told it, the first time
        # after a new install: the deck tells it only at its set-up after a
        # power-on, so a save before that holds the micom's alone.
        for part in MAIN_SETTING_VERSION_PARTS:
            if updated or not any(a[part.start:part.stop]):
                allowed |= set(part)
    elif name == "avman.cfg" and len(a) == len(b) > AVMAN_CHECKSUM:
        allowed |= {AVMAN_VOLUME, AVMAN_MUTE, AVMAN_CHECKSUM, AVMAN_SOURCE}
        allowed |= set(AVMAN_FIELDS.values())
        allowed |= set(range(AVMAN_OFFSETS, AVMAN_OFFSETS + 19))
        # The active equaliser item goes with the tone.
        allowed.add(AVMAN + 52)
    at = [i for i in range(max(len(a), len(b))) if (a[i:i + 1] or None) != (b[i:i + 1] or None) and i not in allowed]
    if not at:
        return None
    shown = ", ".join("offset %d: %s -> %s" % (i, a[i:i + 1].hex() or "-", b[i:i + 1].hex() or "-") for i in at[:8])
    return "%d bytes differ (%s%s; %d and %d bytes)" % (len(at), shown, ", ..." if len(at) > 8 else "", len(a),
                                                        len(b))


def _names_learned(a, b):
    """The pairing file differs only by a phone's name the module told for
    an entry that had none: the phone connecting again at a start tells it."""
    try:
        old, new = a.decode("utf-16-le").splitlines(), b.decode("utf-16-le").splitlines()
    except UnicodeDecodeError:
        return False
    return len(old) == len(new) and all(x == y or x.strip() == "NO_DEV_NAME" for x, y in zip(old, new))


def _group(rel):
    low = os.path.basename(rel).lower()
    if "ver" in low and low.endswith(".dat"):
        return "versions"
    if low.startswith(("phonebook", "pairinfo")) or "userpb" in rel.lower() or low.startswith("bt"):
        return "phone"
    if "dmb" in low:
        return "dmb"
    if "disc" in low or "resume" in low or "loader" in low:
        return "disc"
    return "settings"


def _proc_status(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            values = {}
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("Threads", "VmRSS"):
                    values[key] = int(rest.split()[0])
            return values
    except (OSError, ValueError, IndexError):
        return None


def _fd_count(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return 0


def _cpu_ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
    except (OSError, ValueError, IndexError):
        return None
