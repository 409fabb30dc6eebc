"""What a car and its user do: the table of steps the walk draws from.

A step draws all its random choices from the walk's generator before it
touches the unit, and whether it applies depends only on the world the
walk made (never on what the unit answered), so that a seed replays the
same steps. Each step says what it may change legitimately: `sound` (True:
the user's source and anything; "volume": the volume and the mute only;
"power": a power-on, which lowers the volume to the maximum start volume
and ends the mute),
`data` (the groups of saved files: "settings", "phone", "dmb", "disc",
"versions") and `front` (another screen may come forward, which closes the
rear camera by design)."""

import os
import time

from edition import SETUP, SOURCE_NAMES
from promises import RESTORE_SECONDS
from world import PHONE, PROGRAMS, SOURCE_PROGRAMS, plays_a_source

KEYS = ["next", "c1", "setup", "c2", "voldown", "volup", "up", "down", "left", "right", "enter", "escape", "mute",
        "play", "prev", "stop", "nexttrack", "navi", "home", "c3", "phone", "seekup", "seekdown"]
# Keys whose effect is the user's source (PHONE opens the phone's source),
# and those that change only the volume or the mute (the routing stays).
SOUND_KEYS = {"next", "c1", "c2", "c3", "phone"}
VOLUME_KEYS = {"voldown", "volup", "mute"}


def key_sound(key, hold=False):
    if key in SOUND_KEYS or (hold and key not in VOLUME_KEYS):
        return True
    return "volume" if key in VOLUME_KEYS else False


def keys_data(pressed):
    """What the keys among `pressed` may change of the saved files: the
    volume and the mute are the user's settings (the audio manager keeps
    them)."""
    return {"settings"} if set(pressed) & VOLUME_KEYS else set()


# Windows of programs that are stand-ins: a touch there changes nothing.
STAND_IN_WINDOWS = {"KVO_Radio", "KVO_Ipod", "KVO_TV", "KVO_DvbT", "KVO_BlueTooth", "KVO_Video", "KVO_Audio",
                    "KVO_Photo", "KVO_Internet", "KVO_Fenwatch", "KVO_MsVoxa", "KVO_Satradio", "KVO_Rear_Media",
                    "Lumo"}


class Effect:
    """What a step did that the promises must allow for."""

    def __init__(self, text, sound=False, data=(), home=False, save=False, front=False):
        self.text = text
        # It may bring another screen to the front: the shell closes the
        # rear camera for that, and it stays closed until reverse ends.
        self.front = front or home
        self.sound = sound
        self.data = set(data)
        if sound == "power":
            # The disc source a power-on brings back plays on, and the
            # player keeps where it was.
            self.data.add("disc")
        self.home = home    # the user pressed HOME: the way out is checked
        self.save = save    # the unit saved what it keeps (power-off, stop)


class Step:
    def __init__(self, name, weight, run, when=None, editions=None):
        self.name = name
        self.weight = weight
        self.run = run
        self.when = when or (lambda w: True)
        self.editions = editions or (lambda e: True)


# --- the keys ----------------------------------------------------------------


def press(w, key, hold=False):
    w.unit.sim("micom", "hold" if hold else "press", key)


def home_screen_in_front(w):
    """The home screen is the first whole screen: pop-ups over it (the
    status strip) aside."""
    screens = sorted((x for x in w.unit.windows() if x.depth == 0 and x.visible and x.width == 800),
                     key=lambda x: x.z)
    return bool(screens) and screens[0].title == "KVO_Conductor"


def home_sound(w, key, on_home):
    """HOME on the home screen brings the shell's source to the front and
    starts its program when it is not running: its sound comes back or
    changes (after a call, the source the call noted; after an eject, the
    one before the disc). So does the first HOME after a call that ended
    with the phone's link, which left the phone's program the source."""
    if key != "home":
        return False
    phone, w.world.phone_home = w.world.phone_home, False
    return on_home or phone


