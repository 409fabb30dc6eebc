#!/usr/bin/env python3
"""A walk through a whole unit: random steps of a car and its user, with the
unit's promises checked after each step once the unit has settled.

    walk.py [--edition NAME] [--seed N] [--steps N] [--build DIR] [--out DIR]
            [--shrink] [--replay FILE] [--keep-going] [--ignore REGEX] [-v]

It starts a unit of the edition in a folder of its own, takes the steps the
seed draws from the table in steps.py and checks promises.py after each. On
a broken promise it prints the seed, the step and the steps since the last
look that found everything whole, keeps the unit's folder, its log, a
screenshot and the audio chips' accesses, and exits 1; the same seed takes
the same steps again.
--shrink then looks for a shorter list of those steps that still breaks the
same promise (each try in a new unit) and writes it where --replay takes it;
--keep-going tells each broken promise and goes on.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import steps as steptable  # noqa: E402
from edition import SOURCE_NAMES, read_editions  # noqa: E402
from model import Model  # noqa: E402
from promises import CAMERA_END_SECONDS, GRACE_SECONDS, MODULE_LOST_SECONDS, OWN_START_SECONDS, Promises  # noqa: E402
from screens import read_tables  # noqa: E402
import setup_pages  # noqa: E402
from setup_pages import SetupTracker  # noqa: E402
from unit import Unit  # noqa: E402
from world import PROGRAMS, World, name_navigation  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
# A look at the unit's promises after about this many steps on average; the
# others run on without waiting for the unit, as a hurried user does.
HURRY = 0.2
SPIN_EVERY = 40
POLLS_EVERY = 8
# The promises whose counts a walk prints: each is put to the test at
# least this often per 2,000 steps.
PROMISES = ["sound", "volume", "key", "comes back", "saves", "setup screen", "HOME", "camera", "phone", "alive"]


def front_title_of(windows):
    front = [x for x in windows if x.foreground]
    return front[0].title or front[0].cls if front else None


class Broken(Exception):
    def __init__(self, what):
        super().__init__("\n".join(what))
        self.what = what


class Walk:
    def __init__(self, args, edition, folder, out_dir):
        self.args = args
        self.edition = edition
        self.out_dir = out_dir
        self.source_dir = SOURCE_DIR
        self.trace = open(os.path.join(out_dir, "trace.txt"), "w")
        self.unit = Unit(args.build, folder, self.trace)
        self.world = World(edition)
        self.model = Model(edition)
        self.promises = Promises(self)
        self.last_launch = float("-inf")   # when a step last may have started a program
        self.last_home_source = None
        self._setup = SetupTracker(self.edition)
        self.rng = None
        self.step_no = 0
        self.history = []          # (number, step name, its seed, hurried, what it did)
        self.last_windows = []
        self.after_next = []
        # A hurried step may have left another screen coming forward.
        self.front_moving = False
        self.background = []
        self.found = []
        self.told = set()
        self.pending = []
        self.navigation_titles = {"Lumo"}
        self.navigation_program = None
        self.map_card = os.path.join(out_dir, "map-card")
        self.screens = read_tables(SOURCE_DIR)
        self.last_processes = ({}, [])
        self.known_daemons = {}

    # --- the unit as a whole ---------------------------------------------------

    def start_unit(self, edition=None):
        rc, out = self.unit.start(edition)
        if rc != 0:
            raise Broken(["hu start failed (exit %d): %s" % (rc, out.strip())])
        self.world.unit_up = True
        self.world.powered_on()
        # A unit just started is on, whatever the key did before: an
        # ignition-on still owed from before the stop would only repeat the
        # state the shell already has, which it answers and does nothing
        # more for (no restore, so a window the user opened since stays).
        self.world.ignition = True
        self.world.releases.pop("ignition", None)
        self.model.power_on()
        self.forget_setup()
        self.restart_mark = self.unit.restart_mark()
        self.known_daemons.update(self.unit.daemon_pids())
        self.car_again()

    def after_own_restart(self):
        """The unit restarted itself (the micom resets the board at an
        update's end): the car is as the walk left it, the ignition too."""
        mark = self.unit.restart_mark()
        if mark is None or mark == self.restart_mark:
            return
        self.restart_mark = mark
        self.note("the unit restarted itself: the car is told again")
        self.world.unit_up = True
        self.car_again()
        self.forget_setup()
        self.model.unsure_source()
        self.model.volume_sure = False
        if self.world.ignition:
            self.world.powered_on()
            self.model.power_on()
        else:
            self.unit.sim("micom", "power", "off")

    def car_again(self):
        """A new start clears the simulators' knobs and the phone system's
        reports: the car is told again as the walk left it."""
        # The user who drives with a camera has it set on; a unit just
        # started is on, and setup within reach.
        steptable.camera_on(self)
        if self.world.phone_mute or self.world.illumination:
            self.unit.sim("micom", "avport", "0x%02X" % self.world.avport())
        if self.world.reverse:
            self.reverse_again()
        if self.edition.voxa:
            # The phone system tells reverse gear, not line 49: the camera
            # gives its picture whatever the line says.
            self.unit.sim("video", "camera", "free")
            self.unit.hu("video", 2, "lock", "ntsc")
            # The phone system tells its phone's icon again to a new start.
            if self.world.voxa_phone:
                self.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 4, self.world.voxa_phone)
        else:
            self.unit.sim("bt", "load", os.path.join(SOURCE_DIR, "sim", "bt", "data", "phones.txt"))
        if self.edition.dmb:
            self.unit.sim("dmb", "load", os.path.join(HERE, "dmb_air.txt"))
        self.world.dmb_video_lost = False
        self.world.kill_tried, self.world.killed = [], {}

    def reverse_again(self):
        if self.edition.voxa:
            self.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 1, 1)
        else:
            self.unit.hu("line", 49, 1)

    def stop_unit(self):
        # An update's screen runs without the shell: nothing saves at the stop.
        if self.world.lost_background() or self.world.updating(self.last_windows):
            return self.stop_unit_after_kill()
        # The stop turns the key off through the micom, as the ignition does.
        steptable.clear_micom_badsum(self)
        if self.world.ignition:
            steptable.record_power_off(self)
        self.world.off_since = time.monotonic()
        rc, out = self.unit.stop()
        self.world.unit_up = False
        if rc != 0:
            raise Broken(["hu stop failed (exit %d): %s" % (rc, out.strip())])
        # Told at the step's look, with the rest.
        self.pending += self.promises.saved_files()

    # --- what steps ask of the walk --------------------------------------------------

    def front_title(self):
        return front_title_of(self.unit.windows())

    def front_and_setup(self):
        """The title of the window in front and, with setup there, what the
        walk knows of the setup program, read from one listing before a
        touch: taps whose HOME closes setup leave no program to read its
        tab and page from after them, and a control touched before the
        close changed its setting all the same."""
        windows = self.unit.windows()
        title = front_title_of(windows)
        if title != "KVO_Setup":
            return title, None
        return title, self._setup.current([x.pid for x in windows if x.title == "KVO_Setup"])

    def front_program(self):
        """The file name of the program whose window is in front."""
        front = [x for x in self.unit.windows() if x.foreground]
        if not front:
            return None
        running, _ = self.unit.processes()
        name = running.get(front[0].pid)
        return name if name in PROGRAMS else None

    def kill_program(self, name):
        running, _ = self.unit.processes()
        pids = [pid for pid, n in running.items() if n == name]
        self.world.kill_tried.append(name)
        if not pids:
            return None
        pid = pids[0]
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            return None
        self.world.killed[name] = pid
        self.world.killed_pids.add(pid)
        return pid

    def way_back(self):
        """Brings back what steps killed: a source's program by its button
        from the home screen, the rest by a new start of the unit. A
        program its button did not bring back (a disc player without a
        disc) stays killed for the promises, until a later way back."""
        done = []
        names = list(dict.fromkeys(self.world.kill_tried))
        need_restart = any(PROGRAMS.get(n) is None and n in self.world.killed for n in names)
        if need_restart:
            self.stop_unit_after_kill()
            self.start_unit()
            done.append("hu stop; hu start")
        else:
            buttons = self.edition.home_buttons()
            for n in names:
                source = PROGRAMS.get(n)
                if n not in self.world.killed or source not in buttons:
                    continue
                self.unit.sim("micom", "press", "home")
                self.unit.idle(5000)
                self.unit.hu("tap", *buttons[source])
                # The start holds NEXT and the source buttons for the shell's
                # launch guard: `hu idle` comes back well within it.
                self.last_launch = time.monotonic()
                self.unit.idle(8000)
                done.append("%s by %s" % (n, SOURCE_NAMES[source]))
            running, _ = self.unit.processes()
            self.world.killed = {n: pid for n, pid in self.world.killed.items() if n not in running.values()}
        self.world.kill_tried = []
        return done

    def stop_unit_after_kill(self):
        # A unit whose shell or a background program was killed stops as well
        # as it can; what it did not save is the kill's, not a broken promise.
        self.unit.stop()
        self.world.unit_up = False
        self.promises.data_dirty |= {"settings", "phone", "dmb", "disc"}
        self.promises.saved = None
        self.model.unsure_settings()
        self.model.unsure_source()
        self.model.volume_sure = False
        self.model.restore_sure = False

    def update_card(self):
        """An update card of the unit's edition, made once for the walk."""
        card = os.path.join(self.out_dir, "update-card")
        if not os.path.isdir(card):
            rc, out = self.unit.hu("card", "make", card, "--label", 3, timeout=300)
            if rc != 0:
                raise Broken(["hu card make failed (exit %d): %s" % (rc, out.strip())])
        return card

    def start_background(self, argv):
        tool = os.path.join(self.args.build, "tools", "hu", argv[0])
        log = open(os.path.join(self.out_dir, "%s-%d.txt" % (argv[0], self.step_no)), "w")
        self.background.append(subprocess.Popen([tool, "--unit", self.unit.folder] + argv[1:], stdout=log,
                                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))

    def run_tool(self, argv):
        tool = os.path.join(self.args.build, "tools", "hu", argv[0])
        try:
            p = subprocess.run([tool, "--unit", self.unit.folder] + argv[1:], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=60)
            out = p.stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            out = "(killed after 60 s)"
        self.trace.write("$ %s\n%s\n" % (" ".join(argv), out))
        return out

    # --- looks -----------------------------------------------------------------------

    def read_phone(self):
        if self.edition.voxa or not self.world.unit_up:
            self.world.call = 0
            return
        text = self.unit.sim_text("bt", "state")
        m = re.search(r"^call (\d+)", text, re.M)
        self.world.call = int(m.group(1)) if m else 0

    def setup_state(self):
        """What the walk knows of the setup program that runs: its tab and
        pages, from its start on."""
        return self._setup.current([x.pid for x in self.unit.windows() if x.title == "KVO_Setup"])

    def forget_setup(self):
        self._setup.forget()

    def look(self, effect):
        """Every promise, once the unit has settled after `effect`."""
        p, broken = self.promises, self.pending
        self.pending = []
        updating = False
        if self.world.unit_up:
            # A step may have restarted the unit (Restart System on the
            # update's screen): the look waits for the new unit.
            deadline = time.monotonic() + OWN_START_SECONDS
            while self.unit.restarting(OWN_START_SECONDS) and time.monotonic() < deadline:
                time.sleep(1)
            # Without its shell or a background program the unit never
            # settles, nor while an update's screen is up: the look goes on
            # after a moment.
            updating = self.world.updating(self.last_windows)
            short = self.world.lost_background() or updating
            if not self.unit.idle(1000 if short else 8000) and not short:
                self.note("the unit did not become idle within 8 s")
            self.after_own_restart()
            self.last_windows = self.unit.windows()
            if not any(x.title == "KVO_Setup" for x in self.last_windows):
                self._setup.none_running()
            self.last_processes = self.unit.processes()
            if "DMB.exe" in self.last_processes[0].values():
                self.model.dmb_screen_ran()
            updating = self.world.updating(self.last_windows)
            self.read_phone()
            self.learn_navigation()
        self.note("the model: " + self.model.words())
        broken += p.deaths()
        broken += p.alive()
        if self.world.unit_up and not self.world.lost_background() and not updating:
            broken += p.background()
            if effect.home_from:
                broken += p.way_out(effect)
            broken += p.loading_ends()
            if effect.key_check:
                broken += p.key_effect(effect)
            broken += p.camera()
            if self.world.ignition:
                broken += p.sound(effect)
                broken += p.phone()
                if effect.setup_page is not None:
                    broken += self.look_at_setup(effect.setup_page)
                if effect.setup_phone:
                    broken += self.look_at_phone_page()
            if effect.save:
                broken += p.saved_files()
            p.looks += 1
            if p.looks % POLLS_EVERY == 0:
                broken += p.polls()
            if p.looks % SPIN_EVERY == 0:
                broken += p.spinning()
        return broken

    def look_at_phone_page(self):
        """Setup's Bluetooth page says connected exactly when the module has
        the phone connected: the same picture of its state for the same
        state, another for the other."""
        front = [x for x in self.last_windows if x.foreground]
        if not front or front[0].title != "KVO_Setup":
            return []
        p = self.promises
        if self.world.module_away:
            # A module the unit's keep-alive has let go has no phone for the
            # user, whatever it said last.
            if time.monotonic() < self.world.module_away_since + MODULE_LOST_SECONDS:
                return []
            truth = False
        else:
            truth = None
        settled = time.monotonic() - p.phone_since
        if settled < 6:
            time.sleep(6 - settled)
        if truth is None:
            truth = self.unit.module_connected()
        if truth != p.phone_truth:
            return []
        path = os.path.join(self.out_dir, "setup-%d.png" % self.step_no)
        self.unit.idle(3000, 500)
        if not self.unit.shot(path):
            return []
        left, top, right, bottom = setup_pages.PHONE_STATE_RECT
        # Without its module the page has no READY to show: its own picture,
        # never the connected one.
        said = "connected" if truth else "no module" if self.world.module_away else "not connected"
        broken = p.picture_says(path, "Bluetooth page's state", said,
                                (left + 135, top + 120, right + 135, bottom + 120))
        if not broken:
            os.remove(path)
        return broken

    def look_at_setup(self, page, fresh=False):
        """Setup's sound page in front shows the user's values."""
        if fresh:
            self.last_windows = self.unit.windows()
        front = [x for x in self.last_windows if x.foreground]
        if not front or front[0].title != "KVO_Setup" or not self.model.page_sure(page):
            return []
        state = self._setup.state
        if state is None or state.lost or state.tab != 1 or state.pages[1] != page:
            return []
        path = os.path.join(self.out_dir, "setup-%d.png" % self.step_no)
        self.unit.idle(3000, 500)
        if not self.unit.shot(path):
            return []
        broken = self.promises.setup_screen(setup_pages.PAGE_NAMES[page] + " page", self.model.page_values(page), path)
        if not broken:
            try:
                os.remove(path)
            except OSError:
                pass
        return broken

    def learn_navigation(self):
        running, _ = self.last_processes
        navi = {pid for pid, n in running.items() if n == self.navigation_program}
        for x in self.last_windows:
            if x.pid in navi and x.depth == 0 and x.width == 800:
                self.navigation_titles.add(x.title)

    def note(self, text):
        self.trace.write("# %s\n" % text)

    # --- the walk ----------------------------------------------------------------------

    def run(self, planned=None):
        """Takes the steps (drawn from the seed, or `planned`: a list of
        (step name, step seed, hurried)); raises Broken at the first broken
        promise."""
        table = steptable.table(self.edition)
        by_name = {s.name: s for s in table}
        chooser = random.Random(self.args.seed)
        shutil.copytree(self.unit.nand("..", "SDMMC Card"), self.map_card, dirs_exist_ok=True)
        programs = sorted(f for _, _, files in os.walk(self.map_card) for f in files if f.lower().endswith(".exe"))
        if programs:
            self.navigation_program = programs[0]
            name_navigation(self.navigation_program)
        count = len(planned) if planned is not None else self.args.steps
        for i in range(count):
            self.step_no = i + 1
            if planned is not None:
                name, seed, hurried = planned[i]
                step = by_name[name]
            else:
                step = steptable.choose(chooser, table, self)
                seed = chooser.getrandbits(32)
                hurried = chooser.random() < HURRY
            self.rng = random.Random(seed)
            if self.world.unit_up:
                self.after_own_restart()
            for f in self.after_next:
                f()
            self.after_next = []
            self.camera_gone()
            started = time.monotonic()
            effect = step.run(self)
            # A step that may bring another screen forward closes the camera
            # by design, whichever keys and touches it took to do it.
            if effect.front and self.world.reverse:
                self.world.camera_dismissed = True
            steptable.held_disc_freed(self)
            self.promises.took(effect)
            self.history.append((self.step_no, step.name, seed, hurried, effect.text))
            self.trace.write("## step %d: %s (%.1f s)%s\n" % (self.step_no, effect.text, time.monotonic() - started,
                                                                " hurried" if hurried else ""))
            self.trace.flush()
            if self.args.verbose:
                print("%4d %-14s %s%s" % (self.step_no, step.name, effect.text, " (hurried)" if hurried else ""),
                      flush=True)
            # A power-on is always looked at: what comes back is judged then.
            if hurried and not effect.save and not effect.home and not effect.power_on:
                # What the next touch lands on is not settled while another
                # screen may be coming forward.
                self.front_moving = effect.front
                continue
            self.front_moving = False
            broken = self.look(effect)
            if self.args.ignore:
                for b in [b for b in broken if re.search(self.args.ignore, b)]:
                    self.note("ignored: " + b)
                    broken.remove(b)
                    self.promises.start_over()
            if broken and self.args.keep_going:
                self.found.append((self.step_no, broken))
                # The same promise broken again (but for its figures) is told
                # once.
                fresh = [b for b in broken if _shape(b) not in self.told]
                self.told.update(_shape(b) for b in broken)
                if fresh:
                    self.tell_found(fresh)
                self.promises.start_over()
                self.start_again_if_dead()
                continue
            if broken:
                raise Broken(broken)
            self.quiet_at = self.step_no
        self.end_background()

    def camera_gone(self):
        """Reverse out, the camera ends within its bound, over whatever
        comes next: a touch meanwhile lands on the camera, not on the
        screen the user aims at. The user waits for it to go."""
        w = self.world
        if not w.unit_up or w.reverse or time.monotonic() - w.reverse_since > CAMERA_END_SECONDS + GRACE_SECONDS:
            return
        left = CAMERA_END_SECONDS + GRACE_SECONDS - (time.monotonic() - w.reverse_since)
        self.unit.wait_for(lambda: not any(x.title == "KVO_Backview" for x in self.unit.windows()), left, 0.2)

    def start_again_if_dead(self):
        """A unit that no longer runs (its shell cannot start) is started
        again, installed anew, so that the walk goes on."""
        if not self.world.unit_up:
            return
        state, _ = self.unit.status()
        if state in ("running", "degraded"):
            return
        self.note("the unit does not run (%s): the walk starts it again" % state)
        self.stop_unit_after_kill()
        self.start_unit()

    def tell_found(self, broken):
        shot = os.path.join(self.out_dir, "broken-%d.png" % self.step_no)
        if self.world.unit_up:
            self.unit.shot(shot)
            self.keep_chip_accesses("broken-%d.chips.txt" % self.step_no)
        # The unit's log turns over as the walk goes on: what led here is kept.
        log = os.path.join(self.out_dir, "broken-%d.log" % self.step_no)
        with open(log, "wb") as out:
            for name in ("unit.log.1", "unit.log"):
                try:
                    with open(os.path.join(self.unit.folder, name), "rb") as f:
                        shutil.copyfileobj(f, out)
                except OSError:
                    pass
        since = getattr(self, "quiet_at", 0)
        print("walk: step %d broke a promise (going on; screen %s, log %s):" % (self.step_no, shot, log))
        for b in broken:
            print("  - " + b.replace("\n", "\n    "))
        print("  steps since step %d:" % since)
        for n, name, seed, hurried, text in self.history:
            if n > since:
                print("    %4d %-14s %s%s" % (n, name, text, " (hurried)" if hurried else ""))
        sys.stdout.flush()
        self.quiet_at = self.step_no

    def keep_chip_accesses(self, name):
        # A sound left wrong by two threads' order shows only in the order
        # the chips were written: the record since the unit's start is kept.
        rc, out = self.unit.sim("audiochips", "accesses")
        if rc == 0:
            with open(os.path.join(self.out_dir, name), "w") as f:
                f.write(out)

    def busy_in_background(self):
        return any(p.poll() is None for p in self.background)

    def end_background(self):
        for p in self.background:
            try:
                p.wait(timeout=150)
            except subprocess.TimeoutExpired:
                p.kill()
        self.background = []


