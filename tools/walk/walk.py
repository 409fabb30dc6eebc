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
from promises import OWN_START_SECONDS, Promises  # noqa: E402
from screens import read_tables  # noqa: E402
from unit import Unit  # noqa: E402
from world import PROGRAMS, World, name_navigation  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
# A look at the unit's promises after about this many steps on average; the
# others run on without waiting for the unit, as a hurried user does.
HURRY = 0.2
SPIN_EVERY = 40
SOUND_SETTLE_SECONDS = 12
# A fade-in steps every 100 ms, but a loaded machine may hold its thread
# for a second between two steps.
STABLE_SECONDS = 2.0
MUTED_STABLE_SECONDS = 4.0
POWER_ON_SOUND_SECONDS = 6.0
IPOD_PLAY_STATE_SECONDS = 12.0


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
        self.promises = Promises(self)
        self.rng = None
        self.step_no = 0
        self.history = []          # (number, step name, its seed, hurried, what it did)
        self.last_windows = []
        self.after_next = []
        self.background = []
        self.found = []
        self.told = set()
        self.pending = []
        self.navigation_titles = {"Lumo"}
        self.navigation_program = None
        self.map_card = os.path.join(out_dir, "map-card")
        self.screens = read_tables(SOURCE_DIR)
        self.last_processes = ({}, [])

    # --- the unit as a whole ---------------------------------------------------

    def start_unit(self, edition=None):
        rc, out = self.unit.start(edition)
        if rc != 0:
            raise Broken(["hu start failed (exit %d): %s" % (rc, out.strip())])
        self.world.unit_up = True
        self.world.powered_on()
        self.restart_mark = self.unit.restart_mark()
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
        if self.world.ignition:
            self.world.powered_on()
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
        else:
            self.unit.sim("bt", "load", os.path.join(SOURCE_DIR, "sim", "bt", "data", "phones.txt"))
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
        self.world.off_since = time.monotonic()
        rc, out = self.unit.stop()
        self.world.unit_up = False
        if rc != 0:
            raise Broken(["hu stop failed (exit %d): %s" % (rc, out.strip())])
        # Told at the step's look, with the rest.
        self.pending += self.promises.saved_files()

    # --- what steps ask of the walk --------------------------------------------------

    def front_title(self):
        front = [x for x in self.unit.windows() if x.foreground]
        return front[0].title or front[0].cls if front else None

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

    def settled_sound(self):
        """The audio chips' registers once they stopped changing, or None if
        they never did: a fade-in runs on after the unit is idle, and a
        power-on or a new source keeps the sound muted for a few seconds
        before it fades in, so a muted reading must last longer."""
        start = time.monotonic()
        wait = POWER_ON_SOUND_SECONDS - (start - self.world.power_since)
        # The iPod's link mutes its input while the iPod does not play, once
        # it has read the play state again, some seconds after a power-on.
        if self.world.ipod and "Ipod.exe" in self.last_processes[0].values():
            since = max(self.world.power_since, self.world.ipod_since)
            wait = max(wait, IPOD_PLAY_STATE_SECONDS - (start - since))
        if wait > 0:
            time.sleep(wait)
        last, since = None, time.monotonic()
        while time.monotonic() - start < SOUND_SETTLE_SECONDS + max(wait, 0):
            text = self.unit.sim_text("audiochips", "state")
            regs = "\n".join(l for l in text.splitlines() if not l.startswith("faults"))
            now = time.monotonic()
            if regs != last:
                last, since = regs, now
            elif now - since >= (MUTED_STABLE_SECONDS if "mute on" in regs else STABLE_SECONDS):
                return regs
            time.sleep(0.25)
        return None

    def look(self, effect):
        """Every promise, once the unit has settled after `effect`."""
        p, broken = self.promises, self.pending
        self.pending = []
        if self.world.unit_up:
            # A step may have restarted the unit (Restart System on the
            # update's screen): the look waits for the new unit.
            deadline = time.monotonic() + OWN_START_SECONDS
            while self.unit.restarting(OWN_START_SECONDS) and time.monotonic() < deadline:
                time.sleep(1)
            # Without its shell or a background program the unit never
            # settles: the look goes on after a moment.
            if not self.unit.idle(1000 if self.world.lost_background() else 8000) and \
                    not self.world.lost_background():
                self.note("the unit did not become idle within 8 s")
            self.after_own_restart()
            self.last_windows = self.unit.windows()
            self.last_processes = self.unit.processes()
            self.read_phone()
            self.learn_navigation()
        broken += p.deaths()
        broken += p.alive()
        if self.world.unit_up and not self.world.lost_background() and not self.world.updating(self.last_windows):
            if effect.home:
                broken += p.way_out()
            broken += p.camera()
            if self.world.ignition:
                broken += p.sound()
                broken += p.setup_screen()
            if effect.save and not self.world.ignition:
                broken += p.saved_files()
            p.looks += 1
            if p.looks % SPIN_EVERY == 0:
                broken += p.spinning()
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
            started = time.monotonic()
            effect = step.run(self)
            self.promises.took(effect)
            if effect.front and self.world.reverse and self.world.ignition and self.world.unit_up:
                self.world.camera_dismissed = True
            self.history.append((self.step_no, step.name, seed, hurried, effect.text))
            self.trace.write("## step %d: %s (%.1f s)%s\n" % (self.step_no, effect.text, time.monotonic() - started,
                                                                " hurried" if hurried else ""))
            self.trace.flush()
            if self.args.verbose:
                print("%4d %-14s %s%s" % (self.step_no, step.name, effect.text, " (hurried)" if hurried else ""),
                      flush=True)
            if hurried and not effect.save and not effect.home:
                continue
            broken = self.look(effect)
            if self.args.ignore:
                for b in [b for b in broken if re.search(self.args.ignore, b)]:
                    self.note("ignored: " + b)
                    broken.remove(b)
                    self.promises.start_over()
            if broken and self.args.keep_going:
                self.found.append((self.step_no, broken))
                fresh = [b for b in broken if b not in self.told]
                self.told.update(broken)
                if fresh:
                    self.tell_found(fresh)
                self.promises.start_over()
                continue
            if broken:
                raise Broken(broken)
            self.quiet_at = self.step_no
        self.end_background()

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
    with open(os.path.join(walk.out_dir, "steps.json"), "w") as f:
        json.dump({"edition": walk.edition.name, "seed": args.seed, "steps": [
            [name, seed, hurried] for n, name, seed, hurried, text in walk.history], "broken": broken.what}, f,
            indent=1)
    print("unit kept in %s; its log %s; the steps in %s" % (walk.unit.folder, os.path.join(walk.unit.folder,
                                                                                            "unit.log"),
                                                            os.path.join(walk.out_dir, "steps.json")))
    if args.replay:
        print("again: %s --replay %s" % (os.path.relpath(__file__), os.path.join(walk.out_dir, "steps.json")))
    else:
        print("again: %s --edition %s --seed %d --steps %d" % (os.path.relpath(__file__), walk.edition.name,
                                                               args.seed, walk.step_no))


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
        if not quiet:
            report(walk, b, args)
        walk.end_background()
        return walk, b
    except BaseException:
        walk.unit.stop(cut=True)
        raise
    walk.unit.stop()
    if walk.found:
        print("walk: %d steps in edition %s, seed %d: %d looks found a broken promise; kept in %s" %
              (walk.step_no, edition.name, args.seed, len(walk.found), out_dir))
        print("  tested: " + ", ".join("%s %d" % kv for kv in sorted(walk.promises.tested.items())))
        return walk, Broken([b for n, bs in walk.found for b in bs])
    shutil.rmtree(out_dir, ignore_errors=True)
    if not quiet:
        print("walk: %d steps in edition %s, seed %d: every promise held (%.0f s)" %
              (walk.step_no, edition.name, args.seed, time.monotonic() - started))
        print("  tested: " + ", ".join("%s %d" % kv for kv in sorted(walk.promises.tested.items())))
    return walk, None


def first_words(broken):
    return broken.what[0].split(":")[0][:60] if broken.what else ""


def shrink(args, edition, walk, broken):
    """Drops steps while the same promise still breaks (ddmin over the steps,
    each try a new unit), and writes what remains beside the first walk."""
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
            if not b:
                continue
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
    ap.add_argument("--out", default=None, help="where the walk's folders go (a new temporary folder each)")
    ap.add_argument("--shrink", action="store_true")
    ap.add_argument("--shrink-tries", type=int, default=40)
    ap.add_argument("--replay", default=None, help="a steps.json or shrunk.json to take again")
    ap.add_argument("-v", "--verbose", action="store_true")
    ap.add_argument("--ignore", default=None, metavar="REGEX",
                    help="broken promises whose text matches are only noted in the trace (a fault known already)")
    ap.add_argument("--keep-going", action="store_true",
                    help="tell each broken promise and go on (exit 1 at the end): to find many in one walk")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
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