def step_key(w):
    key = w.rng.choice(KEYS)
    hold = w.rng.random() < 0.15
    on_home = key == "home" and home_screen_in_front(w)
    press(w, key, hold)
    return Effect("%s %s" % ("hold" if hold else "press", key),
                  sound=key_sound(key, hold) or home_sound(w, key, on_home),
                  data={"settings", "dmb", "disc"} if key not in ("home",) else (), home=key == "home" and not hold,
                  front=key not in ("volup", "voldown", "mute"))


def step_home(w):
    on_home = home_screen_in_front(w)
    press(w, "home")
    return Effect("press home", home=True, sound=home_sound(w, "home", on_home))


def step_key_repeats(w):
    key = w.rng.choice(["next", "volup", "voldown", "home", "setup", "navi", "phone", "down", "up", "mute"])
    n = w.rng.randint(2, 6)
    on_home = key == "home" and home_screen_in_front(w)
    for _ in range(n):
        press(w, key)
    return Effect("press %s x%d fast" % (key, n), sound=key_sound(key) or home_sound(w, key, on_home or n > 1),
                  data={"settings", "dmb", "disc"},
                  front=key not in ("volup", "voldown", "mute"))


def step_volume(w):
    key = w.rng.choice(["volup", "voldown"])
    hold = w.rng.random() < 0.3
    press(w, key, hold)
    return Effect("%s %s" % ("hold" if hold else "press", key), sound="volume", data={"settings"})


# --- the screen --------------------------------------------------------------


def touch_effect(w, text, front):
    """A touch changes what its window lets it: nothing in a stand-in, the
    source on the home screen, anything in the system's own programs."""
    if front in STAND_IN_WINDOWS or front in w.navigation_titles:
        return Effect(text + " on " + front, front=True)
    if front == "KVO_Conductor":
        return Effect(text + " on the home screen", sound=True, data={"settings", "dmb", "disc"}, front=True)
    return Effect(text + " on " + (front or "nothing"), sound=True, data={"settings", "phone", "dmb", "disc"},
                  front=True)


def step_tap_source(w):
    buttons = w.edition.home_buttons()
    source = w.rng.choice(sorted(buttons))
    x, y = buttons[source]
    front = w.front_title()
    w.unit.hu("tap", x, y)
    return touch_effect(w, "tap %s (%d,%d)" % (SOURCE_NAMES[source], x, y), front)


def step_tap(w):
    # Every draw is taken whatever the screen shows, so that a seed takes the
    # same draws: the window in front only decides which of them is used.
    aim, pick = w.rng.random(), w.rng.random()
    x, y = w.rng.randrange(800), w.rng.randrange(480)
    hold = w.rng.choice([0, 0, 0, 300, 1200, 2500])
    front = w.front_title()
    buttons = w.screens.get(front)
    if buttons and aim < 0.7:
        x, y = buttons[int(pick * len(buttons))]
    if hold:
        w.unit.hu("tap", "--hold", hold, x, y)
    else:
        w.unit.hu("tap", x, y)
    return touch_effect(w, ("hold %d ms at" % hold if hold else "tap") + " (%d,%d)" % (x, y), front)


def step_drag(w):
    x1, y1 = w.rng.randrange(800), w.rng.randrange(480)
    # Mostly along one axis, as a slider or a list is dragged.
    along = w.rng.choice(["x", "y", "any"])
    x2 = w.rng.randrange(800) if along != "y" else x1
    y2 = w.rng.randrange(480) if along != "x" else y1
    ms = w.rng.choice([100, 400, 1500])
    front = w.front_title()
    w.unit.hu("drag", "--ms", ms, x1, y1, x2, y2)
    return touch_effect(w, "drag (%d,%d) to (%d,%d) in %d ms" % (x1, y1, x2, y2, ms), front)


def step_taps_fast(w):
    points = [(w.rng.randrange(800), w.rng.randrange(480)) for _ in range(w.rng.randint(2, 5))]
    front = w.front_title()
    for x, y in points:
        w.unit.hu("tap", x, y)
    return touch_effect(w, "taps " + " ".join("(%d,%d)" % p for p in points), front)


# --- power ---------------------------------------------------------------------