def _shape(text):
    return re.sub(r"\d+(\.\d+)?", "#", text.split("\n")[0])


def tested_line(walk):
    """How often each promise was put to the test, and per 2,000 steps."""
    t = walk.promises.tested
    per = 2000.0 / max(1, walk.step_no)
    return "  tested: " + ", ".join("%s %d (%.0f per 2,000 steps)" % (p, t.get(p, 0), t.get(p, 0) * per)
                                    for p in PROMISES)


def write_steps(walk, args, broken):
    path = os.path.join(walk.out_dir, "steps.json")
    with open(path, "w") as f:
        json.dump({"edition": walk.edition.name, "seed": args.seed, "steps": [
            [name, seed, hurried] for n, name, seed, hurried, text in walk.history], "broken": broken}, f,
            indent=1)
    return path


def again(walk, args, path):
    tool = os.path.relpath(__file__)
    if args.replay:
        return "again: %s --replay %s" % (tool, path)
    return "again: %s --edition %s --seed %d --steps %d   (or --replay %s)" % (tool, walk.edition.name, args.seed,
                                                                             walk.step_no, path)


def stop_walk_unit(walk, args):
    """A walk that ends stops its unit, unless asked to keep it: by `hu
    stop`, and when its folder is gone, by ending the processes the walk
    knows it started."""
    if args.keep_unit:
        return False
    pids = dict(walk.last_processes[0]) if walk.last_processes else {}
    pids.update(walk.known_daemons)
    rc, out = walk.unit.stop()
    # Only a process of this unit: it carries the unit's folder.
    still = [pid for pid in pids if _alive(pid) and _of_unit(pid, walk.unit.folder)]
    for pid in still:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    walk.world.unit_up = False
    return True


