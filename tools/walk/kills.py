"""Kills and holds at the moments a user meets them: the player beside the
split layout dying, vidframe dying in a VOXA call, a touch held on the AUX
volume while another screen comes over, a paired count the Bluetooth
module should never send. Each step reaches its moment on purpose (a kill
at random would land there a few times in a thousand) and, where no look
can see it afterwards, judges it in its own time."""

import os
import signal
import time

from chips import Chips
from edition import EXTERN, SOURCE_NAMES
from model import VOXA_MEDIA
from steps import Effect, Step, front_now, home_then_tap, key_effect, press, step_reverse, step_setup_phone, voxa_call
from world import PHONE, PROGRAMS

# The players the shell lets share the screen with the navigation (region
# 1), by window, and the program of each.
SPLIT_PLAYERS = {"KVO_Radio": "Radio.exe", "KVO_Loader": "discplayer.exe", "KVO_Ipod": "Ipod.exe",
                 "KVO_Extern": "Extern.exe", "KVO_DMB": "DMB.exe", "KVO_Video": "movieplay.exe",
                 "KVO_Audio": "tuneplay.exe"}
# The shell looks at the programs it started once a second.
WATCH_SECONDS = 1.5


def running_named(w, names):
    running, _ = w.unit.processes()
    return {pid: n for pid, n in running.items() if n in names}


def step_split_player_killed(w):
    """A player shares the screen with the navigation, and it dies: the
    navigation takes the whole screen, and NEXT steps the source again."""
    buttons = w.edition.home_buttons()
    source = w.rng.choice(sorted(s for s in (1, 2, 3, 4, 5, 7, 8) if s in buttons))
    layout = w.rng.choice([0, 1])
    after = w.rng.choice([0.5, 2.0])
    home_then_tap(w, source)
    w.unit.idle(5000)
    w.unit.hu("send", "--broadcast", "all", "UXD_MSG_BROADCAST", 1010, layout)
    time.sleep(1.0)
    # The shell shares the screen with the first player window it finds:
    # all of them go, as one crash of the media stack takes them.
    killed = [n for n in sorted(set(running_named(w, SPLIT_PLAYERS.values()).values())) if w.kill_program(n)]
    w.model.unsure_source()
    w.model.volume_sure = False
    time.sleep(WATCH_SECONDS + after)
    # Without its player the split is over for the user: NEXT is the key
    # that leaves it, and it must step the source.
    w.world.split_layout = None
    front = front_now(w)
    press(w, "next")
    e = key_effect(w, "next", False, front)
    if w.world.card != "map":
        # Without its card the navigation NEXT may step to does not start.
        e.key_check = None
    e.text = "%s chosen, the split layout %d, %s killed, NEXT %g s later: %s" % (
        SOURCE_NAMES[source], layout, ", ".join(killed) or "no player running", WATCH_SECONDS + after, e.text)
    e.data |= {"settings"}
    return e


# The shell's watch looks once a second and starts a program that reports
# a source again at the look after the one that found it gone; a loaded
# machine may take a few seconds more.
RESIDENT_BACK_SECONDS = 10


def step_vidframe_killed_in_call(w):
    """vidframe, which tells the phone system's calls, dies in a call: the
    call ends with it as the phone system's end would (the user is not kept
    on the call's input at the call's volume with no call to end), and the
    source and volume from before the call come back. The shell starts
    vidframe again itself."""
    ring = w.rng.choice([0.5, 2.0, 4.0])
    if not w.world.voxa_call:
        voxa_call(w, True)
        time.sleep(ring)
    pids = running_named(w, {"vidframe.exe"})
    if not pids:
        voxa_call(w, False)
        return Effect("a VOXA call, vidframe not running: the call ended", front=True)
    pid = sorted(pids)[0]
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
    w.world.killed_pids.add(pid)
    # The shell starts vidframe again at its watch's next look or the one
    # after: the user has the rear media and the phone system's reports
    # back without doing anything.
    if w.unit.wait_for(lambda: running_named(w, {"vidframe.exe"}), RESIDENT_BACK_SECONDS, 0.5) is None:
        w.pending.append("vidframe killed in a VOXA call was not started again within %d s" %
                         RESIDENT_BACK_SECONDS)
    # Nothing is sent: the call's end is the unit's to make.
    voxa_call(w, False, told=False)
    # vidframe plays the VOXA media (and the rear media): that source went
    # with it.
    for source in (VOXA_MEDIA, EXTERN):
        w.model.source_program_ended(source)
    w.world.camera_dismissed = True
    return Effect("a VOXA call, vidframe killed (pid %d) %g s into it" % (pid, ring), sound=True, front=True,
                  data={"settings"})