def clear_micom_badsum(w):
    """A bad checksum a line-fault step armed on the micom's next frames is
    taken back before the key turns: the micom tells each power state once,
    and a spoiled one leaves the unit off with the ignition on (or on with it
    off), which the promises would then lay on the unit."""
    w.unit.sim("micom", "badsum", "0")


def step_ignition_off(w):
    clear_micom_badsum(w)
    w.unit.sim("micom", "power", "off")
    w.world.ignition = False
    w.world.off_since = time.monotonic()
    return Effect("ignition off", save=True)


def step_ignition_on(w):
    clear_micom_badsum(w)
    w.unit.sim("micom", "power", "on")
    w.world.ignition = True
    w.world.powered_on()
    return Effect("ignition on", sound="power")


def step_quick_cycles(w):
    n = w.rng.randint(1, 3)
    gaps = [w.rng.choice([0.05, 0.3, 1.0, 2.5]) for _ in range(2 * n)]
    clear_micom_badsum(w)
    for i in range(n):
        w.unit.sim("micom", "power", "off")
        time.sleep(gaps[2 * i])
        w.unit.sim("micom", "power", "on")
        time.sleep(gaps[2 * i + 1])
    w.world.powered_on()
    return Effect("%d quick ignition cycles (gaps %s s)" % (n, ", ".join("%g" % g for g in gaps)),
                  sound="power")


def step_cranking(w):
    # Starting the engine drops the accessory line for a moment, right after
    # the power came on.
    gap = w.rng.choice([0.1, 0.4, 0.8])
    clear_micom_badsum(w)
    w.unit.sim("micom", "power", "off")
    time.sleep(1.0)
    w.unit.sim("micom", "power", "on")
    time.sleep(gap)
    w.unit.sim("micom", "acc", "off")
    time.sleep(0.2)
    w.unit.sim("micom", "acc", "on")
    w.world.powered_on()
    return Effect("ignition on, then the accessory line dropped %g s after" % gap, sound="power")


def step_restart(w):
    w.stop_unit()
    w.start_unit()
    return Effect("hu stop; hu start", sound="power", save=True)


# --- the car -------------------------------------------------------------------


def camera_on(w):
    # The user who drives with a camera has it set on; a touch in setup may
    # have turned it off since.
    w.unit.hu("send", "KVO_Conductor", "WM_CAMERA_SET", "0x101")


def step_reverse(w):
    engage = not w.world.reverse
    # Setup is out of reach while the ignition is off, and a setting sent
    # then would not outlast the power-on's reading of the settings: the one
    # made at the start stands.
    if engage and w.world.ignition:
        camera_on(w)
    if w.edition.voxa:
        w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 1, 1 if engage else 0)
    else:
        w.unit.hu("line", 49, 1 if engage else 0)
    # The camera holds the power-on's restore while it shows: reverse out
    # then lets the restore bring back what played, and its sound.
    now = time.monotonic()
    held_restore = not engage and w.world.restore_held
    if engage and now - w.world.power_since < RESTORE_SECONDS:
        w.world.restore_held = True
    w.world.reverse = engage
    w.world.reverse_since = now
    w.world.camera_dismissed = False
    if held_restore:
        w.world.restore_held = False
        w.world.restore_resumed = now
        return Effect("reverse gear out", sound=True, data={"settings", "disc"})
    return Effect("reverse gear " + ("engaged" if engage else "out"))


def step_phone_mute(w):
    active = not w.world.phone_mute
    w.world.phone_mute = active
    w.unit.sim("micom", "avport", "0x%02X" % w.world.avport())
    # The input mutes with the user's mute, which the audio manager keeps.
    return Effect("phone-mute input " + ("active" if active else "released"), data={"settings"})


def step_guidance(w):
    start = not w.world.guidance
    w.unit.hu("send", "KVO_Conductor", "NAV_VOICE_GUIDANCE", 1 if start else 0)
    w.world.guidance = start
    return Effect("navigation voice guidance " + ("starts" if start else "ends"))


def step_split(w):
    # The navigation's broadcast of its layout (region 1): -1 swaps the
    # front, 0 and 1 share the screen with the player, 2 takes it whole.
    layout = w.rng.choice([-1, 0, 0, 1, 2, 2])
    # A broadcast names no window: hu takes the word before the message
    # and goes to every top-level window.
    w.unit.hu("send", "--broadcast", "all", "UXD_MSG_BROADCAST", 1010, layout)
    return Effect("the navigation's split layout %d" % layout, front=True)


