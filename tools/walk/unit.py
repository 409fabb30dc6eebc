"""A running unit as the walk drives and reads it: every look and every touch
goes through `hu`, as a person at the unit would type it."""

import os
import re
import subprocess
import time


class Window:
    __slots__ = ("hwnd", "cls", "title", "pid", "visible", "width", "height", "z", "foreground", "depth")

    def __init__(self, **kw):
        for k, v in kw.items():
            setattr(self, k, v)

    def full_screen(self):
        return self.visible and self.width == 800 and self.height == 480

    def __repr__(self):
        return "%s(pid %d%s%s)" % (self.title, self.pid, ", shown" if self.visible else "",
                                   ", in front" if self.foreground else "")


_WINDOW = re.compile(r'^( *)0x([0-9A-Fa-f]+) class="(.*)" title="(.*)" pid=(\d+) visible=(\d) '
                     r'size=(\d+)x(\d+) z=(\d+)( foreground)?$')


_UBAR = re.compile(r"dwData=0x320 cbData=88 data=([0-9A-Fa-f ]+)")


class Unit:
    def __init__(self, build, folder, trace=None):
        self.build = build
        self.folder = folder
        self.hu_path = os.path.join(build, "tools", "hu", "hu")
        self.trace = trace  # a file every command and its answer go to
        self._standin_marks = {}

    # --- the command line ---------------------------------------------------

    def hu(self, *args, timeout=120):
        """Runs `hu ARGS` on this unit: (exit code, output). A command that
        does not end within `timeout` seconds is killed and counts as 124."""
        argv = [self.hu_path, "--unit", self.folder] + [str(a) for a in args]
        try:
            p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                               stdin=subprocess.DEVNULL)
            rc, out = p.returncode, p.stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired as e:
            rc, out = 124, (e.stdout or b"").decode("utf-8", "replace") + "\n(killed after %ss)" % timeout
        if self.trace:
            self.trace.write("$ hu %s\n%s[%d]\n" % (" ".join(str(a) for a in args), out, rc))
            self.trace.flush()
        return rc, out

    def must(self, *args, timeout=120):
        rc, out = self.hu(*args, timeout=timeout)
        if rc != 0:
            raise UnitError("hu %s: exit %d: %s" % (" ".join(str(a) for a in args), rc, out.strip()))
        return out

    # --- whole unit ---------------------------------------------------------

    def start(self, edition=None, keep=False):
        args = ["start"]
        if edition:
            args += ["--edition", edition]
        if keep:
            args.append("--keep")
        return self.hu(*args, timeout=180)

    def stop(self, cut=False):
        return self.hu("stop", "--cut") if cut else self.hu("stop", timeout=180)

    def status(self):
        """("running" | "degraded" | "stopped" | ..., whole text)"""
        rc, out = self.hu("status", timeout=30)
        first = out.strip().splitlines()[0] if out.strip() else ""
        for word in ("running", "degraded", "starting", "stopped", "not running"):
            if word in first:
                return word, out
        return "unknown", out

    def idle(self, timeout_ms=8000, settle_ms=0):
        args = ["idle", "--timeout", timeout_ms]
        if settle_ms:
            args += ["--settle", settle_ms]
        rc, _ = self.hu(*args, timeout=timeout_ms / 1000 + 30)
        return rc == 0

    # --- looks --------------------------------------------------------------

    def windows(self):
        rc, out = self.hu("windows", timeout=30)
        result = []
        for line in out.splitlines():
            m = _WINDOW.match(line)
            if not m:
                continue
            result.append(Window(hwnd=int(m.group(2), 16), cls=m.group(3), title=m.group(4), pid=int(m.group(5)),
                                 visible=m.group(6) == "1", width=int(m.group(7)), height=int(m.group(8)),
                                 z=int(m.group(9)), foreground=bool(m.group(10)), depth=len(m.group(1)) // 2))
        return result

    def processes(self):
        """({pid: name} of the unit's programs, [(pid, name, how)] of those
        that ended unexpectedly)"""
        rc, out = self.hu("ps", timeout=30)
        running, dead, in_dead = {}, [], False
        for line in out.splitlines()[1:]:
            if line.startswith("ended unexpectedly"):
                in_dead = True
                continue
            parts = line.split(None, 3 if not in_dead else 2)
            if in_dead and len(parts) >= 2:
                dead.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else ""))
            elif len(parts) == 4 and parts[0].isdigit():
                running[int(parts[0])] = parts[3]
        return running, dead

    def restart_mark(self):
        """When the unit last came up again by its own restart (the micom's
        reset of the board), or None while none has: the restart's log says
        the unit runs once the restart is over."""
        path = os.path.join(self.folder, "restart.log")
        try:
            with open(path) as f:
                if "unit running" not in f.read():
                    return None
            return os.stat(path).st_mtime_ns
        except OSError:
            return None

    def restarting(self, within):
        """The unit's own restart is under way: its log, begun afresh at
        each, does not say yet that the unit runs. Between the old unit's
        stop and the new one's server hu status says stopped. A restart
        silent for `within` seconds is over, however it ended."""
        path = os.path.join(self.folder, "restart.log")
        try:
            with open(path) as f:
                if "unit running" in f.read():
                    return False
            return time.time() - os.stat(path).st_mtime < within
        except OSError:
            return False

    def daemon_pids(self):
        pids = {}
        run = os.path.join(self.folder, "run")
        for name in ("unitd", "devhost", "sim"):
            try:
                with open(os.path.join(run, name + ".pid")) as f:
                    pids[int(f.read().split()[0])] = "hu-" + name
            except (OSError, ValueError, IndexError):
                pass
        return pids

    def ping(self, timeout_ms=2000):
        """The windows that did not answer WM_NULL in time, as lines."""
        rc, out = self.hu("ping", "--timeout", timeout_ms, timeout=timeout_ms / 1000 + 30)
        if rc == 124:
            return ["hu ping itself did not end"]
        return [l for l in out.splitlines() if "no answer" in l] if rc else []

    def sim(self, name, *args, timeout=60):
        return self.hu("sim", name, *args, timeout=timeout)

    def sim_text(self, name, *args):
        rc, out = self.sim(name, *args)
        return out if rc == 0 else ""

    def power_answer(self):
        """The power state the shell last answered the micom (3 on, 6 off),
        or None."""
        for line in self.sim_text("micom", "state").splitlines():
            words = line.split()
            if len(words) >= 2 and words[0] == "power":
                try:
                    return int(words[1])
                except ValueError:
                    return None
        return None

    def last_poll_age(self, sim, keep=None):
        """Seconds since the unit last sent the simulator anything, by its
        record (which is then cleared, kept in `keep`); None when the record
        cannot tell."""
        rc, out = self.sim(sim, "record")
        if rc != 0:
            return None
        self.sim(sim, "clear")
        if keep:
            with open(keep, "w") as f:
                f.write(out)
        now, last = None, None
        for line in out.splitlines():
            words = line.split(None, 2)
            if len(words) < 2 or not words[0].isdigit():
                continue
            if words[1] == "<":
                last = int(words[0])
            elif words[1] == "!" and "command: record" in line:
                now = int(words[0])
        if now is None:
            return None
        if last is None:
            # Nothing since the last clear: as old as the record.
            first = [int(l.split()[0]) for l in out.splitlines() if l.split() and l.split()[0].isdigit()]
            return (now - first[0]) / 1000.0 if first else None
        return (now - last) / 1000.0

    def standin_lines(self, title, size=65536):
        path = os.path.join(self.folder, "run", "standin", title + ".log")
        try:
            with open(path, "rb") as f:
                f.seek(0, os.SEEK_END)
                end = f.tell()
                f.seek(max(0, end - size))
                return f.read().decode("utf-8", "replace").splitlines()[1:]
        except OSError:
            return []

    def mark_standin(self, title):
        """Remembers where the stand-in window's record ends, for
        `standin_has`."""
        lines = self.standin_lines(title, 8192)
        self._standin_marks[title] = lines[-1] if lines else ""

    def standin_has(self, title, key):
        """The stand-in window `title` received the virtual key `key` (down
        or up) since its record was marked."""
        lines = self.standin_lines(title, 65536)
        mark = self._standin_marks.get(title, "")
        fresh = lines[lines.index(mark) + 1:] if mark in lines else lines
        want = "wParam=0x%X " % key
        return any(("message=0x0100 " in l or "message=0x0101 " in l) and want in l + " " for l in fresh)

    def strip_phone(self):
        """The Bluetooth icon of the status strip, as the shell's last status
        record says it (1 or 0), read from the record a stand-in program of
        the unit received within the last seconds; None when none did."""
        folder = os.path.join(self.folder, "run", "standin")
        try:
            logs = [(os.stat(os.path.join(folder, n)).st_mtime, n) for n in os.listdir(folder) if n.endswith(".log")]
        except OSError:
            return None
        for mtime, name in sorted(logs, reverse=True):
            if time.time() - mtime > 3:
                break
            for line in reversed(self.standin_lines(name[:-4], 4096)):
                m = _UBAR.search(line)
                if m:
                    data = bytes.fromhex(m.group(1).replace(" ", ""))
                    return data[8] if len(data) >= 12 else None
        return None

    def module_connected(self):
        """The Bluetooth module has a phone connected, as it says itself."""
        return "(connected)" in self.sim_text("bt", "state")

    def shot(self, path):
        return self.hu("shot", path, timeout=30)[0] == 0

    def log_tail(self, lines=200):
        try:
            with open(os.path.join(self.folder, "unit.log"), "rb") as f:
                f.seek(0, os.SEEK_END)
                size = f.tell()
                f.seek(max(0, size - 200 * lines))
                return f.read().decode("utf-8", "replace").splitlines()[-lines:]
        except OSError:
            return []

    def nand(self, *parts):
        return os.path.join(self.folder, "fs", "NAND Flash", *parts)

    def wait_for(self, predicate, seconds, step=0.1):
        """Looks until `predicate()` holds or `seconds` have passed; the
        seconds it took, or None."""
        start = time.monotonic()
        while True:
            if predicate():
                return time.monotonic() - start
            if time.monotonic() - start >= seconds:
                return None
            time.sleep(step)


class UnitError(Exception):
    pass