def volume_register(w):
    """The front volume register, or None while the front is muted (the
    user's mute, the phone's): a muted front moves with no key."""
    chips = Chips(w.unit.sim_text("audiochips", "state"))
    return chips.front[3] if chips.whole() and not Chips.muted(chips.front) else None


def aux_buttons_shown(windows):
    """Whether AUX's buttons window (a child of its screen) is shown."""
    under_aux = False
    for win in windows:
        if win.depth == 0:
            under_aux = win.title == "KVO_Extern"
        elif under_aux and win.depth == 1 and win.title == "CONTROL" and win.visible:
            return True
    return False


def step_aux_volume_hold(w):
    """A touch held on AUX's volume button: the volume steps while it is
    held and stops at its release, also when the touch slides off the
    button or another screen (the camera, setup) comes over it and takes
    the touch. After the release one press of the other volume key moves
    the volume one step, and it stays there: a hold left running would
    take it straight back."""
    up = w.rng.random() < 0.6
    # A screen that comes over the hold and takes the touch is what a hold
    # must survive: setup's start takes it; the camera is the other screen
    # a driver meets.
    over = w.rng.choice(["none", "slide", "reverse", "setup", "setup", "setup"])
    # Another screen takes a second or two to come: the hold outlasts it.
    hold_ms = w.rng.choice([2500, 4000] if over in ("reverse", "setup") else [400, 900, 1800])
    at = w.rng.choice([0.2, 0.6])
    home_then_tap(w, EXTERN)
    w.model.unsure_source()
    w.model.volume_sure = False
    if w.unit.wait_for(lambda: front_now(w) == "KVO_Extern", 10, 0.3) is None:
        return Effect("AUX chosen: its screen did not come", sound=True, front=True)
    # A bare touch shows the buttons; a fade-in ends before the hold.
    w.unit.hu("tap", 300, 240)
    w.promises.settle_chips(8)
    before = volume_register(w)
    # The buttons hide 3 s after the last touch while AUX has a picture,
    # and the fade-in's settling outlasts that: a hold on hidden buttons
    # only shows them and steps nothing, and the press after it (at volume
    # 0 or the top) may have no step to make. Touched again just before
    # the hold, they are shown (or kept) for it, as a user holds a button
    # seen.
    w.unit.hu("tap", 300, 240)
    if w.unit.wait_for(lambda: aux_buttons_shown(w.unit.windows()), 2, 0.1) is None:
        return Effect("AUX's buttons touched for a hold: they did not show", sound=True, front=True)
    x, y = (730, 160) if up else (730, 340)
    if over == "slide":
        w.unit.hu("drag", "--ms", hold_ms, x, y, 300, y)
    else:
        w.start_background(["hu", "tap", "--hold", str(hold_ms), str(x), str(y)])
        time.sleep(at)
        if over == "reverse" and not w.world.reverse:
            step_reverse(w)
        elif over == "setup":
            press(w, "setup")
            w.forget_setup()
        try:
            w.background[-1].wait(timeout=30)
        except Exception:
            pass
    time.sleep(1.0)
    was = volume_register(w)
    w.unit.sim("micom", "press", "voldown" if up else "volup")
    time.sleep(1.5)
    moved = volume_register(w)
    time.sleep(1.5)
    stays = volume_register(w)
    if None not in (was, moved, stays):
        w.promises.tested["volume"] += 1
    if None not in (was, moved, stays) and (moved == was or stays != moved):
        # A hold that stepped nothing leaves the press at volume 0 or the
        # top with no step to make: that is what the user saw.
        why = "the hold stepped nothing" if before == was == moved else "the hold ran on"
        w.pending.append("AUX's VOL%s held %d ms (%s) and let go, then VOL%s pressed once: the volume did not "
                         "stay one step away (front attenuation 0x%02X, then 0x%02X, then 0x%02X): %s"
                         % ("+" if up else "-", hold_ms, over, "-" if up else "+", was, moved, stays, why))
    return Effect("AUX's VOL%s held %d ms%s, then VOL%s pressed" % (
        "+" if up else "-", hold_ms, {"none": "", "slide": ", slid off the button"}.get(
            over, ", %s %g s in" % (over, at)), "-" if up else "+"), sound=True, front=True, data={"settings"})