# --- the phone ---------------------------------------------------------------


def step_phone_link(w):
    what = w.rng.choice(["connect", "connect", "drop", "unpair"])
    if what == "connect":
        w.unit.sim("bt", "pair", PHONE)
        w.unit.sim("bt", "connect", PHONE)
    elif what == "drop":
        w.unit.sim("bt", "drop")
    else:
        w.unit.sim("bt", "unpair", PHONE)
    return Effect("the phone: " + what, data={"phone"})


def step_call(w):
    # What the phone does next follows the call the walk made it have (the
    # module's own view may differ: a reset ends its call).
    now = w.world.phone_call
    what = w.rng.choice({0: ["in", "in", "out"], 1: ["answer", "answer", "end"],
                         2: ["car", "end", "end"], 3: ["handset", "end", "end", "end"]}[now])
    if what == "in":
        w.unit.sim("bt", "call", "in", "01055501234")
        w.world.phone_call = 1
    elif what == "answer":
        w.unit.sim("bt", "call", "answer")
        w.world.phone_call = 3
    elif what == "handset":
        w.unit.sim("bt", "call", 2)
        w.world.phone_call = 2
    elif what in ("car", "out"):
        w.unit.sim("bt", "call", 3)
        w.world.phone_call = 3
    else:
        w.unit.sim("bt", "call", "end")
        w.world.phone_call = 0
    # A ringing phone brings the phone's screen, over the camera too.
    return Effect("call " + what, sound=what == "end" and phone_program_ran(w), data={"phone"},
                  front=what != "end")


def phone_program_ran(w):
    """The phone's program ran at the last look: a call's end closes it
    unless it was in front when the call came, by design, and its sound
    goes with it."""
    running, _ = w.last_processes
    return "Bluetooth.exe" in running.values()


def step_phone_call(w):
    """A whole call: the phone rings (or the user dials on it), is answered
    or not, and while it lasts the user may move it to the handset and back,
    touch the volume, the mute or HOME, or the module may go away; then it
    ends."""
    incoming = w.rng.random() < 0.7
    answered = w.rng.random() < 0.8
    ring = w.rng.choice([0.3, 1.5, 6.0])
    actions = [w.rng.choice(["handset", "car", "mute", "volup", "voldown", "home", "wait", "module"])
               for _ in range(w.rng.randint(0, 4))]
    gaps = [w.rng.choice([0.2, 1.0, 3.0]) for _ in actions]
    away = w.rng.choice([6, 22])
    w.unit.sim("bt", "pair", PHONE)
    w.unit.sim("bt", "connect", PHONE)
    time.sleep(1.0)
    done = []
    if incoming:
        w.unit.sim("bt", "call", "in", "01055501234")
        time.sleep(ring)
        done.append("rings %g s" % ring)
        if answered:
            w.unit.sim("bt", "call", "answer")
            done.append("answered")
    else:
        w.unit.sim("bt", "call", 3)
        done.append("dialled on the phone")
    sound, link_lost = False, False
    if answered or not incoming:
        for action, gap in zip(actions, gaps):
            time.sleep(gap)
            if action == "handset":
                w.unit.sim("bt", "call", 2)
            elif action == "car":
                w.unit.sim("bt", "call", 3)
            elif action == "module":
                w.unit.sim("bt", "unplug")
                time.sleep(away)
                w.unit.sim("bt", "plug")
                action = "the module away %d s" % away
                link_lost = True
            elif action != "wait":
                press(w, action)
                sound = sound or key_sound(action)
                # The call ended with the phone's link: HOME on the home
                # screen brings back the source it left, the phone's
                # program, and with no call its sound is the phone's music.
                sound = sound or (action == "home" and link_lost)
            done.append(action)
    w.unit.sim("bt", "call", "end")
    w.world.phone_call = 0
    w.world.phone_home = link_lost
    done.append("ended")
    return Effect("a call: " + ", ".join(done), sound=sound or phone_program_ran(w), data={"phone"} | keys_data(done),
                  front=True)


