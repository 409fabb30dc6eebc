#!/usr/bin/env python3
"""The walk's own measure: faults of the unit put back one at a time, each
walked, to see whether the walk finds them.

    mutate.py [--steps N] [--seeds A,B] [--jobs N] [--walk-tree DIR | --walk FILE]
              [--tree DIR] [--work DIR] [--units DIR] [--walk-args "..."] [--keep] [--baseline]
              [--list] [PATCH ...]

Each patch (default: every tools/walk/mutants/*.patch; or the names given,
with or without the folder and the .patch) is applied to a copy of the tree
kept under --work, one copy and one build per slot (--jobs), reused from run
to run so that a patch rebuilds only what it changes; the copy is walked for
--steps steps on each seed in the edition the patch's header names, and the
patch is taken back out. One line per patch and seed tells whether the walk
found the fault, at which step, the promise it found broken and the walk's
minutes; the last line tells the share found. A patch that no longer applies
or does not build is told as such. Every unit the walks started is stopped,
Ctrl-C too; the tree itself is only read.

A patch's header, before its first "diff --git", names its edition:

    Edition: BUYERCODE_04_EUROPE_KVO_TV
    Undoes: 762e02c   (the mend it takes back, or "made up")
    Seen: what a user of the unit sees with the fault in
    Checked: how the fault was seen in a unit or a test
"""

import argparse
import collections
import datetime
import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
MUTANTS = os.path.join(HERE, "mutants")
DEFAULT_SEEDS = "101,202"
BASELINE = "baseline"
# A walk's steps take 2 s each in a quiet unit, 20 s and more where every
# look waits for a unit that does not settle; a walk past this many seconds
# a step is ended and told as such.
SECONDS_PER_STEP_LIMIT = 12
# A walk told to end (Ctrl-C, its time run out) cuts its unit first.
WALK_END_SECONDS = 90
# Runs the walk named by $HU_MUTATE_WALK with the options given.
WALK_RUNNER = ("import os, runpy, sys; walk = os.environ['HU_MUTATE_WALK']; sys.argv = [walk] + sys.argv[1:]; "
               "runpy.run_path(walk, run_name='__main__')")

Mutant = collections.namedtuple("Mutant", "name path edition header")
Result = collections.namedtuple("Result", "name edition seed outcome step promise minutes")


# --- patches ---------------------------------------------------------------------


def read_header(path):
    """The patch's header fields ({"edition": ..., "seen": ...}): the
    "Name: text" lines before its first diff, a field's text running on over
    the indented lines after it."""
    fields, last = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("diff --git") or line.startswith("--- "):
                break
            m = re.match(r"^([A-Za-z][A-Za-z -]*):\s*(.*)$", line)
            if m:
                last = m.group(1).strip().lower()
                fields[last] = m.group(2).strip()
            elif last and line[:1] in " \t" and line.strip():
                fields[last] += " " + line.strip()
            else:
                last = None
    return fields


def walk_version(walk):
    """The walk's commit, and whether its folder has changes not
    committed (a walk measured while it is being made)."""
    folder = os.path.dirname(walk)
    run = lambda *a: subprocess.run(["git", "-C", folder] + list(a), stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL).stdout.decode().strip()
    commit = run("log", "-1", "--format=%h")
    if not commit:
        return ""
    changed = [l for l in run("status", "--porcelain", "--", ".").splitlines()
               if "mutants/" not in l and "mutate" not in l]
    return commit + (" with changes not committed" if changed else "")


# What the walk reads from the tree it lies in, beside its own files: the
# screens' tables, and the phones it loads into the Bluetooth simulator.
WALK_READS = [os.path.join("system"), os.path.join("sim", "bt", "data", "phones.txt")]