# Counts a module may send by a slip of its own: one over the six it can
# hold, and bytes no module could mean.
BAD_COUNTS = [7, 8, 12, 0x3F, 0xFF]


def module_pairings(w):
    """The module's paired table as it keeps it: its addresses."""
    return {line.split()[2] for line in w.unit.sim_text("bt", "state").splitlines()
            if line.startswith("entry ") and len(line.split()) >= 3 and line.split()[2] != "empty"}


def step_paired_count(w):
    """The module says, in a well-framed answer, that more than six phones
    are paired: the unit keeps the user's pairings (the count is asked
    again, never answered by wiping the table), and setup's Bluetooth page
    shows them."""
    counts = [w.rng.choice(BAD_COUNTS) for _ in range(w.rng.randint(1, 3))]
    w.unit.sim("bt", "pair", PHONE)
    w.unit.sim("bt", "connect", PHONE)
    w.model.phone_paired = w.model.phone_connected = True
    time.sleep(1.0)
    before = module_pairings(w)
    for n in counts:
        w.unit.sim("bt", "event", "0x11", str(n))
        time.sleep(0.5)
    # The unit asks for the count again a second after each.
    time.sleep(4.0)
    after = module_pairings(w)
    w.promises.tested["phone"] += 1
    if before - after:
        w.pending.append("the Bluetooth module said %s phones paired, and its pairings %s are gone" %
                         ("/".join(str(n) for n in counts), ", ".join(sorted(before - after))))
    text = "the Bluetooth module's paired count %s" % "/".join(str(n) for n in counts)
    if not w.world.ignition or w.world.reverse or w.world.phone_call or w.world.phone_mute:
        return Effect(text, data={"phone"})
    e = step_setup_phone(w)
    e.text = text + ", then " + e.text
    e.data |= {"phone"}
    return e


def shell_whole(w):
    """The shell and the unit's background programs run: one killed and not
    yet brought back (the way back's new start) leaves nothing to watch the
    programs, start them again or answer the keys, which these steps judge."""
    return not any(PROGRAMS.get(n, 0) is None for n in w.world.killed)


def steps(edition):
    """These steps, for an edition's table."""
    calm = (lambda w: shell_whole(w) and w.world.ignition and not w.world.reverse and not w.world.phone_mute and
            not w.world.phone_call and not w.world.voxa_call and not w.world.module_away and not w.world.guidance)
    table = []
    if edition.split:
        table.append(Step("split player killed", 2, step_split_player_killed, calm))
    if edition.voxa:
        table.append(Step("vidframe killed in a call", 2, step_vidframe_killed_in_call,
                          lambda w: shell_whole(w) and w.world.ignition and not w.world.reverse))
    else:
        table.append(Step("paired count", 1.5, step_paired_count, lambda w: shell_whole(w) and not w.world.module_away))
    # (In the VOXA editions the AUX button is the rear media's, vidframe's.)
    if EXTERN in edition.home_buttons() and not edition.voxa:
        table.append(Step("AUX volume hold", 1.5, step_aux_volume_hold, calm))
    return table