def step_prompt(w):
    """A guidance prompt, and what the user does while it speaks."""
    actions = [w.rng.choice(["mute", "volup", "voldown", "home", "wait", "ring"])
               for _ in range(w.rng.randint(0, 3))]
    gaps = [w.rng.choice([0.2, 1.0, 2.5]) for _ in actions]
    w.unit.hu("send", "KVO_Conductor", "NAV_VOICE_GUIDANCE", 1)
    done, sound = ["starts"], False
    for action, gap in zip(actions, gaps):
        time.sleep(gap)
        if action == "ring":
            w.unit.sim("bt", "call", "in", "01055501234")
            time.sleep(1.0)
            w.unit.sim("bt", "call", "end")
            action = "a call rang and ended"
        elif action != "wait":
            on_home = action == "home" and home_screen_in_front(w)
            press(w, action)
            sound = sound or key_sound(action) or home_sound(w, action, on_home)
        done.append(action)
    w.unit.hu("send", "KVO_Conductor", "NAV_VOICE_GUIDANCE", 0)
    w.world.guidance = False
    done.append("ends")
    ring = "ring" in actions
    data = keys_data(done) | ({"phone"} if ring else set())
    return Effect("a prompt: " + ", ".join(done), sound=sound or (ring and phone_program_ran(w)), data=data,
                  front="home" in actions)


def step_phonebook(w):
    lst = w.rng.randrange(4)
    w.unit.hu("copydata", "KVO_Ghost_BT", "0x10000009", "%02X" % lst, "00", "00", "00")
    return Effect("phone-book download of list %d" % lst, data={"phone"})


def step_module_away(w):
    how = w.rng.choice(["unplug", "silence"])
    secs = w.rng.choice([1, 6, 12, 22])
    if how == "unplug":
        w.unit.sim("bt", "unplug")
        time.sleep(secs)
        w.unit.sim("bt", "plug")
    else:
        w.unit.sim("bt", "silence", "on")
        time.sleep(secs)
        w.unit.sim("bt", "silence", "off")
    return Effect("the Bluetooth module %s for %d s" % ("unplugged" if how == "unplug" else "silent", secs),
                  data={"phone"})


def step_voxa_call(w):
    start = not w.world.voxa_call
    if start:
        w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 2, 2)
        w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 5, 1)
    else:
        w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 5, 0)
        w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 2, 0)
    w.world.voxa_call = start
    return Effect("VOXA call " + ("starts" if start else "ends"), front=True)


# --- media -------------------------------------------------------------------


def step_disc(w):
    if w.world.disc and w.rng.random() < 0.6:
        w.unit.sim("deck", "eject")
        w.world.disc = None
        return Effect("disc ejected", sound=True, data={"disc"})
    kind = w.rng.choice(["dvd", "cd", "mp3", "video"])
    if w.world.disc:
        w.unit.sim("deck", "eject")
        time.sleep(w.rng.choice([0.1, 1.0]))
    w.unit.sim("deck", "insert", kind)
    w.world.disc = kind
    # A disc put in plays: the disc is the source then, and the shell keeps
    # it as the last source.
    return Effect("disc %s in" % kind, sound=True, data={"disc", "settings"}, front=True)


def step_ipod(w):
    w.world.ipod = not w.world.ipod
    w.world.ipod_since = time.monotonic()
    w.unit.sim("ipod", "plug" if w.world.ipod else "unplug")
    return Effect("iPod " + ("docked" if w.world.ipod else "undocked"), sound=True, front=True)


def step_map_card(w):
    if w.world.card:
        w.unit.hu("card", "out")
        w.world.card = None
        return Effect("map card out")
    w.unit.hu("card", "in", w.map_card)
    w.world.card = "map"
    return Effect("map card in")