def walk_tree_lacks(walk):
    """What the walk's tree lacks of what the walk reads from it: a walk
    taken out of its tree alone (tools/walk only) walks without the
    screens' tables and without a phone, and breaks promises the unit
    keeps."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(walk))))
    return [p for p in WALK_READS if not os.path.exists(os.path.join(root, p))]


def find_mutants(names, edition=None):
    """The patches named (a name, a file name or a path), else every patch
    of the list, in name order."""
    if not names:
        paths = sorted(glob.glob(os.path.join(MUTANTS, "*.patch")))
    else:
        paths = []
        for n in names:
            candidates = [n, os.path.join(MUTANTS, n), os.path.join(MUTANTS, n + ".patch")]
            found = [c for c in candidates if os.path.isfile(c)]
            if not found:
                raise SystemExit("mutate: no patch %s (in %s)" % (n, MUTANTS))
            paths.append(os.path.abspath(found[0]))
    mutants = []
    for p in paths:
        header = read_header(p)
        name = os.path.basename(p)[:-len(".patch")] if p.endswith(".patch") else os.path.basename(p)
        ed = edition or header.get("edition")
        if not ed:
            raise SystemExit("mutate: %s names no edition (an \"Edition:\" line before its diff)" % p)
        mutants.append(Mutant(name, p, ed.split()[0], header))
    return mutants


def short_edition(edition):
    m = re.match(r"^BUYERCODE_\d+_(.*)$", edition)
    return m.group(1) if m else edition


# --- a walk's output -----------------------------------------------------------------

_BROKEN_AT = re.compile(r"^walk: a promise broken at step (\d+)")
_HELD = re.compile(r"^walk: (\d+) steps in edition \S+, seed \d+: every promise held")
_KEPT = re.compile(r"^walk: step (\d+) broke a promise")


def read_walk(rc, text):
    """What a walk's output says: ("found", step, first broken promise),
    ("not found", steps, "") or ("walk failed", None, why)."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = _BROKEN_AT.match(line) or _KEPT.match(line)
        if m:
            promise = ""
            for after in lines[i + 1:]:
                if after.lstrip().startswith("- "):
                    promise = after.lstrip()[2:].strip()
                    break
            return "found", int(m.group(1)), promise
    for line in lines:
        m = _HELD.match(line)
        if m and rc == 0:
            return "not found", int(m.group(1)), ""
    last = [l for l in lines if l.strip()]
    why = last[-1].strip() if last else "no output"
    return "walk failed", None, "exit %s: %s" % (rc, why)


# --- a copy of the tree and its build -------------------------------------------------


