"""The unit's promises, each a function that looks at the unit once it has
settled after a step and returns what it found broken (a list of
sentences; empty when the promise holds)."""

import collections
import hashlib
import os
import time

from pictures import region_digest
from world import SOURCE_WINDOWS, plays_a_source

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

# The windows that may stand in front once HOME was pressed: the home
# screen, or a source's own screen (the navigation's name is the
# edition's).
WAY_OUT_SECONDS = 5
CAMERA_SECONDS = 2
# The camera ends on its own once its signal, which goes with reverse, has
# been lost for seven of its 300 ms polls, then waits 400 ms to hand the
# video decoder back.
CAMERA_END_SECONDS = 4
# How much later than its bound a look may find the camera or the way out
# on a loaded machine before it counts as broken; the time it took is said
# either way.
GRACE_SECONDS = 2
# How long a broken camera promise is watched further, to tell a late
# camera from none.
LATE_CAMERA_SECONDS = 15
# How long the shell may take to answer a power-off, its saves done.
POWER_OFF_SAVE_SECONDS = 15
# How long the unit's own restart may take.
OWN_START_SECONDS = 90
# How long after a power-on the restored source may still come.
LATE_RESTORE_SECONDS = 30
# The unit reads a pairing the module made at the line's pace, some seconds
# with its frames made late or the module away; a power-off or a stop ends
# the reading, and the next start takes it up.
PAIRING_READ_SECONDS = 30