def step_update(w):
    """An update card of the unit's own edition put in, the update started
    from setup's Version tab, and the card pulled at a random moment (put
    back or not): the upgrader's own buttons are the next steps' touches."""
    pull_after = w.rng.choice([0.5, 2, 5, 10, 20, None])
    back_after = w.rng.choice([None, 1, 4])
    card = w.update_card()
    w.unit.hu("card", "out")
    w.unit.hu("card", "in", card)
    w.world.card = "update"
    time.sleep(2.5)
    w.unit.sim("micom", "press", "home")
    w.unit.idle(5000)
    w.unit.hu("tap", *w.edition.home_buttons()[SETUP])
    w.unit.idle(5000)
    w.unit.hu("tap", 710, 85)
    time.sleep(3)
    w.unit.hu("tap", 580, 385)
    w.unit.wait_for(lambda: any(x.title == "ZPW_Upgrade_All" for x in w.unit.windows()), 10, 0.5)
    w.unit.hu("tap", 140, 420)
    text = "update card in, Start Update"
    if pull_after is not None:
        time.sleep(pull_after)
        w.unit.hu("card", "out")
        w.world.card = None
        text += ", the card pulled %g s after" % pull_after
        if back_after is not None:
            time.sleep(back_after)
            w.unit.hu("card", "in", card)
            w.world.card = "update"
            text += " and put back %g s later" % back_after
    # An update of the unit's own edition keeps the user's settings, lists
    # and pairings: only the version files may change.
    return Effect(text, sound=True, data={"versions"}, front=True)


def step_dmb_scan(w):
    w.start_background(["dmbcmd", "scan"])
    return Effect("dmbcmd scan (in the background)", data={"dmb"})


def step_dmb_select(w):
    e, s = w.rng.randrange(3), w.rng.randrange(4)
    w.run_tool(["dmbcmd", "select", str(e), str(s)])
    return Effect("dmbcmd select %d %d" % (e, s), data={"dmb"}, front=True)


def step_dmb_fault(w):
    knob = w.rng.choice([["garbage", "1"], ["cmd", "0x10", "wrong", "3"], ["video", "unlock"], ["video", "follow"],
                         ["flap", "8A"], ["lock", "8A"]])
    w.unit.sim("dmb", *knob)
    return Effect("dmb " + " ".join(knob))


def step_dvbt(w):
    what = w.rng.choice([["changed", "0"], ["changed", "1"], ["ready", "0"], ["ready", "1"], ["badlen"],
                         ["overcount", "300"]])
    w.unit.sim("dvbt", *what)
    return Effect("dvbt " + " ".join(what), data={"settings"})


def step_tuner(w):
    what = w.rng.choice([["level", "9780", "20"], ["level", "9780", "110"], ["rds", "10440", "traffic.rds"],
                         ["ber", "9780", "0.05"], ["slip", "10150", "7"], ["remove", "8930"],
                         ["station", "8930", "90", "E402", "jazz.rds"]])
    if what[0] in ("rds", "station"):
        what[-1] = os.path.join(w.source_dir, "sim", "tuner", "data", what[-1])
    w.unit.sim("tuner", *what)
    return Effect("tuner " + " ".join(os.path.basename(x) for x in what))


# --- programs and lines --------------------------------------------------------


def step_kill(w):
    # Half the time the program the user looks at, else any of the unit's.
    front_first = w.rng.random() < 0.5
    name = w.rng.choice(sorted(PROGRAMS))
    if front_first:
        name = w.front_program() or name
    pid = w.kill_program(name)
    if pid is None:
        return Effect("kill %s: not running" % name)
    # A source whose program died no longer plays: the shell keeps none as
    # the last source.
    return Effect("kill -9 %s (pid %d)" % (name, pid), sound=True, front=True,
                  data={"settings"} if plays_a_source(name) else ())


def step_kill_starting(w):
    """A source chosen, and its program killed while it starts."""
    buttons = w.edition.home_buttons()
    source = w.rng.choice(sorted(s for s in buttons if s in SOURCE_PROGRAMS))
    delay = w.rng.choice([0.05, 0.2, 0.5, 1.0, 2.0])
    w.unit.sim("micom", "press", "home")
    time.sleep(0.3)
    w.unit.hu("tap", *buttons[source])
    time.sleep(delay)
    pid, name = None, None
    for name in SOURCE_PROGRAMS[source]:
        pid = w.kill_program(name)
        if pid:
            break
    text = "%s chosen, its program killed %g s later" % (SOURCE_NAMES[source], delay)
    return Effect(text + (" (pid %d)" % pid if pid else ": not running"), sound=True, data={"settings"}, front=True)