def tree_files(tree):
    """The tree's files as they stand (tracked, and new ones git does not
    ignore), relative paths."""
    out = subprocess.run(["git", "-C", tree, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         stdout=subprocess.PIPE, check=True).stdout
    return sorted({p for p in out.decode("utf-8", "surrogateescape").split("\0")
                   if p and os.path.lexists(os.path.join(tree, p))})


def same_file(a, b):
    try:
        if os.path.getsize(a) != os.path.getsize(b):
            return False
        with open(a, "rb") as fa, open(b, "rb") as fb:
            return fa.read() == fb.read()
    except OSError:
        return False


def copy_fresh(src, dst):
    """Copies with a new time stamp: a file put back to older contents must
    still be newer than the objects built from the patched one, or ninja
    keeps those."""
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    if os.path.lexists(dst):
        os.unlink(dst)
    if os.path.islink(src):
        os.symlink(os.readlink(src), dst)
    else:
        shutil.copyfile(src, dst)
        shutil.copymode(src, dst)


def sync_tree(tree, copy):
    """Makes `copy` hold the tree's files, touching only those that differ,
    so that its build rebuilds only what changed. Returns how many changed."""
    files = tree_files(tree)
    listed = os.path.join(copy, ".mutate-files")
    old = set()
    if os.path.exists(listed):
        with open(listed, encoding="utf-8", errors="surrogateescape") as f:
            old = set(f.read().splitlines())
    changed = 0
    for p in files:
        src, dst = os.path.join(tree, p), os.path.join(copy, p)
        if os.path.isdir(src) and not os.path.islink(src):
            continue  # a submodule's folder
        if os.path.islink(src) or not same_file(src, dst):
            if os.path.islink(src) and os.path.islink(dst) and os.readlink(src) == os.readlink(dst):
                continue
            copy_fresh(src, dst)
            changed += 1
    for p in old - set(files):
        try:
            os.unlink(os.path.join(copy, p))
            changed += 1
        except OSError:
            pass
    with open(listed, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(files) + "\n")
    return changed


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def git_apply(copy, args):
    # The copy may lie inside the tree's own repository (build-mutants/):
    # git must not find it, or it would apply the patch to the tree.
    env = dict(os.environ, GIT_CEILING_DIRECTORIES=os.path.dirname(copy))
    env.pop("GIT_DIR", None)
    env.pop("GIT_WORK_TREE", None)
    return subprocess.run(["git", "apply"] + args, cwd=copy, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT).stdout.decode("utf-8", "replace")


def patched_paths(copy, patch):
    out = git_apply(copy, ["--numstat", patch])
    return [line.split("\t", 2)[2] for line in out.splitlines() if line.count("\t") >= 2]


class Slot:
    """One copy of the tree, its build and its units' folder: one patch at
    a time."""

    def __init__(self, index, args):
        self.index = index
        self.args = args
        self.root = os.path.join(args.work, "slot%d" % index)
        self.copy = os.path.join(self.root, "src")
        self.build = os.path.join(self.root, "build")
        self.units = os.path.join(args.units, "s%d" % index)
        self.proc = None           # the walk or build running now
        self.lock = threading.Lock()
        self.stopping = False
        self.done = threading.Event()

    def log(self, name):
        d = os.path.join(self.args.work, "logs")
        os.makedirs(d, exist_ok=True)
        return os.path.join(d, name)

    def prepare(self):
        os.makedirs(self.copy, exist_ok=True)
        os.makedirs(self.units, exist_ok=True)
        self.stop_units()
        changed = sync_tree(self.args.tree, self.copy)
        if changed:
            say("slot %d: %d files of %s taken into %s" % (self.index, changed, self.args.tree, self.copy))

    def configure(self):
        if os.path.exists(os.path.join(self.build, "build.ninja")):
            return 0, ""
        argv = ["cmake", "-S", self.copy, "-B", self.build, "-G", "Ninja", "-DHU_TESTS=OFF", "-DHU_WERROR=OFF"]
        if shutil.which("ccache") and not os.environ.get("HU_NO_CCACHE"):
            argv += ["-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
        return self.run(argv, self.build_env(), None)

    def build_env(self):
        # Each slot's copy lies in a folder of its own: the compiler cache
        # takes its paths as relative ones, so the slots share their objects.
        return dict(os.environ, CCACHE_BASEDIR=self.root, CCACHE_NOHASHDIR="1")

    def make(self):
        with BUILD_LOCK:
            rc, out = self.configure()
            if rc != 0:
                return rc, out
            return self.run(["cmake", "--build", self.build, "-j", str(self.args.build_jobs)], self.build_env(), None)

    def run(self, argv, env, timeout):
        """Runs argv in a session of its own (Ctrl-C is the harness's to
        pass on): (exit code, output); 124 past `timeout` seconds."""
        with self.lock:
            if self.stopping:
                return 130, "stopped"
            self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, env=env, start_new_session=True)
        out = []
        reader = threading.Thread(target=lambda: out.append(self.proc.stdout.read()), daemon=True)
        reader.start()
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.end_proc()
            reader.join()
            return 124, b"".join(out).decode("utf-8", "replace")
        reader.join()
        with self.lock:
            rc, self.proc = self.proc.returncode, None
        return rc, b"".join(out).decode("utf-8", "replace")

    def end_proc(self):
        """Asks the walk to end (it cuts its unit on Ctrl-C), then ends its
        whole session."""
        with self.lock:
            p = self.proc
        if p is None or p.poll() is not None:
            return
        try:
            p.send_signal(signal.SIGINT)
            p.wait(timeout=WALK_END_SECONDS)
        except (OSError, subprocess.TimeoutExpired):
            pass
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except OSError:
            pass
        p.wait()

    def stop(self):
        with self.lock:
            self.stopping = True
        self.end_proc()

    def hu(self):
        return os.path.join(self.build, "tools", "hu", "hu")

    def unit_folders(self):
        return [d for d in glob.glob(os.path.join(self.units, "*", "unit")) if os.path.isdir(d)]

    def stop_units(self):
        """Stops every unit a walk of this slot started and did not stop (a
        walk stops at a broken promise with its unit kept)."""
        if not os.path.exists(self.hu()):
            return
        for d in self.unit_folders():
            subprocess.run([self.hu(), "--unit", d, "stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, timeout=300)

    def walk(self, mutant, seed):
        args = self.args
        for d in glob.glob(os.path.join(self.units, "*")):
            shutil.rmtree(d, ignore_errors=True)
        options = ["--edition", mutant.edition, "--seed", str(seed), "--steps", str(args.steps), "--build",
                   self.build, "--out", self.units] + shlex.split(args.walk_args)
        # The walk's path goes in the environment, not the command line: on
        # a shared machine another user's `pkill -f walk.py`, meant for his
        # own walks, ended the measure's walks too.
        argv = [sys.executable, "-c", WALK_RUNNER] + options
        env = dict(os.environ, HU_BUILD_DIR=self.build, HU_MUTATE_WALK=args.walk,
                   PATH=os.path.join(self.build, "tools", "hu") + os.pathsep + os.environ.get("PATH", ""))
        env.pop("HU_UNIT", None)
        started = time.monotonic()
        rc, out = self.run(argv, env, args.steps * SECONDS_PER_STEP_LIMIT + 600)
        minutes = (time.monotonic() - started) / 60
        with open(self.log("%s-%s-%d.txt" % (mutant.name, short_edition(mutant.edition).lower(), seed)), "w") as f:
            f.write("$ %s %s\n%s" % (args.walk, " ".join(options), out))
        self.stop_units()
        if rc == 124:
            outcome, step, promise = "walk timed out", None, "after %.0f min" % minutes
        elif self.stopping:
            outcome, step, promise = "stopped", None, ""
        else:
            outcome, step, promise = read_walk(rc, out)
        kept = self.unit_folders()
        if outcome == "found" and args.keep and kept:
            keep = os.path.join(args.work, "kept", "%s-%d" % (mutant.name, seed))
            shutil.rmtree(keep, ignore_errors=True)
            os.makedirs(os.path.dirname(keep), exist_ok=True)
            shutil.move(os.path.dirname(kept[0]), keep)
            promise += " (kept in %s)" % keep
        for d in glob.glob(os.path.join(self.units, "*")):
            shutil.rmtree(d, ignore_errors=True)
        return Result(mutant.name, mutant.edition, seed, outcome, step, promise, minutes)

    def take(self, mutant, seeds, tell):
        """Applies, builds, walks on each seed and takes the patch out
        again; tells one Result a seed (or one for the patch)."""
        def told(outcome, why):
            tell(Result(mutant.name, mutant.edition, None, outcome, None, why, 0.0))

        kept = {}
        if mutant.path:
            paths = patched_paths(self.copy, mutant.path)
            out = git_apply(self.copy, ["--check", mutant.path])
            if not paths or out.strip():
                return told("does not apply", first_line(out) or "no change in it")
            for p in paths:
                full = os.path.join(self.copy, p)
                kept[p] = read_bytes(full) if os.path.exists(full) else None
            out = git_apply(self.copy, [mutant.path])
            if out.strip():
                self.put_back(kept)
                return told("does not apply", first_line(out))
        try:
            started = time.monotonic()
            rc, out = self.make()
            if self.stopping:
                return
            if rc != 0:
                with open(self.log("%s-build.txt" % mutant.name), "w") as f:
                    f.write(out)
                errors = [l for l in out.splitlines() if "error" in l.lower()]
                return told("does not build", first_line("\n".join(errors) or out))
            say("slot %d: %s built in %.1f min" % (self.index, mutant.name, (time.monotonic() - started) / 60))
            for seed in seeds:
                if self.stopping:
                    return
                r = self.walk(mutant, seed)
                # A walk ended by a signal the harness did not send (on a
                # shared machine, another's kill) tells nothing of the
                # patch: it is walked once more.
                if r.outcome == "walk failed" and r.promise.startswith("exit -") and not self.stopping:
                    say("slot %d: %s seed %d: the walk was ended from outside (%s); walked again" % (
                        self.index, mutant.name, seed, r.promise.split(":")[0]))
                    r = self.walk(mutant, seed)
                tell(r)
        finally:
            self.put_back(kept)

    def put_back(self, kept):
        for p, data in kept.items():
            full = os.path.join(self.copy, p)
            if os.path.lexists(full):
                os.unlink(full)
            if data is not None:
                with open(full, "wb") as f:
                    f.write(data)
                mode = os.path.join(self.args.tree, p)
                if os.path.exists(mode):
                    shutil.copymode(mode, full)


BUILD_LOCK = threading.Lock()
SAY_LOCK = threading.Lock()


def say(text, out=sys.stderr):
    with SAY_LOCK:
        print(text, file=out, flush=True)


def first_line(text):
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    return lines[0][:160] if lines else ""


# --- the run --------------------------------------------------------------------------


def line_of(r):
    seed = "seed %d" % r.seed if r.seed is not None else "-"
    if r.outcome == "found":
        what = "found at step %d" % r.step
    elif r.outcome == "not found":
        what = "not found in %d steps" % r.step
    else:
        what = r.outcome
    return "%-38s %-20s %-10s %-24s %5.1f min  %s" % (r.name, short_edition(r.edition), seed, what, r.minutes,
                                                       r.promise[:160])


def as_unpatched(r, base):
    """A walk of a patch that broke the promise the unpatched tree broke, at
    the same step of the same seed: the same steps led there, so the fault
    found is not the patch's."""
    b = base.get((r.edition, r.seed))
    return bool(b and r.outcome == "found" and b.outcome == "found" and b.step == r.step and
                b.promise.split(":")[0] == r.promise.split(":")[0])


def summary(results, mutants):
    """The share of patches found on every seed and on some seed, and of
    walks; a find the unpatched tree made too (--baseline) does not count."""
    by_name = collections.defaultdict(list)
    base = {}
    for r in results:
        if r.outcome == "stopped":
            continue  # Ctrl-C ended it: no walk
        by_name[r.name].append(r)
        if r.name == BASELINE:
            base[(r.edition, r.seed)] = r
    found = lambda r: r.outcome == "found" and not as_unpatched(r, base)
    patches = [m.name for m in mutants if m.path]
    walked = [n for n in patches if by_name[n] and by_name[n][0].seed is not None]
    every = [n for n in walked if all(found(r) for r in by_name[n])]
    some = [n for n in walked if any(found(r) for r in by_name[n])]
    walks = [r for n in walked for r in by_name[n]]
    failed = [r for r in walks if r.outcome not in ("found", "not found")]
    broken = collections.Counter(by_name[n][0].outcome for n in patches if by_name[n] and by_name[n][0].seed is None)
    share = lambda a, b: "%d of %d (%.0f%%)" % (a, b, 100.0 * a / b) if b else "0 of 0"
    text = "found: %s patches on every seed, %s on some seed; %s walks" % (
        share(len(every), len(walked)), share(len(some), len(walked)), share(sum(map(found, walks)), len(walks)))
    if failed:
        text += "; %d walks failed or timed out" % len(failed)
    for outcome, n in sorted(broken.items()):
        text += "; %d %s" % (n, outcome)
    if base:
        held = sum(r.outcome == "not found" for r in base.values())
        text += "; the tree unpatched held every promise on %d of %d walks" % (held, len(base))
        same = [r for r in walks if as_unpatched(r, base)]
        if same:
            text += " (%d finds of the patches were its own: %s)" % (
                len(same), ", ".join("%s seed %d" % (r.name, r.seed) for r in same))
    return text


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("patches", nargs="*", help="patch names (default: every patch in %s)" % MUTANTS)
    ap.add_argument("--steps", type=int, default=300)
    ap.add_argument("--seeds", default=DEFAULT_SEEDS, help="seeds, comma-separated (default %s)" % DEFAULT_SEEDS)
    ap.add_argument("--jobs", type=int, default=1, help="patches walked at once, each in a slot of its own")
    ap.add_argument("--build-jobs", type=int, default=int(os.environ.get("HU_JOBS", "3")),
                    help="compile jobs of a slot's build (one build at a time; default $HU_JOBS or 3)")
    ap.add_argument("--walk-tree", default=None, help="the tree whose tools/walk/walk.py walks (default this one)")
    ap.add_argument("--walk", default=None, help="the walk.py to run")
    ap.add_argument("--tree", default=SOURCE_DIR, help="the tree the patches are applied to (a copy of it)")
    ap.add_argument("--work", default=None, help="where the copies and builds are kept (default TREE/build-mutants)")
    ap.add_argument("--units", default=None,
                    help="where the walks' unit folders go (default /tmp/hu-mutate-UID; keep it short)")
    ap.add_argument("--walk-args", default="", help="more options for each walk, as one string (\"--ignore REGEX\"; one option alone as --walk-args=-v)")
    ap.add_argument("--edition", default=None, help="walk every patch in this edition, not its own")
    ap.add_argument("--keep", action="store_true", help="keep the folder of a walk that found its fault")
    ap.add_argument("--baseline", action="store_true", help="walk the tree unpatched too, on the same seeds")
    ap.add_argument("--baseline-only", action="store_true",
                    help="walk only the tree unpatched, in the editions of the patches named (or --edition)")
    ap.add_argument("--list", action="store_true", help="list the patches with their editions and end")
    args = ap.parse_args()

    mutants = find_mutants(args.patches, args.edition)
    if args.list:
        width = max(len(m.name) for m in mutants) if mutants else 0
        for m in mutants:
            print("%-*s  %-20s %-16s %s" % (width, m.name, short_edition(m.edition), m.header.get("undoes", "?"),
                                            m.header.get("seen", "")))
        return 0
    args.tree = os.path.abspath(args.tree)
    args.work = os.path.abspath(args.work or os.path.join(args.tree, "build-mutants"))
    args.units = os.path.abspath(args.units or "/tmp/hu-mutate-%d" % os.getuid())
    if args.walk is None:
        args.walk = os.path.join(os.path.abspath(args.walk_tree or SOURCE_DIR), "tools", "walk", "walk.py")
    args.walk = os.path.abspath(args.walk)
    if not os.path.isfile(args.walk):
        raise SystemExit("mutate: no walk at %s" % args.walk)
    lacks = walk_tree_lacks(args.walk)
    if lacks:
        raise SystemExit("mutate: the walk at %s reads %s from its own tree, which has none: give it a whole tree "
                         "(--walk-tree), or put the walked tree's system/ and sim/ beside its tools/" % (
                             args.walk, " and ".join(lacks)))
    seeds = [int(s) for s in args.seeds.split(",") if s.strip()]
    if args.baseline or args.baseline_only:
        # The tree unpatched, in each edition the patches walk: a promise it
        # breaks too tells nothing of a patch.
        editions = sorted({m.edition for m in mutants}) or [args.edition or "BUYERCODE_04_EUROPE_KVO_TV"]
        mutants[:0 if args.baseline else len(mutants)] = [Mutant(BASELINE, None, ed, {}) for ed in editions]

    walk_commit = walk_version(args.walk)
    say("mutate: %d patches, %d steps, seeds %s, %d slots; walk %s%s; tree %s" % (
        sum(1 for m in mutants if m.path), args.steps, ",".join(map(str, seeds)), args.jobs, args.walk,
        " (%s)" % walk_commit if walk_commit else "", args.tree))

    slots = [Slot(i + 1, args) for i in range(max(1, args.jobs))]
    queue = list(mutants)
    queue_lock = threading.Lock()
    results = []
    os.makedirs(args.work, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    table = open(os.path.join(args.work, "results-%s.tsv" % stamp), "w")
    table.write("# walk %s %s; tree %s; %d steps\n" % (args.walk, walk_commit, args.tree, args.steps))

    def tell(r):
        with SAY_LOCK:
            results.append(r)
            print(line_of(r), flush=True)
            table.write("\t".join(str(x) for x in r) + "\n")
            table.flush()

    def work(slot):
        try:
            slot.prepare()
            while not slot.stopping:
                with queue_lock:
                    if not queue:
                        return
                    m = queue.pop(0)
                slot.take(m, seeds, tell)
        except Exception as e:  # one slot's trouble is told, the others go on
            say("slot %d: %s: %s" % (slot.index, type(e).__name__, e))
            raise
        finally:
            try:
                slot.stop_units()
            finally:
                slot.done.set()

    threads = [threading.Thread(target=work, args=(s,), daemon=True) for s in slots]
    interrupted = False
    # Ctrl-C and a kill end the run the same way, also for a run started in
    # the background, where the shell has SIGINT ignored.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    previous = signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    try:
        for t in threads:
            t.start()
        # Not join(): a Ctrl-C that interrupts a join marks the thread
        # ended while it still runs (Python 3.11), and the run would end
        # with a patch still in its copy and a unit still running.
        while not all(s.done.is_set() for s in slots):
            time.sleep(0.5)
    except KeyboardInterrupt:
        interrupted = True
        say("mutate: stopping: ending the walks and their units")
        enders = [threading.Thread(target=s.stop) for s in slots]
        for e in enders:
            e.start()
        for s in slots:
            s.done.wait()
    finally:
        signal.signal(signal.SIGTERM, previous)
        for s in slots:
            s.stop_units()
        table.close()
    print(summary(results, mutants), flush=True)
    return 130 if interrupted else 0


if __name__ == "__main__":
    sys.exit(main())