class Promises:
    def __init__(self, walk):
        self.w = walk
        self.sound_base = None      # the chips' registers at the last quiet look
        self.sound_dirty = True     # a step since then may have changed the sound
        self.saved = None           # {file: digest} at the last save
        self.data_dirty = set()     # groups a step may have changed since that save
        self.phone_changed = -PAIRING_READ_SECONDS  # when a step last changed the phone's files
        self.setup_pid = None
        self.setup_base = None      # what a newly opened setup showed
        self.setup_dirty = True
        self.looks = 0
        # How often each promise was put to the test: a walk that held every
        # promise says how much it tried.
        self.tested = collections.Counter()

    def start_over(self):
        """After a broken promise the walk goes on from what the unit is now."""
        self.sound_base, self.sound_dirty = None, True
        self.saved, self.data_dirty = None, set()
        self.setup_base, self.setup_dirty = None, True
        self.w.world.camera_dismissed = True

    # --- what the steps tell -------------------------------------------------

    def took(self, effect):
        if effect.sound is True:
            self.sound_dirty = True
        elif effect.sound == "volume" and self.sound_dirty is not True:
            self.sound_dirty = "volume"
        elif effect.sound == "power" and not self.sound_dirty:
            self.sound_dirty = "power"
        self.data_dirty |= effect.data
        if "phone" in effect.data:
            self.phone_changed = time.monotonic()
        if "settings" in effect.data:
            self.setup_dirty = True

    # --- 1. alive --------------------------------------------------------------

    def alive(self):
        w, broken = self.w, []
        if not w.world.unit_up:
            return broken
        self.tested["windows answered"] += 1
        for line in w.unit.ping(2000):
            # The updaters write the flash on their dialog's thread, by
            # design: their window answers once a write is done.
            if 'title="ZPW_' in line:
                continue
            broken.append("a window does not answer: " + line)
        state, text = w.unit.status()
        # The unit restarting itself (the micom resets the board at an
        # update's end) is up again within its start's bound.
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

    def spinning(self):
        """Processes that use more than SPIN_PERCENT of a core for
        SPIN_SECONDS while nothing is asked of the unit."""
        w = self.w
        # A scan of the DMB band and an update keep the unit at work, and so
        # does a start (the device host loads the DMB chip's image).
        if not w.world.unit_up or w.busy_in_background() or w.world.updating(w.last_windows) or \
                time.monotonic() - w.world.power_since < START_WORK_SECONDS:
            return []
        running, _ = w.unit.processes()
        pids = dict(running)
        pids.update(w.unit.daemon_pids())
        self.tested["idle without a spin"] += 1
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

    # --- 2. a way out ----------------------------------------------------------

    def way_out(self):
        w = self.w
        if w.world.held():
            return []
        allowed = {"KVO_Conductor"} | {t for ts in SOURCE_WINDOWS.values() for t in ts} | w.navigation_titles
        self.tested["HOME led out"] += 1

        def out():
            wins = w.unit.windows()
            front = [x for x in wins if x.foreground]
            loading = [x for x in wins if x.title == "LoadingWindow" and x.visible and x.width]
            return front and front[0].title in allowed and not loading

        took = w.unit.wait_for(out, WAY_OUT_SECONDS + GRACE_SECONDS, 0.2)
        if took is None:
            wins = w.unit.windows()
            front = [x.title or x.cls for x in wins if x.foreground]
            shown = [x.title or x.cls for x in wins if x.visible and x.width and x.depth == 0][:4]
            return ["HOME did not lead out within %d s: in front %s, shown on top %s" %
                    (WAY_OUT_SECONDS, front[0] if front else "nothing", ", ".join(shown))]
        return []

    # --- 3. the sound comes back ----------------------------------------------

    def sound(self):
        w = self.w
        if w.world.held():
            return []
        regs = w.settled_sound()
        if regs is None:
            return []
        base, kind = self.sound_base, self.sound_dirty
        base_step = getattr(self, "sound_base_step", 0)
        sources, base_sources = _sources(w), getattr(self, "sound_base_sources", None)
        self.sound_base, self.sound_dirty, self.sound_base_step = regs, False, w.step_no
        self.sound_base_sources = sources
        if base is None or kind is True:
            return []
        # The source a power-on restores may come after the look that
        # followed it: the shell waits for its device (the iPod tells who it
        # is first) and for a call to end.
        if sources != base_sources and time.monotonic() - w.world.power_since < LATE_RESTORE_SECONDS:
            return []
        self.tested["sound as it was" if kind is False else "routing as it was"] += 1
        if kind == "power" and MUTED in regs and MUTED not in base:
            return ["after the power came back the sound stays muted, where it played at step %d and no step "
                    "since muted it:\n%s" % (base_step, _diff(base, regs))]
        if kind in ("volume", "power"):
            # The volume keys, the mute and a power-on (which lowers the
            # volume to the maximum start volume and ends the mute, by
            # design) change the volume and the mutes only: the routing stays.
            if without_volume(regs) != without_volume(base):
                return ["the routing of the sound is not what it was at step %d (volume and mute aside), and "
                        "no step since changed more than the volume or the mute:\n%s" % (base_step,
                                                                                        _diff(base, regs))]
            return []
        if regs != base and not _same_silence(base, regs):
            return ["the sound is not what it was at step %d, and no step since changed it:\n%s" %
                    (base_step, _diff(base, regs))]
        return []

    # --- 4. the camera -------------------------------------------------------------

    def camera(self):
        w = self.w
        if w.world.unit_up and w.world.ignition and not w.world.reverse:
            return self.camera_ended()
        if not (w.world.reverse and w.world.unit_up and w.world.ignition) or w.world.camera_dismissed:
            return []

        def shown():
            front = [x for x in w.unit.windows() if x.foreground]
            return front and front[0].title == "KVO_Backview"

        self.tested["camera in front"] += 1
        since = max(w.world.reverse_since, w.world.power_since)
        # On VOXA editions the shell starts the camera, and not while the
        # power-on's restore runs.
        if w.edition.voxa:
            since = max(since, w.world.power_since + RESTORE_SECONDS)
        left = CAMERA_SECONDS + GRACE_SECONDS - (time.monotonic() - since)
        took = w.unit.wait_for(shown, max(left, 0.5), 0.1)
        if took is None:
            front = [x.title or x.cls for x in w.unit.windows() if x.foreground]
            waited = time.monotonic() - since
            late = w.unit.wait_for(shown, LATE_CAMERA_SECONDS, 0.2)
            return ["reverse engaged and the unit on for %.1f s, and the camera is not in front (%s is)%s" %
                    (waited, front[0] if front else "nothing",
                     "; it came %.1f s later" % late if late is not None else
                     "; nor %d s later" % LATE_CAMERA_SECONDS)]
        return []

    def camera_ended(self):
        """Reverse out: the camera ends within its bound. The look waits for
        it, as what played comes back only after it."""
        w = self.w

        def gone():
            return not any(x.title == "KVO_Backview" for x in w.unit.windows())

        if gone():
            return []
        self.tested["camera ended"] += 1
        left = CAMERA_END_SECONDS + GRACE_SECONDS - (time.monotonic() - w.world.reverse_since)
        if w.unit.wait_for(gone, max(left, 0.5), 0.1) is None:
            return ["reverse out for %.1f s, and the camera still shows" % (time.monotonic() - w.world.reverse_since)]
        return []

    # --- 5. nothing lost -----------------------------------------------------------

    def saved_files(self):
        """At a save (power-off, stop): the files the unit keeps are those of
        the last save, but for the groups a step since may have changed."""
        if self.w.world.unit_up and not self.w.world.ignition and not self.w.world.lost_background():
            # The shell answers the power-off once it has saved: `hu idle`
            # may come before, while it still works through the power-off.
            self.w.unit.wait_for(lambda: self.w.unit.power_answer() == 6, POWER_OFF_SAVE_SECONDS, 0.2)
        snap = w_snapshot(self.w, os.path.join(self.w.out_dir, "saved-%d" % self.w.step_no))
        # A power-off in the first seconds after a power-on, or while the
        # camera holds the restore and soon after it let it go, comes before
        # the restore brought the source back: the audio manager saves the
        # source it was left with, the recorded last source keeps the user's.
        # A player restored from a card waits for the card's volume some
        # seconds first: the audio manager's source may come later still.
        world = self.w.world
        held = world.restore_held or world.off_since - world.restore_resumed < CAMERA_END_SECONDS + RESTORE_SECONDS
        restoring = held or world.off_since - world.power_since < RESTORE_SECONDS
        sound_restoring = held or world.off_since - world.power_since < LATE_RESTORE_SECONDS
        broken = []
        if self.saved is not None:
            for group in ("settings", "phone", "dmb", "disc", "versions"):
                if group in self.data_dirty:
                    continue
                self.tested["%s files kept" % group] += 1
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
                           else _file_change(self.w.out_dir, self.saved_step, self.w.step_no, f,
                                             "versions" in self.data_dirty, restoring, sound_restoring))
                    if why:
                        broken.append("%s changed at this save though no step since the save at step %d "
                                      "changed %s: %s" % (f, self.saved_step, group, why))
        # A phone step just before the save may reach the files only at the
        # save after it.
        reading = time.monotonic() - self.phone_changed < PAIRING_READ_SECONDS
        self.saved, self.saved_step, self.data_dirty = snap, self.w.step_no, {"phone"} if reading else set()
        return broken

    def setup_screen(self):
        """A setup opened again shows what it showed when it opened last, when
        no step changed the settings in between."""
        w = self.w
        front = [x for x in w.last_windows if x.foreground]
        if not front or front[0].title != "KVO_Setup" or front[0].pid == self.setup_pid:
            return []
        self.setup_pid = front[0].pid
        path = os.path.join(w.out_dir, "setup-%d.png" % w.step_no)
        if not w.unit.shot(path):
            return []
        digest = region_digest(path, 0, 440)
        broken = []
        if self.setup_base and not self.setup_dirty:
            self.tested["setup showed the same"] += 1
        if self.setup_base and not self.setup_dirty and digest != self.setup_base[0]:
            broken.append("setup opened again shows other values than at step %d (%s), and no step since "
                          "changed a setting (now %s)" % (self.setup_base[1], self.setup_base[2], path))
        self.setup_base, self.setup_dirty = (digest, w.step_no, path), False
        return broken

    # --- 6. no death -----------------------------------------------------------------

    def deaths(self):
        w = self.w
        if not w.world.unit_up:
            return []
        _, dead = w.last_processes
        return ["%s (pid %d) died: %s" % (name, pid, how) for pid, name, how in dead
                if pid not in w.world.killed_pids]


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
    try:
        with open(os.path.join(out_dir, "saved-%d" % step, rel), "rb") as f:
            return f.read()
    except OSError:
        return None