def _of_unit(pid, folder):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return ("HU_UNIT=" + os.path.abspath(folder)).encode() in f.read().split(b"\0")
    except OSError:
        return False


def _alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def report(walk, broken, args):
    since = getattr(walk, "quiet_at", 0)
    print("\nwalk: a promise broken at step %d (edition %s, seed %d):" % (walk.step_no, walk.edition.name, args.seed))
    for b in broken.what:
        print("  - " + b.replace("\n", "\n    "))
    print("steps since the last look that found the unit whole (step %d):" % since)
    for n, name, seed, hurried, text in walk.history:
        if n > since:
            print("  %4d %-14s %s%s" % (n, name, text, " (hurried)" if hurried else ""))
    shot = os.path.join(walk.out_dir, "broken.png")
    if walk.world.unit_up and walk.unit.shot(shot):
        print("screen: " + shot)
    if walk.world.unit_up:
        walk.keep_chip_accesses("broken.chips.txt")
    path = write_steps(walk, args, broken.what)
    print(tested_line(walk))
    stopped = stop_walk_unit(walk, args)
    print("unit %s in %s; its log %s; the steps in %s" % ("stopped" if stopped else "kept running",
                                                          walk.unit.folder,
                                                          os.path.join(walk.unit.folder, "unit.log"), path))
    print(again(walk, args, path))