def step_way_back(w):
    """The user's way back to what a step killed: its button, else a new
    start of the unit."""
    done = w.way_back()
    return Effect("the way back: " + (", ".join(done) if done else "nothing to bring back"),
                  sound=bool(done), data={"settings"} if done else (), front=bool(done))


SERIAL_SIMS = ["micom", "deck", "gps", "bt", "dvbt"]


def step_line_fault(w):
    sim = w.rng.choice(SERIAL_SIMS)
    knob = w.rng.choice([["junk", str(w.rng.randint(1, 40))], ["badsum", str(w.rng.randint(1, 3))],
                         ["split", str(w.rng.randint(1, 8)), str(w.rng.choice([1, 20, 200]))],
                         ["late", str(w.rng.choice([50, 400]))], ["silence"]])
    if knob == ["silence"]:
        secs = w.rng.choice([1, 3, 8])
        w.unit.sim(sim, "silence", "on")
        time.sleep(secs)
        w.unit.sim(sim, "silence", "off")
        return Effect("%s silent for %d s" % (sim, secs), data={"phone"} if sim == "bt" else ())
    w.unit.sim(sim, *knob)
    if knob[0] == "late":
        w.after_next.append(lambda: w.unit.sim(sim, "late", "0"))
    return Effect("%s %s" % (sim, " ".join(knob)))


def table(edition):
    """The steps, with their weights, for an edition."""
    steps = [
        Step("key", 10, step_key),
        Step("home", 6, step_home),
        Step("repeats", 2, step_key_repeats),
        Step("volume", 3, step_volume),
        Step("tap source", 8, step_tap_source),
        Step("tap", 8, step_tap),
        Step("taps fast", 2, step_taps_fast),
        Step("drag", 1.5, step_drag),
        Step("ignition off", 3, step_ignition_off, lambda w: w.world.ignition),
        Step("ignition on", 10, step_ignition_on, lambda w: not w.world.ignition),
        Step("quick cycles", 1.5, step_quick_cycles, lambda w: w.world.ignition),
        Step("cranking", 1, step_cranking, lambda w: w.world.ignition),
        Step("restart", 1, step_restart),
        Step("reverse", 3, step_reverse),
        Step("phone mute", 1.5, step_phone_mute, editions=lambda e: not e.voxa),
        Step("guidance", 3, step_guidance),
        Step("prompt", 2, step_prompt),
        Step("kill", 1.5, step_kill),
        Step("kill starting", 0.5, step_kill_starting),
        Step("way back", 3, step_way_back, lambda w: bool(w.world.kill_tried)),
        Step("line fault", 1.5, step_line_fault),
        Step("disc", 2, step_disc),
        Step("map card", 1, step_map_card),
        Step("update", 0.3, step_update),
        Step("tuner", 1, step_tuner),
    ]
    if edition.voxa:
        steps += [Step("VOXA call", 3, step_voxa_call)]
    else:
        steps += [
            Step("phone link", 2, step_phone_link),
            Step("call", 6, step_call),
            Step("phone call", 3, step_phone_call),
            Step("phone book", 1, step_phonebook),
            Step("module away", 1, step_module_away),
            Step("iPod", 1.5, step_ipod),
        ]
    if edition.split:
        steps += [Step("split", 2, step_split)]
    if edition.dmb:
        steps += [Step("DMB scan", 0.5, step_dmb_scan), Step("DMB select", 1.5, step_dmb_select),
                  Step("DMB fault", 0.5, step_dmb_fault)]
    if edition.dvbt:
        steps += [Step("DVB-T", 1.5, step_dvbt)]
    return [s for s in steps if s.editions(edition)]


def choose(rng, steps, w):
    live = [s for s in steps if s.when(w)]
    total = sum(s.weight for s in live)
    x = rng.random() * total
    for s in live:
        x -= s.weight
        if x < 0:
            return s
    return live[-1]