# What a power-on changes in the saved settings by design: the shell notes
# the window in front anew (offset 172 of MainSetting.cfg, the restore
# brings the source's screen), lowers a volume above the maximum start
# volume (MainSetting.cfg offset 52) to it and ends the user's mute
# (AvMan.cfg offsets 17 and 18, with the checksum at 72).
RESTORE_SECONDS = 10
MAIN_SETTING_FRONT = range(172, 176)
# The last audio source: with none to restore, the radio the shell starts
# comes up as the source in the first seconds.
MAIN_SETTING_AV_SOURCE = range(180, 184)
# The micom's and the deck's versions as they last reported them: an update
# changes them.
MAIN_SETTING_VERSIONS = range(4, 13)
MAIN_SETTING_START_VOLUME = 52
AVMAN_SOURCE, AVMAN_VOLUME, AVMAN_MUTE, AVMAN_CHECKSUM = 12, 17, 18, 72


def _file_change(out_dir, was_step, now_step, rel, updated=False, restoring=False, sound_restoring=False):
    """Why a file's new save differs from the last one, or None when it
    differs only as every power-on makes it differ."""
    a, b = _read_saved(out_dir, was_step, rel), _read_saved(out_dir, now_step, rel)
    if a is None or b is None:
        return "different"
    name = os.path.basename(rel).lower()
    if name == "pairinfolist.lst" and _names_learned(a, b):
        return None
    allowed = set()
    if name == "mainsetting.cfg":
        allowed |= set(MAIN_SETTING_FRONT)
        if restoring:
            allowed |= set(MAIN_SETTING_AV_SOURCE)
        if updated:
            allowed |= set(MAIN_SETTING_VERSIONS)
    elif name == "avman.cfg" and len(a) == len(b) > AVMAN_CHECKSUM:
        main = _read_saved(out_dir, now_step, os.path.join(os.path.dirname(rel), "MainSetting.cfg"))
        start = int.from_bytes(main[MAIN_SETTING_START_VOLUME:MAIN_SETTING_START_VOLUME + 4], "little") \
            if main and len(main) > 56 else None
        if a[AVMAN_VOLUME] == b[AVMAN_VOLUME] or (start is not None and a[AVMAN_VOLUME] > start == b[AVMAN_VOLUME]):
            allowed.add(AVMAN_VOLUME)
        if b[AVMAN_MUTE] == 0:
            allowed.add(AVMAN_MUTE)
        if sound_restoring:
            allowed.add(AVMAN_SOURCE)
        allowed.add(AVMAN_CHECKSUM)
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