def one_walk(args, edition, planned=None, quiet=False):
    out_dir = tempfile.mkdtemp(prefix="hu-walk-%s-%d-" % (edition.name.split("_")[2].lower(), args.seed),
                               dir=args.out)
    folder = os.path.join(out_dir, "unit")
    walk = Walk(args, edition, folder, out_dir)
    started = time.monotonic()
    try:
        walk.start_unit(edition.name)
        walk.run(planned)
    except Broken as b:
        walk.end_background()
        if not quiet:
            report(walk, b, args)
        else:
            stop_walk_unit(walk, args)
        return walk, b
    except BaseException:
        walk.unit.stop(cut=True)
        raise
    walk.unit.stop()
    if walk.found:
        path = write_steps(walk, args, [b for n, bs in walk.found for b in bs])
        print("walk: %d steps in edition %s, seed %d: %d looks found a broken promise; kept in %s (%.0f s)" %
              (walk.step_no, edition.name, args.seed, len(walk.found), out_dir, time.monotonic() - started))
        print(tested_line(walk))
        print(again(walk, args, path))
        return walk, Broken([b for n, bs in walk.found for b in bs])
    shutil.rmtree(out_dir, ignore_errors=True)
    if not quiet:
        print("walk: %d steps in edition %s, seed %d: every promise held (%.0f s)" %
              (walk.step_no, edition.name, args.seed, time.monotonic() - started))
        print(tested_line(walk))
    return walk, None


def first_words(broken):
    return broken.what[0].split(":")[0][:60] if broken.what else ""


def shrink(args, edition, walk, broken):
    """Drops steps while the same promise still breaks (ddmin over the steps,
    each try a new unit, stopped at its end), and writes what remains beside
    the first walk."""
    steps = [[name, seed, hurried] for n, name, seed, hurried, text in walk.history]
    want, n, tries = first_words(broken), 2, 0
    while len(steps) >= 2 and tries < args.shrink_tries:
        chunk = max(1, len(steps) // n)
        reduced = False
        for start in range(0, len(steps), chunk):
            candidate = steps[:start] + steps[start + chunk:]
            if not candidate:
                continue
            tries += 1
            w, b = one_walk(args, edition, candidate, quiet=True)
            if b and first_words(b) == want:
                print("shrink: %d steps still break it" % len(candidate), flush=True)
                steps, n, reduced = candidate, max(n - 1, 2), True
                break
            # A try's folder goes only with its unit: one kept running
            # keeps its folder.
            if b and w.world.unit_up is False:
                shutil.rmtree(w.out_dir, ignore_errors=True)
        if not reduced:
            if chunk == 1:
                break
            n = min(len(steps), n * 2)
    path = os.path.join(walk.out_dir, "shrunk.json")
    with open(path, "w") as f:
        json.dump({"edition": edition.name, "seed": args.seed, "steps": steps}, f, indent=1)
    print("shrink: %d steps (of %d) after %d tries, in %s (--replay takes it)" % (len(steps), len(walk.history),
                                                                                 tries, path))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--edition", default="BUYERCODE_04_EUROPE_KVO_TV")
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--steps", type=int, default=200)
    ap.add_argument("--build", default=os.environ.get("HU_BUILD_DIR", os.path.join(SOURCE_DIR, "build")))
    ap.add_argument("--out", default=None, help="where the walk's folders go (made if missing; a new folder each)")
    ap.add_argument("--shrink", action="store_true")
    ap.add_argument("--shrink-tries", type=int, default=40)
    ap.add_argument("--replay", default=None, help="a steps.json or shrunk.json to take again")
    ap.add_argument("-v", "--verbose", action="store_true")
    ap.add_argument("--ignore", default=None, metavar="REGEX",
                    help="broken promises whose text matches are only noted in the trace (a fault known already)")
    ap.add_argument("--keep-going", action="store_true",
                    help="tell each broken promise and go on (exit 1 at the end): to find many in one walk")
    ap.add_argument("--keep-unit", action="store_true",
                    help="leave the unit of a walk that stopped at a broken promise running")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    if args.out:
        os.makedirs(args.out, exist_ok=True)
    planned = None
    if args.replay:
        with open(args.replay) as f:
            saved = json.load(f)
        args.edition, args.seed, planned = saved["edition"], saved["seed"], saved["steps"]
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 1 << 31)
    editions = read_editions(Unit(args.build, "/nonexistent"))
    if args.edition not in editions:
        print("walk: unknown edition %s" % args.edition, file=sys.stderr)
        return 2
    print("walk: edition %s, seed %d, %d steps" % (args.edition, args.seed,
                                                   len(planned) if planned else args.steps), flush=True)
    walk, broken = one_walk(args, editions[args.edition], planned)
    if broken and args.shrink:
        shrink(args, editions[args.edition], walk, broken)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