MUTED = "soft mute on"


def without_volume(regs):
    """The chips' registers but for those of the volume and the mutes: the
    audio processors' mute and volume bytes (2 and 3) and soft mute, the
    rear one's sub-speaker channel (12 and 13), the volume chip, and the
    amplifier's mute byte."""
    out = []
    for line in regs.splitlines():
        head, _, rest = line.partition(":")
        words = rest.split()
        if head.startswith("TDA7419"):
            words = words[:2] + ["..", ".."] + words[4:18]
            if head.startswith("TDA7419 rear") and len(words) > 13:
                # The sub-speaker channel: muted with the others, and
                # faded in from 7F to 00 when the mute ends.
                words[12:14] = ["..", ".."]
        elif head.startswith("NJW1109"):
            words = []
        elif head.startswith("TDA8595") and len(words) > 1:
            words[1] = ".."
        out.append(head + ": " + " ".join(words))
    return "\n".join(out)


# The front processor's volume byte at the volume's lowest step: -79 dB and
# the 3 dB every source is given.
BOTTOM_STEP_VOLUME = "5C"


def _same_silence(a, b):
    """The lowest volume step mutes the processors; a start leaves the step
    the unit was stopped with at its level, unmuted, until the shell sets the
    volume again (a call's end does, by design): at that step, muted and
    unmuted are the same silence."""
    if without_volume(a) != without_volume(b) or (MUTED in a) == (MUTED in b):
        return False
    playing = b if MUTED in a else a
    for line in playing.splitlines():
        head, _, rest = line.partition(":")
        if head == "TDA7419 front":
            words = rest.split()
            return len(words) > 3 and words[3] == BOTTOM_STEP_VOLUME
    return False


def _sources(w):
    """The names of the source programs that run."""
    running, _ = w.last_processes
    return frozenset(n for n in running.values() if plays_a_source(n))


def _diff(a, b):
    out = []
    for x, y in zip(a.splitlines(), b.splitlines()):
        if x != y:
            out.append("    was: " + x + "\n    now: " + y)
    return "\n".join(out)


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
