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
import subprocess
import time

import setup_pages
from edition import BLUETOOTH, EXTERN, INTERNET, IPOD, MOVIE, SETUP, SOURCE_NAMES, TV
from model import DISC, dmb_after_deletes, dmb_last
from promises import MODULE_LOST_SECONDS, RESTORE_SECONDS
from world import PHONE, PROGRAMS, SOURCE_PROGRAMS, plays_a_source

# The shell ignores source buttons for a second after it started a program.
LAUNCH_GUARD_SECONDS = 1.5
# How long a program a step started may take to report up.
STARTING_SECONDS = 5
# NEXT switches a second after the last press (outside regions 0 and 21, and
# in the VOXA editions).
NEXT_SWITCH_SECONDS = 1.0
# How long the DMB list step waits for the scan it starts first.
DMB_SCAN_SECONDS = 60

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
# Every group of saved files: what a step whose effect the walk cannot
# place may have changed.
ANY_GROUPS = frozenset({"settings", "phone", "dmb", "disc"})

STAND_IN_WINDOWS = {"KVO_Radio", "KVO_Ipod", "KVO_TV", "KVO_DvbT", "KVO_BlueTooth", "KVO_Video", "KVO_Audio",
                    "KVO_Photo", "KVO_Internet", "KVO_Fenwatch", "KVO_MsVoxa", "KVO_Satradio", "KVO_Rear_Media",
                    "Lumo"}


class Effect:
    """What a step did that the promises must allow for."""

    def __init__(self, text, sound=False, data=(), home=False, save=False, front=False, power_on=False,
                 key_volume=False, key_check=None, home_from=None, setup_page=None, setup_phone=False):
        self.text = text
        self.setup_phone = setup_phone  # setup's Bluetooth page is up: what it says is judged
        self.setup_page = setup_page  # a sound page of setup is up: what it shows is judged
        self.power_on = power_on or sound == "power"  # what comes back is judged at the look
        self.key_volume = key_volume  # a volume or mute key: its effect is judged
        self.key_check = key_check    # ("next", front before) | ("eject",) | ("seek", ...): judged
        self.home_from = home_from    # the window in front when HOME was pressed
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
    w.world.key_spoiled = w.world.micom_spoiled
    if w.world.micom_spoiled:
        # A key whose frame the line spoiled is lost, by design: what it
        # would have done is the look's to take.
        w.world.micom_spoiled = False
        w.model.unsure_source()
        w.model.volume_sure = False
    w.unit.sim("micom", "hold" if hold else "press", key)


def press_in_call(w, key):
    """A panel key pressed during a call: the volume keys step the call's
    volume, MUTE toggles, HOME leaves what the call gives back unknown."""
    press(w, key)
    if key in ("volup", "voldown"):
        w.model.volume_key(1 if key == "volup" else -1, 1)
    elif key == "mute":
        w.model.mute_key(False)
    elif key == "home":
        w.model.unsure_source()
        w.model.home_key(False)


def home_screen_in_front(w):
    """The home screen is the first whole screen: pop-ups over it (the
    status strip) aside."""
    screens = sorted((x for x in w.unit.windows() if x.depth == 0 and x.visible and x.width == 800),
                     key=lambda x: x.z)
    return bool(screens) and screens[0].title == "KVO_Conductor"


def home_front(w):
    """The window HOME acts on: the shell takes the status pop-up away
    before it looks at what is in front, and the front goes to the window
    under it. Over the home screen, where a call's end leaves it, HOME is
    HOME on the home screen."""
    front = front_now(w)
    if front == PHONE_SCREEN and w.world.phone_closing:
        # The phone's screen a call's end is closing (a ring given up while
        # its program still came up is closed as it reports up): HOME a
        # moment later is HOME on the screen under it, the home screen
        # giving back the program the last HOME left (Korea: the movie came,
        # where the walk took HOME for one on the phone's screen and wanted
        # home). The key waits for the close, so that it is judged for the
        # screen it meets.
        w.unit.wait_for(lambda: front_now(w) != PHONE_SCREEN, PHONE_CLOSE_SECONDS, 0.2)
        front = front_now(w)
    w.world.phone_closing = False
    if front != "NaviStatusWindow":
        return front
    under = sorted((x for x in w.unit.windows() if x.depth == 0 and x.visible and x.title != front),
                   key=lambda x: x.z)
    return (under[0].title or under[0].cls) if under else front


def home_key_model(m, front):
    """HOME heard by the shell: from the home screen it gives back what the
    last HOME left; from the phone's screen (a call's or the user's) that
    is the phone's program, even after the call's end closed it."""
    m.home_key(front == "KVO_Conductor", front == PHONE_SCREEN)


def front_now(w):
    """The title of the window in front, the one the shell's keys go to."""
    front = [x for x in w.unit.windows() if x.foreground]
    return front[0].title or front[0].cls if front else None


def home_sound(w, key, on_home):
    """HOME on the home screen brings the shell's source to the front and
    starts its program when it is not running: its sound comes back or
    changes (after a call, the source the call noted; after an eject, the
    one before the disc)."""
    return key == "home" and on_home


# The phone's program's screen: a call's, or the one the user chose.
PHONE_SCREEN = "KVO_BlueTooth"
# How long the phone's program a call's end closes may take to go: one still
# starting is closed as it reports up.
PHONE_CLOSE_SECONDS = 5

# Programs of the system whose own keys and touches may change what plays:
# a key or a touch there leaves the model's source to the next look.
SYSTEM_SCREENS = {"KVO_Loader", "KVO_DMB", "KVO_Extern", "KVO_Setup", "KVO_Backview", "DMB ListBox Window"}


# The keys the DMB program takes for its services: the arrows and the track
# keys step or change the service list's type, RETURN opens a channel, ESC a
# band scan; the seek keys reach it as the track keys while the radio's
# program does not run.
DMB_KEYS = {"up", "down", "left", "right", "enter", "escape", "prev", "nexttrack", "seekup", "seekdown"}


def dmb_hears(w, key, front):
    """The key reaches the DMB program: in front, or, from the home screen,
    the navigation or its status strip, as the running audio/video program
    the shell hands such keys to (the radio, disc, iPod and external video
    programs come before it)."""
    if key not in DMB_KEYS or not front:
        return False
    if "DMB" in front:
        return True
    if front not in ("KVO_Conductor", "NaviStatusWindow") and front not in w.navigation_titles:
        return False
    running = set(w.last_processes[0].values())
    before = {"Radio.exe", "discplayer.exe", "Ipod.exe", "Extern.exe"}
    return "DMB.exe" in running and not running & before


def dmb_key(w, key, front):
    """A key the DMB program may take: the service the user chose may have
    moved (or ESC's scan made a new list), which the look does not tell."""
    if dmb_hears(w, key, front):
        w.model.dmb_chosen(None)
        if key == "escape":
            w.model.dmb_list = None
    w.model.source_key(key)


def user_chose(w, sure=True):
    """The user chose a program (NEXT, PHONE bringing the phone's program,
    HOME from home starting again what it left, SETUP): the newest choice
    stands, and a disc the deck loaded under the camera, its start kept for
    reverse out, no longer starts then. `sure` False: the shell may not have
    taken the key for a choice, and the kept start may or may not come."""
    if sure:
        w.world.disc_held_at = None
        w.world.disc_held_maybe = False
    elif w.world.disc_held_at is not None:
        w.world.disc_held_maybe = True


def phone_key_chooses(w):
    """PHONE brings the phone's program only with a phone connected and no
    call (in a call it answers or ends it); VOXA editions have no such key."""
    m = w.model
    return not w.edition.voxa and m.phone_connected and not w.world.module_away and not w.world.call and \
        not m.call


def home_restarts(w):
    """HOME from the home screen starts again the program the last HOME left,
    or the first source program that runs: one runs nearly always (the radio
    each power-on starts), but the walk knows only what the last look saw."""
    running = getattr(w, "last_processes", ({}, []))[0].values()
    return any(PROGRAMS.get(name) in (1, 2, 3, 4, 5, 7, 8) for name in running)


def key_model(w, key, hold, front):
    """What a panel key asks of the shell, in the model: (key check, the
    key was a volume or mute key)."""
    m = w.model
    if key in ("next", "navi", "home") and (not hold or key != "next"):
        woke = m.wake_key()
        if woke:
            return "woke", False
        if woke is None:
            # A long MUTE the shell may have dropped left the screen either
            # way: the key only woke it, or did its own work. The model
            # follows its work, and nothing of it is judged.
            key_work_model(w, key, hold, front)
            return "woke", False
    return key_work_model(w, key, hold, front)


def key_work_model(w, key, hold, front):
    """What a panel key asks of the shell with the screen on."""
    m = w.model
    if key in ("volup", "voldown"):
        m.volume_key(1 if key == "volup" else -1, 2 if hold else 1)
        return None, not m.keys_dropped()
    if key == "mute":
        m.mute_key(hold)
        if m.screen_may_be_off():
            # The user wakes the screen the long MUTE turned off soon: while
            # it is off the shell drops the keys, and no key can be judged.
            w.world.releases.setdefault("screen off", 2)
        return None, not m.keys_dropped() and not (hold and not (w.edition.region in (0, 21) or w.edition.voxa))
    if m.keys_dropped():
        if key in ("next", "phone", "home"):
            m.unsure_source()
            user_chose(w, sure=False)
        if key == "home" and front == PHONE_SCREEN:
            # The shell may have heard it: HOME from home may bring the
            # phone's program later.
            m.home_gives_phone = True
        return None, False
    check = None
    if key == "next" and not hold:
        # NEXT steps to the next source whose button is on: the look takes it.
        m.unsure_source()
        # Where the navigation shares the screen with a player (region 1),
        # NEXT ends the shared layout instead of stepping the source: the
        # shell asks the player to leave it, and the navigation's answer
        # ends it (see navigation_answers_split).
        shared = w.edition.split and w.world.split_layout in (0, 1)
        if shared:
            w.world.split_asked = w.world.split_layout
        w.world.split_layout = None
        # Within a program start's launch guard (a second) the shell does
        # not act on NEXT: the photo viewer just started by its button stays.
        guarded = time.monotonic() - w.last_launch < LAUNCH_GUARD_SECONDS
        if front and front != "LoadingWindow" and not w.world.held_front() and not w.world.reverse and \
                not shared and not guarded:
            check = ("next", front)
        if not shared and not guarded:
            user_chose(w)
        w.world.camera_dismissed = True
        if not shared and (w.edition.voxa or w.edition.region not in (0, 21)):
            # The switch a second after the press starts the source's
            # program, whose launch guard then holds a NEXT pressed within
            # its second: the radio NEXT started stayed in front of a NEXT
            # 1.4 s after the first, by design.
            w.last_launch = max(w.last_launch, time.monotonic() + NEXT_SWITCH_SECONDS)
    elif key == "phone":
        # With a phone linked the Bluetooth program comes, and plays the
        # phone's music. The shell acts on the key's odd events: a press's
        # release and a long press's end alike, so a held PHONE brings it
        # too.
        m.unsure_source()
        user_chose(w, phone_key_chooses(w))
        w.world.camera_dismissed = True
        w.last_launch = time.monotonic()
    elif key == "navi":
        w.world.camera_dismissed = True
        # It starts the navigation when it does not run.
        w.last_launch = time.monotonic()
        if hold and not (w.edition.region in (0, 21) or w.edition.voxa):
            m.navi_voice ^= 1
    elif key == "home":
        w.world.camera_dismissed = True
        # HOME on the home screen starts the program it left for home again
        # (setup too, when HOME closed it), its long press setup: the
        # start's launch guard then holds the source buttons and a disc's
        # start for a second.
        w.last_launch = time.monotonic()
        if not hold:
            home_key_model(m, front)
            if front == "KVO_Conductor" and not (w.edition.region in (0, 21) or w.edition.voxa):
                user_chose(w, home_restarts(w))
        if hold and front == "KVO_Setup":
            # A long HOME in setup starts the touch calibration.
            m.unsure_source()
    elif key == "setup":
        # Setup's start holds them for its launch guard's second as well.
        w.last_launch = time.monotonic()
        if not hold:
            user_chose(w)
    elif key in ("seekup", "seekdown") and not hold and front == "KVO_Radio":
        check = ("seek", 0xCB if key == "seekup" else 0xCC)
    if front in SYSTEM_SCREENS and key not in ("setup", "navi", "beep"):
        m.unsure_source()
    if front and "DMB" in front:
        m.dmb_chosen(None)
    dmb_key(w, key, front)
    return check, False


def key_effect(w, key, hold, front, on_home=False, n=1):
    text = "%s %s%s" % ("hold" if hold else "press", key, " x%d fast" % n if n > 1 else "")
    check, volume, woke = None, False, False
    for _ in range(n):
        c, v = key_model(w, key, hold, front)
        if c == "woke":
            woke = True
            continue
        check, volume = check or c, volume or v
    if n > 1 and check and check[0] == "next":
        check = None
    asked, w.world.split_asked = w.world.split_asked, None
    if w.world.key_spoiled:
        # The line spoiled the key's frame: the shell never heard it, so it
        # is not judged (a NEXT after a disc ejected since the fault stayed
        # on its screen and was taken for a key that brought nothing).
        w.world.key_spoiled = False
        check, volume = None, False
        if asked is not None:
            w.world.split_layout = asked
    elif asked is not None:
        navigation_answers_split(w)
    # A key that only woke the screen the mute's long press turned off does
    # nothing else.
    home_from = front if key == "home" and not hold and n == 1 and not w.world.reverse and not woke else None
    return Effect(text, sound=key_sound(key, hold) or home_sound(w, key, on_home),
                  data={"dmb", "disc"} | keys_data([key]) if key != "home" else (),
                  home=key == "home" and not hold, key_volume=volume, key_check=check, home_from=home_from,
                  front=key in ("home", "next", "navi", "phone"))


def step_key(w):
    key = w.rng.choice(KEYS)
    hold = w.rng.random() < 0.15
    front = home_front(w) if key == "home" else front_now(w)
    on_home = key == "home" and front == "KVO_Conductor"
    if key == "home" and on_home:
        w.last_home_source = w.model.source
    press(w, key, hold)
    return key_effect(w, key, hold, front, on_home)


def step_home(w):
    front = home_front(w)
    on_home = front == "KVO_Conductor"
    press(w, "home")
    return key_effect(w, "home", False, front, on_home)


def step_wake(w):
    """HOME while the screen is off: it wakes the screen, and does nothing
    else."""
    front = home_front(w)
    press(w, "home")
    return key_effect(w, "home", False, front, front == "KVO_Conductor")


def step_key_repeats(w):
    key = w.rng.choice(["next", "volup", "voldown", "home", "setup", "navi", "phone", "down", "up", "mute"])
    n = w.rng.randint(2, 6)
    front = home_front(w) if key == "home" else front_now(w)
    on_home = key == "home" and front == "KVO_Conductor"
    for _ in range(n):
        press(w, key)
    e = key_effect(w, key, False, front, on_home or n > 1, n)
    e.home, e.home_from = False, None
    if key == "home":
        w.model.unsure_source()
    return e


def step_volume(w):
    key = w.rng.choice(["volup", "voldown", "mute", "volup", "voldown"])
    hold = w.rng.random() < 0.3
    front = front_now(w)
    press(w, key, hold)
    e = key_effect(w, key, hold, front)
    e.front = False
    return e


def step_next(w):
    """NEXT pressed: another source comes."""
    front = front_now(w)
    press(w, "next")
    return key_effect(w, "next", False, front)


def step_eject(w):
    """The panel's eject key: with a disc in, it leaves."""
    had = w.world.disc
    w.unit.sim("micom", "disc", 1)
    if had:
        w.world.disc = None
        w.model.unsure_source()
    return Effect("press eject" + ("" if had else " (no disc)"), sound=bool(had), data={"disc"},
                  key_check=("eject",) if had and not w.model.keys_dropped() else None)


# --- the screen --------------------------------------------------------------


def home_button_at(w, x, y):
    """The source whose home-screen button holds (x, y), or None."""
    for source, n in w.edition.home_slots().items():
        left, top, right, bottom = w.edition.button_rect(n)
        if left <= x < right and top <= y < bottom:
            return source
    if w.edition.internet or w.edition.fenwatch:
        if 36 <= x < 156 and 225 <= y < 385:
            return INTERNET
    return None


def home_tap_model(w, source):
    """A source's button released on the home screen starts or brings its
    source, unless the shell ignores it (a start within the last second,
    a restore under way) or its button is off: the look takes what came."""
    m = w.model
    if source is None:
        return
    if m.in_restore() or time.monotonic() - w.last_launch < LAUNCH_GUARD_SECONDS:
        m.unsure_source()
        return
    w.last_launch = time.monotonic()
    if source == SETUP:
        return
    if w.world.reverse:
        # The shell lets a source's button go while backstage's camera report
        # holds: it comes a moment after the gear, before the camera's screen
        # is over the home screen, and stays to reverse out, the camera closed
        # by HOME too. A tap in the first moment may still start its source:
        # the look takes what came.
        m.unsure_source()
        return
    if source in (IPOD, EXTERN, BLUETOOTH, TV) or (source == MOVIE and (w.edition.region in (0, 21) or
                                                                         w.edition.voxa)):
        # Buttons the shell turns off by the iPod, the phone's link, the
        # DVB-T module, the navigation: the look takes what came.
        m.unsure_source()
        return
    m.choose(source)


def touch_model(w, front, points, drag=False, setup=None):
    """What touches ask in the model: nothing in a stand-in, a source on the
    home screen, a setting in setup (`setup`: what the walk knew of it as
    the touches began, else read now); in the system's other programs the
    look takes what came."""
    m = w.model
    if getattr(w, "front_moving", False):
        # A hurried step before may be bringing another screen forward: the
        # touch lands on that one or on the one going, the walk cannot say:
        # on the home screen coming, at a button that starts a program.
        m.unsure_source()
        w.last_launch = time.monotonic()
        m.volume_sure = False
        m.unsure_settings()
        m.dmb_chosen(None)
        m.dmb_list = None
        if setup_runs(w, front):
            m.unsure_phone()
        w.forget_setup()
        return
    shown = getattr(w, "last_windows", [])
    if any(x.title == front and x.depth == 0 and getattr(x, "visible", False) and 0 < getattr(x, "width", 800) < 800
           for x in shown) and \
            any(x.title == "KVO_Setup" for x in shown):
        # A player sharing the screen (a split layout) covers part of it: a
        # touch beside it meets setup under it, whose controls and tabs the
        # walk cannot place (a source offset, setup's tab changed).
        m.unsure_settings()
        if not w.edition.voxa:
            m.unsure_phone()
        w.forget_setup()
    if front in STAND_IN_WINDOWS or front in w.navigation_titles:
        return
    if front and "DMB" in front:
        # The DMB program's touches choose services and edit its lists.
        m.dmb_chosen(None)
        m.dmb_list = None
    if front == "KVO_Conductor":
        if drag or len(points) > 1:
            # Any of them may have started a source, whose launch guard then
            # holds NEXT and the buttons for a second.
            m.unsure_source()
            w.last_launch = time.monotonic()
            return
        home_tap_model(w, home_button_at(w, *points[0]))
        return
    if front == "KVO_Setup":
        state = setup if setup is not None else w.setup_state()
        for i, (x, y) in enumerate(points):
            what = state.touch(x, y)
            if what[0] == "leave" and not drag and i + 1 < len(points):
                # Setup closes at the first touch: the taps after it land on
                # the screen it leaves for (a source's button on the home
                # screen, a program's own volume buttons), which the look
                # takes.
                setup_model(w, state, what)
                m.unsure_source()
                m.volume_sure = False
                return
            if drag:
                # A drag presses at its start and lets go at its end: the
                # toggles and choices act at the press, the buttons at a
                # release over them, the tabs and the menu at the press.
                end = state.touch(*points[-1])
                if what[0] == "control" and what[2][0] in TOUCH_CONTROLS:
                    pass
                elif what[0] == "control" and end == what:
                    pass
                elif what[0] in ("tab", "page", "control", "leave"):
                    state.lost = True
                    what = ("unknown", state.tab, state.pages[state.tab])
                setup_model(w, state, what)
                break
            setup_model(w, state, what)
            if what[0] == "leave" and (x, y) != points[-1]:
                # Setup closes in its own time: the taps after it land on
                # setup still or on what comes in front, the walk cannot say.
                m.unsure_settings()
                m.unsure_source()
                m.volume_sure = False
                break
        return
    # The system's own programs forward their volume and mute buttons to the
    # shell as keys: what a touch there did is the look's to take.
    m.unsure_source()
    m.volume_sure = False
    if front not in SYSTEM_SCREENS:
        # A pop-up of the shell whose shape the walk does not know (the
        # status strip over the home screen) lets a touch beside it reach the
        # home screen under it, whose button starts a program: its launch
        # guard then holds a NEXT for a second (the phone's program a tap
        # started 0.1 s before stayed in front of NEXT, by design).
        w.last_launch = time.monotonic()


def setup_runs(w, front):
    """Setup, with its Bluetooth page, may take a touch: it is in front or
    was up at the last look (outside the VOXA editions, whose phone system
    has no such page)."""
    if front != "KVO_Setup" and not any(x.title == "KVO_Setup" for x in getattr(w, "last_windows", [])):
        return False
    return not w.edition.voxa


def setup_model(w, state, what):
    """A touch in setup, as the model follows it."""
    m = w.model
    kind = what[0]
    if kind in ("tab", "page"):
        state.apply(what)
    elif kind == "control":
        setup_control(w, what[1], what[2])
    elif kind == "leave":
        w.forget_setup()
    elif kind == "unknown":
        tab, page = what[1], what[2]
        if state.lost or tab == setup_pages.AUDIO:
            # The user equaliser's bands (or whatever a lost page sets): the
            # next look takes the sound settings from the chips.
            m.unsure_settings()
        if state.lost or (tab == setup_pages.SCREEN and page in (2, 4)):
            # The zone page routes the rear zone; the touch adjustment may
            # start a calibration.
            m.unsure_source()
        if state.lost or (tab == setup_pages.SYSTEM and page == (3 if w.edition.voxa else 4)):
            # The ETC page holds the phone-mute setting.
            m.phone_mute_setting = None
        if (state.lost or (tab == setup_pages.SYSTEM and page == setup_pages.PHONE_PAGE)) and not w.edition.voxa:
            # The Bluetooth page's buttons connect, disconnect and delete
            # the phone chosen in its list: a phone deleted there is not
            # the module's to bring back at the next power-on.
            m.unsure_phone()
        if tab == setup_pages.VERSION:
            m.unsure_source()


# The sound pages' controls that act at the press (touch rectangles), not at
# a release over a button.
TOUCH_CONTROLS = {"loudness", "bass", "virtual", "preset", "navi"}


def setup_control(w, page, key):
    m = w.model
    name = key[0]
    if page == setup_pages.SPEAKER:
        m.speaker(name, key[1])
    elif page == setup_pages.SUB:
        m.sub(name, key[1])
    elif page == setup_pages.EQ_SELECT:
        m.eq_preset(key[1] if name == "preset" else 0)
    elif page == setup_pages.SRC_OFFSET:
        if name == "default":
            m.offset(None, 0)
        else:
            columns = setup_pages.OFFSET_COLUMNS_VOXA if w.edition.voxa else setup_pages.OFFSET_COLUMNS
            m.offset(columns[key[1]], key[2])
    elif page == setup_pages.VOICE:
        if name == "call":
            m.call_voice(key[1])
        else:
            m.navi_voice = key[1]


def touch_effect(w, text, front, points, drag=False, setup=None):
    """A touch changes what its window lets it: nothing in a stand-in, the
    source on the home screen, anything in the system's own programs."""
    touch_model(w, front, points, drag, setup)
    # A touch on the camera's own buttons may close it.
    if front == "KVO_Backview":
        w.world.camera_dismissed = True
    if getattr(w, "front_moving", False):
        return Effect(text + " while the screen changes", sound=True, data=ANY_GROUPS, front=True)
    if front in STAND_IN_WINDOWS or front in w.navigation_titles:
        return Effect(text + " on " + front, front=True)
    if front == "KVO_Conductor":
        return Effect(text + " on the home screen", sound=True, data={"dmb", "disc"}, front=True)
    return Effect(text + " on " + (front or "nothing"), sound=True, data=ANY_GROUPS, front=True)


def step_tap_source(w):
    buttons = w.edition.home_buttons()
    source = w.rng.choice(sorted(buttons))
    x, y = buttons[source]
    front, setup = w.front_and_setup()
    w.unit.hu("tap", x, y)
    return touch_effect(w, "tap %s (%d,%d)" % (SOURCE_NAMES[source], x, y), front, [(x, y)], setup=setup)


def step_tap(w):
    # Every draw is taken whatever the screen shows, so that a seed takes the
    # same draws: the window in front only decides which of them is used.
    aim, pick = w.rng.random(), w.rng.random()
    x, y = w.rng.randrange(800), w.rng.randrange(480)
    hold = w.rng.choice([0, 0, 0, 300, 1200, 2500])
    front, setup = w.front_and_setup()
    buttons = w.screens.get(front)
    if buttons and aim < 0.7:
        x, y = buttons[int(pick * len(buttons))]
    if hold:
        w.unit.hu("tap", "--hold", hold, x, y)
    else:
        w.unit.hu("tap", x, y)
    return touch_effect(w, ("hold %d ms at" % hold if hold else "tap") + " (%d,%d)" % (x, y), front, [(x, y)],
                        setup=setup)


def step_drag(w):
    x1, y1 = w.rng.randrange(800), w.rng.randrange(480)
    # Mostly along one axis, as a slider or a list is dragged.
    along = w.rng.choice(["x", "y", "any"])
    x2 = w.rng.randrange(800) if along != "y" else x1
    y2 = w.rng.randrange(480) if along != "x" else y1
    ms = w.rng.choice([100, 400, 1500])
    front, setup = w.front_and_setup()
    w.unit.hu("drag", "--ms", ms, x1, y1, x2, y2)
    return touch_effect(w, "drag (%d,%d) to (%d,%d) in %d ms" % (x1, y1, x2, y2, ms), front, [(x1, y1), (x2, y2)],
                        drag=True, setup=setup)


def step_taps_fast(w):
    points = [(w.rng.randrange(800), w.rng.randrange(480)) for _ in range(w.rng.randint(2, 5))]
    # Setup is read before the taps: one of them may close it.
    front, setup = w.front_and_setup()
    for x, y in points:
        w.unit.hu("tap", x, y)
    return touch_effect(w, "taps " + " ".join("(%d,%d)" % p for p in points), front, points, setup=setup)


# --- setup's sound pages -------------------------------------------------------

SETTING_PAGES = [setup_pages.SPEAKER] * 5 + [setup_pages.EQ_SELECT] * 2 + [setup_pages.SRC_OFFSET, setup_pages.VOICE,
                                                                           setup_pages.SUB]


def open_setup(w):
    """Setup in front, its program's pid; the SETUP key brings it."""
    def up():
        front = [x for x in w.unit.windows() if x.foreground]
        return front and front[0].title == "KVO_Setup"

    for _ in range(2):
        if not up():
            # With no setup program running, the one the key starts is on
            # its first tab; one running behind comes forward as it was.
            w.setup_state()
            press(w, "setup")
            if w.unit.wait_for(up, 10, 0.2) is None:
                return None
            # Setup's start holds the source buttons for the launch guard's
            # second, a disc put in among them.
            w.last_launch = time.monotonic()
        w.unit.idle(5000)
        # A source started before the key (NEXT's, under its loading
        # pop-up) comes forward over setup as it reports up, by design: the
        # user, seeing it, presses SETUP again; a touch meant for setup
        # would land on the source's screen.
        if up():
            return w.setup_state()
    return None


def to_sound_page(w, state, page, settle=False):
    """Setup's sound page `page` in front, the way the user goes there."""
    if state.tab != setup_pages.AUDIO:
        w.unit.hu("tap", *setup_pages.TAB_CENTRES[setup_pages.AUDIO])
        state.apply(("tab", setup_pages.AUDIO))
        w.unit.idle(3000)
    if state.lost:
        # Where a drag or a touch the walk could not place left setup, the
        # walk does not know: it goes to the page the way the user would.
        w.unit.hu("tap", *setup_pages.TAB_CENTRES[setup_pages.SCREEN])
        w.unit.idle(2000)
        w.unit.hu("tap", *setup_pages.TAB_CENTRES[setup_pages.AUDIO])
        state.tab, state.lost = setup_pages.AUDIO, False
        state.pages[setup_pages.AUDIO] = -1
        w.unit.idle(3000)
    if state.pages[setup_pages.AUDIO] != page:
        w.unit.hu("tap", *setup_pages.SetupState.menu_point(state, page))
        state.apply(("page", setup_pages.AUDIO, page))
        if settle:
            w.unit.idle(3000)


def step_setting(w, page=None, names=None):
    """The user changes one sound setting on its setup page, as the page
    says it changes, and looks at the page (on `page`, one of the controls
    `names` when given)."""
    drawn = w.rng.choice(SETTING_PAGES)
    page = drawn if page is None else page
    pick = w.rng.random()
    state = open_setup(w)
    if state is None:
        w.model.unsure_source()
        return Effect("the SETUP key: setup did not come", sound=True, front=True)
    controls = sorted(k for k in state.page_controls(page) if names is None or k[0] in names)
    w.world.setting_page = page
    key = controls[int(pick * len(controls))]
    to_sound_page(w, state, page, settle=True)
    # The page shows what the user set before.
    w.pending += w.look_at_setup(page, fresh=True)
    if front_now(w) != "KVO_Setup":
        # Another screen came over setup on its way (a NEXT still pending
        # brings its source): the taps were that screen's.
        w.forget_setup()
        w.model.unsure_source()
        w.model.volume_sure = False
        return Effect("setup's %s page: another screen came over setup" % setup_pages.PAGE_NAMES[page],
                      sound=True, front=True, data=ANY_GROUPS)
    w.unit.hu("tap", *state.control_point(page, key))
    setup_control(w, page, key)
    # The setting goes to the settings files at the next save: its bytes
    # there are judged by the values the user set (saved_model), not as a
    # change no step made.
    return Effect("setup's %s page: %s" % (setup_pages.PAGE_NAMES[page], " ".join(str(k) for k in key)),
                  front=True, setup_page=page, data={"settings"})


def step_setup_again(w):
    """Setup left and opened again on a sound page: it shows the user's
    values (owed after a power-on: the page of the setting the user changed
    last, where a setting the power-off did not keep shows)."""
    page = w.rng.choice(SETTING_PAGES)
    owed, w.world.setup_look_page = w.world.setup_look_page, None
    page = page if owed is None else owed
    front = home_front(w)
    press(w, "home")
    # The way to setup starts with HOME, which from the home screen is the
    # shell's HOME like any other: it may start the source a call left.
    # A HOME that woke the screen did only that, and wakes it whatever else
    # holds the keys: the model's screen is on again either way.
    woke = w.model.wake_key()
    if woke is False and not w.model.keys_dropped():
        home_key_model(w.model, front)
    w.unit.idle(5000)
    w.forget_setup()
    state = open_setup(w)
    if state is None:
        w.model.unsure_source()
        return Effect("setup left and opened again: setup did not come", sound=True, front=True)
    # A HOME that did not close setup leaves it where it was, which the
    # walk only knows when it saw the program start.
    to_sound_page(w, state, page)
    return Effect("setup left and opened again on its %s page" % setup_pages.PAGE_NAMES[page], front=True,
                  setup_page=page)


# --- power ---------------------------------------------------------------------


def clear_micom_badsum(w):
    """A bad checksum a line-fault step armed on the micom's next frames is
    taken back before the key turns: the micom tells each power state once,
    and a spoiled one leaves the unit off with the ignition on (or on with it
    off), which the promises would then lay on the unit."""
    w.unit.sim("micom", "badsum", "0")


SHELL_SCREENS = {"KVO_MsVoxa", "KVO_Rear_Media", "KVO_Satradio", "KVO_XMRadio"}


def record_power_off(w):
    """The model's record of a power-off, from the windows the user saw and
    the disc's place."""
    # The shells that run from the shell's start keep their screens hidden
    # until their source plays.
    # (In region 1 a player shares the screen with the navigation: any size.)
    shown = {x.title for x in w.unit.windows() if x.depth == 0 and (x.visible or x.title not in SHELL_SCREENS)}
    w.model.disc_place = None
    # The player goes on where it was on a track or file disc only: a DVD's
    # place is its deck's, and the shell stops a deck left without its
    # player for ten seconds (the player is closed while the power is off,
    # and started again only by the restore), which ends the DVD's resume.
    if w.model.source == 2 and w.world.disc and w.world.disc != "dvd" and w.model.source_sure:
        from promises import deck_place
        w.model.disc_place = deck_place(w.unit.sim_text("deck", "state"))
        w.model.disc_place_at = time.monotonic()
    starting = time.monotonic() - w.last_launch < STARTING_SECONDS
    w.model.power_off(shown, held=w.world.restore_held, navigation=bool(shown & w.navigation_titles),
                      starting=starting)


def step_ignition_off(w):
    clear_micom_badsum(w)
    record_power_off(w)
    w.unit.sim("micom", "power", "off")
    w.world.ignition = False
    w.world.releases["ignition"] = w.rng.randint(1, 3)
    w.world.off_since = time.monotonic()
    return Effect("ignition off", save=True)


def step_ignition_on(w):
    park, w.world.park = w.world.park, 0
    time.sleep(max(0.0, w.world.off_since + park - time.monotonic()))
    clear_micom_badsum(w)
    w.unit.sim("micom", "power", "on")
    w.world.ignition = True
    w.world.powered_on()
    w.model.power_on()
    w.world.releases.pop("ignition", None)
    owe_setup_look(w)
    return Effect("ignition on", sound="power")


def step_quick_cycles(w):
    n = w.rng.randint(1, 3)
    gaps = [w.rng.choice([0.05, 0.3, 1.0, 2.5]) for _ in range(2 * n)]
    clear_micom_badsum(w)
    for i in range(n):
        record_power_off(w)
        w.unit.sim("micom", "power", "off")
        time.sleep(gaps[2 * i])
        w.unit.sim("micom", "power", "on")
        w.model.power_on()
        time.sleep(gaps[2 * i + 1])
    w.world.powered_on()
    owe_setup_look(w)
    return Effect("%d quick ignition cycles (gaps %s s)" % (n, ", ".join("%g" % g for g in gaps)),
                  sound="power", save=True)


def step_cranking(w):
    # Starting the engine drops the accessory line for a moment, right after
    # the power came on.
    gap = w.rng.choice([0.1, 0.4, 0.8])
    clear_micom_badsum(w)
    record_power_off(w)
    w.unit.sim("micom", "power", "off")
    time.sleep(1.0)
    w.unit.sim("micom", "power", "on")
    w.model.power_on()
    time.sleep(gap)
    w.unit.sim("micom", "acc", "off")
    time.sleep(0.2)
    w.unit.sim("micom", "acc", "on")
    w.world.powered_on()
    return Effect("ignition on, then the accessory line dropped %g s after" % gap, sound="power", save=True)


def step_hold_across_power(w):
    """Something that holds the unit (reverse gear, the phone-mute input, a
    navigation prompt, a call) still on when the ignition goes off and comes
    back: the unit owes the same on the other side of the cycle (the camera
    again, the sound still held, the call's end giving the user's back)."""
    holds = []
    if not w.world.reverse:
        holds.append(step_reverse)
    if not w.world.guidance:
        holds.append(step_guidance)
    if w.edition.voxa:
        if not w.world.voxa_call:
            holds.append(step_voxa_call)
    else:
        if not w.world.phone_mute:
            holds.append(step_phone_mute)
        if not w.world.phone_call and not w.world.module_away:
            holds.append(lambda w: call_step(w, w.rng.choice(["in", "out"])))
    hold = w.rng.choice(holds)
    gap = w.rng.choice([0.5, 2.0, 5.0])
    held = hold(w)
    time.sleep(1.0)
    step_ignition_off(w)
    time.sleep(gap)
    on = step_ignition_on(w)
    sound = True if held.sound is True else "power"
    return Effect("%s, then the ignition off for %g s and on" % (held.text, gap), sound=sound, save=True,
                  data=held.data | on.data, front=held.front, power_on=True)


def step_restart(w):
    w.stop_unit()
    w.start_unit()
    owe_setup_look(w)
    # The stop judged its save (the walk's stop_unit).
    return Effect("hu stop; hu start", sound="power")


# --- across a power-off --------------------------------------------------------
# What the user set or played just before the power goes: the power-off
# comes at the next step (the ignition, or `hu stop` and `hu start`), after a
# look has seen it in force, so that what comes back is judged against it.

POWER_OFF_WAYS = ["power off", "power off", "stop start"]


def power_goes_next(w, how):
    w.world.releases[how] = 1


def step_setting_across_power(w):
    """The fader, the balance, the loudness or the bass extension set on
    setup's speaker page, or an equaliser preset, and the power goes."""
    how = w.rng.choice(POWER_OFF_WAYS)
    if w.rng.random() < 0.25:
        effect = step_setting(w, setup_pages.EQ_SELECT, {"preset"})
    else:
        effect = step_setting(w, setup_pages.SPEAKER, {"fader", "balance", "loudness", "bass"})
    power_goes_next(w, how)
    effect.text += ", the power to go next"
    return effect


# How long the car stays parked after a power-off the walk lets last: the
# shell stops a deck left without its player for ten of its one-second
# polls.
PARK_SECONDS = 20
# The disc player's time bar: a touch there plays the item from the time at
# that share of its length.
TIME_BAR_LEFT, TIME_BAR_RIGHT, TIME_BAR_Y = 346, 621, 416


def step_media_across_power(w):
    """A DVD, a file disc or the iPod plays when the power goes: the power-on
    gives back the same source, at its place on the disc."""
    kinds = ["dvd", "mp3", "video"] + ([] if w.edition.voxa else ["ipod"])
    kind = w.rng.choice(kinds)
    how = w.rng.choice(POWER_OFF_WAYS)
    # The user listens a while, and may skip to the next track or file: a
    # disc given back from its start then shows. Or moves the film on by a
    # touch on the player's time bar: a place far into the item, which a
    # disc started over cannot reach while the power-on's look waits.
    listen, skip = w.rng.choice([8, 16]), w.rng.random() < 0.5
    bar = w.rng.choice([None, 0.3, 0.45, 0.6])
    power_goes_next(w, how)
    # The car is parked a while, as it is between drives: a deck left
    # without its player that long is stopped by the shell, and the player
    # that comes back has the place to give back itself.
    if how == "power off":
        w.world.park = PARK_SECONDS
    if kind != "ipod":
        if w.world.disc:
            w.unit.sim("deck", "eject")
            w.world.disc = None
            time.sleep(1.0)
        effect = insert_disc(w, kind)
        # A player that ran already takes the disc itself, which the look
        # then takes as the source: the user plays it all the same.
        if (w.model.source == DISC and w.model.source_sure) or front_now(w) == "KVO_Loader":
            time.sleep(listen / 2)
            if skip:
                press(w, "nexttrack")
                effect.text += ", the next track"
            # (The split layout's half screen has no time bar.)
            if bar is not None and kind != "dvd" and front_now(w) == "KVO_Loader" and not w.edition.split:
                x = TIME_BAR_LEFT + int(bar * (TIME_BAR_RIGHT - TIME_BAR_LEFT))
                # The first touch brings the controls back over a film's
                # picture; on them it is the second's place.
                w.unit.hu("tap", x, TIME_BAR_Y)
                time.sleep(0.7)
                w.unit.hu("tap", x, TIME_BAR_Y)
                effect.text += ", moved on to %d%% of it" % (bar * 100)
            time.sleep(listen / 2)
        effect.text += ", %d s played, the power to go next" % listen
        return effect
    if not w.world.ipod:
        w.world.ipod, w.world.ipod_since = True, time.monotonic()
        w.unit.sim("ipod", "plug")
        # The shell turns the iPod's button on once the iPod has told who it
        # is, which takes some seconds on a loaded machine.
        time.sleep(8.0)
    if not home_screen_in_front(w):
        press(w, "home")
        w.unit.idle(3000)
    front = w.front_title()
    x, y = w.edition.home_buttons().get(IPOD, (None, None))
    if x is None:
        w.model.unsure_source()
        return Effect("iPod docked: no iPod button, the power to go next", sound=True, front=True)
    w.unit.hu("tap", x, y)
    return touch_effect(w, "iPod chosen (%d,%d), the power to go next" % (x, y), front, [(x, y)])


def step_dmb_across_power(w):
    """A DMB service chosen, and the power goes: the driver gives it back."""
    how = w.rng.choice(POWER_OFF_WAYS)
    effect = step_dmb_select(w)
    power_goes_next(w, how)
    effect.text += ", the power to go next"
    return effect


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
    if engage:
        w.world.releases["reverse"] = w.rng.randint(1, 3)
    disc = not engage and held_disc_starts(w, held_restore)
    if held_restore:
        w.world.restore_held = False
        w.world.restore_resumed = now
    if held_restore or disc:
        return Effect("reverse gear out", sound=True, data={"settings", "disc"}, front=disc)
    return Effect("reverse gear " + ("engaged" if engage else "out"))


def held_disc_starts(w, held_restore):
    """Reverse out: a disc the deck loaded under the camera, with no program
    the user chose since, starts its player now. The model knows it where
    nothing else moves the source in the same moment."""
    at, w.world.disc_held_at = w.world.disc_held_at, None
    maybe, w.world.disc_held_maybe = w.world.disc_held_maybe, False
    if at is None or not w.world.disc or at < w.world.power_since or not w.world.ignition or \
            not w.world.unit_up:
        return False
    m = w.model
    if maybe or held_restore or w.edition.voxa or m.call or m.voxa_call or w.world.phone_mute or w.world.call or \
            w.world.phone_call:
        m.unsure_source()
    else:
        m.choose(DISC)
        w.last_launch = time.monotonic()
    return True


def held_disc_freed(w):
    """The shell takes the camera's window gone (a key or a touch closed it)
    for the camera's end: a disc kept for reverse out may start now, and
    the look takes what came."""
    if w.world.reverse and w.world.camera_dismissed and w.world.disc_held_at is not None:
        w.model.unsure_source()
        # A program brought over the camera (a ring's, or one a key the shell
        # may not have taken for a choice) leaves the camera's window under
        # it, which holds the start still: it may come at reverse out.
        if w.world.disc_held_maybe or any(x.title == "KVO_Backview" for x in w.unit.windows()):
            w.world.disc_held_maybe = True
        else:
            w.world.disc_held_at = None


def step_phone_mute(w):
    active = not w.world.phone_mute
    w.world.phone_mute = active
    w.unit.sim("micom", "avport", "0x%02X" % w.world.avport())
    w.model.phone_mute_input(active)
    if active:
        w.world.releases["phone mute"] = w.rng.randint(1, 2)
    # The input mutes with the user's mute, which the audio manager keeps.
    return Effect("phone-mute input " + ("active" if active else "released"), data={"settings"})


def step_guidance(w):
    start = not w.world.guidance
    w.unit.hu("send", "KVO_Conductor", "NAV_VOICE_GUIDANCE", 1 if start else 0)
    w.world.guidance = start
    if start:
        w.world.releases["guidance"] = w.rng.randint(1, 2)
    return Effect("navigation voice guidance " + ("starts" if start else "ends"))


def navigation_runs(w):
    running, _ = w.unit.processes()
    return bool(w.navigation_program) and w.navigation_program in running.values()


def step_split(w):
    # The navigation's broadcast of its layout (region 1): -1 swaps the
    # front, 0 and 1 share the screen with the player, 2 takes it whole.
    layout = w.rng.choice([-1, 0, 0, 1, 2, 2])
    if not navigation_runs(w):
        # Only a navigation that runs tells its layout. The shell takes the
        # broadcast from whoever sends it: a shared layout told with none
        # running has no navigation to end it, and the shell's NEXT would
        # ask the player to leave it for good, stepping no source.
        return Effect("the navigation's split layout %d: no navigation runs" % layout)
    # A broadcast names no window: hu takes the word before the message
    # and goes to every top-level window.
    w.unit.hu("send", "--broadcast", "all", "UXD_MSG_BROADCAST", 1010, layout)
    # -1 only swaps which of the two is in front: the layout stays.
    if layout != -1:
        w.world.split_layout = layout
    return Effect("the navigation's split layout %d" % layout, front=True)


def navigation_answers_split(w):
    """NEXT in the shared layout: the shell asks the player to leave it, the
    player asks the navigation, and the navigation takes the whole screen
    and tells so (layout 2), after which NEXT steps the source again. The
    unit's navigation is a stand-in that does not answer: the walk, which
    tells the navigation's layouts, tells its answer too. Without it the
    shell stays shared and drops every NEXT after."""
    if not navigation_runs(w):
        # A navigation gone ends the shared layout in the shell itself.
        return
    w.unit.idle(3000)
    w.unit.hu("send", "--broadcast", "all", "UXD_MSG_BROADCAST", 1010, 2)


# --- the phone ---------------------------------------------------------------


def call_to(w, state):
    """The phone's call as the walk made it, and what the shell makes of it
    in the model: a ringing call and one in the car play the phone at the
    call volume (on the handset it is a call still); at its end the user's
    sound is back."""
    was, w.world.phone_call = w.world.phone_call, state
    if state and not was:
        w.world.phone_kept = state != 1 or any(x.foreground and x.title == PHONE_SCREEN
                                               for x in getattr(w, "last_windows", []))
        w.world.phone_closing = False
    elif not state and was:
        w.world.phone_closing = not w.world.phone_kept
    if state:
        if not w.world.ignition:
            # The shell is told of a call while the power is off: what it
            # makes of it at the power-on is not the user's to know.
            w.world.call_over_power = True
        w.model.call_starts()
        w.world.releases.setdefault("call", w.rng.randint(1, 3))
    else:
        w.model.call_ends()
        w.world.call_over_power = False
        w.world.releases.pop("call", None)


def step_phone_link(w):
    what = w.rng.choice(["connect", "connect", "drop", "unpair"])
    if what == "connect":
        w.unit.sim("bt", "pair", PHONE)
        w.unit.sim("bt", "connect", PHONE)
        w.model.phone_paired = w.model.phone_connected = True
    elif what == "drop":
        w.unit.sim("bt", "drop")
        w.model.phone_connected = False
    else:
        w.unit.sim("bt", "unpair", PHONE)
        w.model.phone_paired = w.model.phone_connected = False
    return Effect("the phone: " + what, data={"phone"})


def step_call(w):
    # What the phone does next follows the call the walk made it have (the
    # module's own view may differ: a reset ends its call).
    now = w.world.phone_call
    what = w.rng.choice({0: ["in", "in", "out", "missed"], 1: ["answer", "answer", "end"],
                         2: ["car", "end", "end"], 3: ["handset", "end", "end", "end"]}[now])
    if not now:
        text = w.unit.sim_text("bt", "state")
        if "\ninitialised 1" not in "\n" + text:
            # A module the unit has not set up again (just back, its link
            # starting over) has no phone: the call rings in the driver's
            # pocket, not through the car, and the unit, which takes the
            # link's start for the end of any call, rightly knows of none.
            return Effect("call %s: the module not set up, the car hears nothing" % what)
        if "(connected)" not in text:
            # A call reaches the car through a linked phone: the user links
            # it first, as with a whole call.
            w.unit.sim("bt", "pair", PHONE)
            w.unit.sim("bt", "connect", PHONE)
            w.model.phone_paired = w.model.phone_connected = True
            time.sleep(1.0)
    return call_step(w, what)


def step_end_call(w):
    """The call the walk made ends: a call is not left on for long."""
    return call_step(w, "end")


def call_step(w, what):
    ran = phone_program_ran(w)
    if what == "in":
        w.unit.sim("bt", "call", "in", "01055501234")
        call_to(w, 1)
    elif what == "missed":
        # A caller who gives up in the first ring: the call is over while
        # the phone's program the ring started is still coming up.
        w.unit.sim("bt", "call", "in", "01055501234")
        w.unit.sim("bt", "call", "end")
        call_to(w, 1)
        call_to(w, 0)
    elif what == "answer":
        w.unit.sim("bt", "call", "answer")
        call_to(w, 3)
    elif what == "handset":
        w.unit.sim("bt", "call", 2)
        call_to(w, 2)
    elif what in ("car", "out"):
        w.unit.sim("bt", "call", 3)
        call_to(w, 3)
    else:
        w.unit.sim("bt", "call", "end")
        call_to(w, 0)
    # A ringing phone brings the phone's screen, over the camera too.
    if what != "end":
        w.world.camera_dismissed = True
    return Effect("call " + what, sound=what in ("end", "missed") and ran, data={"phone"},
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
    w.model.phone_paired = w.model.phone_connected = True
    ran = phone_program_ran(w)
    time.sleep(1.0)
    done = []
    if incoming:
        w.unit.sim("bt", "call", "in", "01055501234")
        call_to(w, 1)
        time.sleep(ring)
        done.append("rings %g s" % ring)
        if answered:
            w.unit.sim("bt", "call", "answer")
            call_to(w, 3)
            done.append("answered")
    else:
        w.unit.sim("bt", "call", 3)
        call_to(w, 3)
        done.append("dialled on the phone")
    sound, link_lost, volume = False, False, False
    if answered or not incoming:
        for action, gap in zip(actions, gaps):
            time.sleep(gap)
            if action == "handset":
                w.unit.sim("bt", "call", 2)
                call_to(w, 2)
            elif action == "car":
                w.unit.sim("bt", "call", 3)
                call_to(w, 3)
            elif action == "module":
                w.unit.sim("bt", "unplug")
                time.sleep(away)
                w.unit.sim("bt", "plug")
                w.world.bt_back = time.monotonic()
                action = "the module away %d s" % away
                link_lost = True
                # The module's reset ends its call; what the shell made of
                # the volume meanwhile is its own.
                w.model.volume_sure = False
            elif action != "wait":
                press_in_call(w, action)
                sound = sound or key_sound(action)
                # The call ended with the phone's link: HOME on the home
                # screen brings back the source it left, the phone's
                # program, and with no call its sound is the phone's music.
                sound = sound or (action == "home" and link_lost)
            done.append(action)
    w.unit.sim("bt", "call", "end")
    call_to(w, 0)
    # HOME pressed from the call's screen left the phone's program as the
    # source HOME gives back: the next HOME on the home screen brings it,
    # and its sound is the phone's music.
    w.model.home_gives_phone = link_lost or "home" in done
    done.append("ended")
    w.world.camera_dismissed = True
    return Effect("a call: " + ", ".join(done), sound=sound or ran or phone_program_ran(w),
                  data={"phone"} | keys_data(done), front=True)


def step_call_module_away(w):
    """A call in the car, and the module goes away in its middle: the next
    look comes while it is away; the step after brings it back and ends
    the call."""
    w.unit.sim("bt", "pair", PHONE)
    w.unit.sim("bt", "connect", PHONE)
    w.model.phone_paired = w.model.phone_connected = True
    time.sleep(1.0)
    w.unit.sim("bt", "call", "in", "01055501234")
    call_to(w, 1)
    time.sleep(w.rng.choice([0.5, 2.0]))
    w.unit.sim("bt", "call", "answer")
    call_to(w, 3)
    time.sleep(w.rng.choice([0.5, 2.0]))
    how = w.rng.choice(["unplug", "silence"])
    module_goes(w, how)
    w.world.releases.pop("call", None)
    w.world.camera_dismissed = True
    # The unit's keep-alive misses the module some times in a row and lets
    # it go, and the call with it: nothing the module says reaches the unit
    # any more, its call's end neither. The user, whose phone goes on with
    # the call, has the car's sound back.
    time.sleep(MODULE_LOST_SECONDS)
    w.model.call_ends()
    w.world.unit_call_lost = True
    return Effect("a call in the car, and the Bluetooth module %s in its middle for %d s" %
                  ("unplugged" if how == "unplug" else "silent", MODULE_LOST_SECONDS), sound=True, data={"phone"},
                  front=True)


def module_goes(w, how):
    """The Bluetooth module unplugged or silent, until the step the walk
    brings it back with: the next look comes while it is away."""
    w.unit.sim("bt", how if how == "unplug" else "silence", *([] if how == "unplug" else ["on"]))
    w.world.module_away = how
    w.world.module_away_since = time.monotonic()
    w.world.releases["module back"] = 1


def step_module_back(w):
    """The module comes back, and a call it had in its middle ends."""
    if w.world.module_away == "unplug":
        w.unit.sim("bt", "plug")
    else:
        w.unit.sim("bt", "silence", "off")
    w.world.module_away = False
    w.world.unit_call_lost = False
    w.world.bt_back = time.monotonic()
    if not w.world.phone_call:
        return Effect("the Bluetooth module back", data={"phone"})
    time.sleep(2.0)
    w.unit.sim("bt", "call", "end")
    call_to(w, 0)
    # What the shell heard of the call while the module was away is the
    # module's next report: the volume it gives back is the user's.
    return Effect("the Bluetooth module back, the call ended", sound=True, data={"phone"}, front=True)


def step_prompt(w):
    """A guidance prompt, and what the user does while it speaks."""
    actions = [w.rng.choice(["mute", "volup", "voldown", "home", "wait", "ring"])
               for _ in range(w.rng.randint(0, 3))]
    gaps = [w.rng.choice([0.2, 1.0, 2.5]) for _ in actions]
    w.unit.hu("send", "KVO_Conductor", "NAV_VOICE_GUIDANCE", 1)
    done, sound, volume = ["starts"], False, False
    for action, gap in zip(actions, gaps):
        time.sleep(gap)
        if action == "ring":
            w.unit.sim("bt", "call", "in", "01055501234")
            time.sleep(1.0)
            w.unit.sim("bt", "call", "end")
            action = "a call rang and ended"
            w.world.camera_dismissed = True
            if not w.edition.voxa and not w.world.phone_call:
                # The ring started the phone's program and its end closes
                # it: what plays after is the call's end's, as for a call
                # missed.
                w.model.call_starts()
                w.model.call_ends()
        elif action != "wait":
            on_home = action == "home" and home_screen_in_front(w)
            press_in_call(w, action)
            if action == "home":
                w.world.camera_dismissed = True
            sound = sound or key_sound(action) or home_sound(w, action, on_home)
        done.append(action)
    w.unit.hu("send", "KVO_Conductor", "NAV_VOICE_GUIDANCE", 0)
    w.world.guidance = False
    w.world.releases.pop("guidance", None)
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
    """The Bluetooth module unplugged or silent for a while: back within
    the step, or gone past the unit's keep-alive, and the next look comes
    while it is still away (the phone it had is no longer the user's to
    use, and the unit must not say it is connected)."""
    how = w.rng.choice(["unplug", "silence"])
    secs = w.rng.choice([1, 6, 12, 22, MODULE_LOST_SECONDS])
    if secs >= MODULE_LOST_SECONDS:
        module_goes(w, how)
        time.sleep(secs)
        text = "the Bluetooth module %s for %d s, still away" % ("unplugged" if how == "unplug" else "silent", secs)
        if w.rng.random() < 0.5 and w.world.ignition and not w.world.reverse and not w.world.phone_mute and \
                not w.world.phone_call:
            # The user, whose phone no longer rings through the car, looks
            # at setup's Bluetooth page.
            page = step_setup_phone(w)
            return Effect(text + ", then " + page.text, sound=page.sound, data={"phone"}, front=True,
                          setup_phone=page.setup_phone)
        return Effect(text, data={"phone"})
    w.unit.sim("bt", "unplug" if how == "unplug" else "silence", *([] if how == "unplug" else ["on"]))
    time.sleep(secs)
    w.unit.sim("bt", "plug" if how == "unplug" else "silence", *([] if how == "unplug" else ["off"]))
    w.world.bt_back = time.monotonic()
    return Effect("the Bluetooth module %s for %d s" % ("unplugged" if how == "unplug" else "silent", secs),
                  data={"phone"})


def step_power_off_frame_lost(w):
    """The phone connected, and the module's answer to the power-off's
    disconnect lost: the next power-on connects the phone again."""
    w.unit.sim("bt", "pair", PHONE)
    w.unit.sim("bt", "connect", PHONE)
    w.model.phone_paired = w.model.phone_connected = True
    time.sleep(3.0)
    clear_micom_badsum(w)
    record_power_off(w)
    w.unit.sim("bt", "silence", "on")
    w.unit.sim("micom", "power", "off")
    w.world.ignition = False
    w.world.releases["ignition"] = w.rng.randint(1, 3)
    w.world.off_since = time.monotonic()
    time.sleep(w.rng.choice([0.5, 1.5]))
    w.unit.sim("bt", "silence", "off")
    w.world.bt_back = time.monotonic()
    return Effect("ignition off with the phone connected, the module's answer lost", save=True, data={"phone"})


def voxa_call(w, start, told=True):
    """A VOXA call starts or ends: the phone system tells the shell (unless
    `told` is False: the call's end is then the unit's own to make)."""
    if start:
        w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 2, 2)
        w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 5, 1)
        w.model.voxa_audio = 2
        w.model.call_starts(voxa=True)
        w.world.releases["VOXA call"] = w.rng.randint(1, 2)
    else:
        if told:
            w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 5, 0)
            w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 2, 0)
        w.model.voxa_audio = 0
        w.model.call_ends(voxa=True)
        w.world.releases.pop("VOXA call", None)
        if w.world.call_over_power:
            # The power-on's start volume met the call's: which of the two
            # the call's end gives back is the look's to take; the source
            # before the call still comes back.
            w.model.volume_sure = False
            w.world.call_over_power = False
    w.world.voxa_call = start


def step_voxa_call(w):
    start = not w.world.voxa_call
    voxa_call(w, start)
    w.world.camera_dismissed = True
    return Effect("VOXA call " + ("starts" if start else "ends"), front=True)


def step_voxa_reverse(w):
    """A VOXA call and reverse gear crossing: the call's start or end while
    the camera shows. After both, the source the user had plays again."""
    order = w.rng.choice([["call", "reverse", "end", "out"], ["reverse", "call", "out", "end"],
                          ["reverse", "call", "end", "out"], ["call", "reverse", "out", "end"]])
    gaps = [w.rng.choice([0.3, 1.5, 3.0]) for _ in order]
    if not w.world.voxa_call:
        pass
    for what, gap in zip(order, gaps):
        if what == "call":
            voxa_call(w, True)
        elif what == "end":
            voxa_call(w, False)
        elif what == "reverse":
            w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 1, 1)
        else:
            w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 1, 0)
        time.sleep(gap)
    w.world.reverse = False
    w.world.reverse_since = time.monotonic()
    w.world.releases.pop("VOXA call", None)
    return Effect("a VOXA call and reverse gear: " + ", ".join(order), front=True)


# --- media -------------------------------------------------------------------


def step_disc(w):
    if w.world.disc and w.rng.random() < 0.6:
        w.unit.sim("deck", "eject")
        w.world.disc = None
        w.model.unsure_source()
        return Effect("disc ejected", sound=True, data={"disc"})
    return insert_disc(w, w.rng.choice(["dvd", "cd", "mp3", "video"]))


def insert_disc(w, kind):
    # The shell starts the disc player for a disc put in only when the
    # player does not run already (behind another source, say).
    player = any(x.title == "KVO_Loader" for x in w.unit.windows())
    if w.world.disc:
        w.unit.sim("deck", "eject")
        time.sleep(w.rng.choice([0.1, 1.0]))
    # A deck reads a file disc's names in its own time, longer for a full
    # disc: the player must not depend on them to go on where it was.
    late = w.rng.choice([0, 0, 1500, 4000])
    w.unit.sim("deck", "names", *(["late", str(late)] if late else ["ok"]))
    w.unit.sim("deck", "insert", kind)
    w.world.disc = kind
    # The shell starts the disc player for a disc put in, unless the camera
    # shows, a restore or a call holds it, or a program started within the
    # last second.
    m = w.model
    kept = w.world.reverse and not player
    if w.world.reverse or m.in_restore() or m.call or m.voxa_call or w.world.phone_mute or player or \
            time.monotonic() - w.last_launch < LAUNCH_GUARD_SECONDS or m.screen_may_be_off():
        m.unsure_source()
        # The deck tells its loading once: the camera's hold keeps the start
        # for reverse out.
        if kept:
            w.world.disc_held_at = time.monotonic()
            w.world.disc_held_maybe = False
    else:
        m.choose(2)
        w.last_launch = time.monotonic()
    # A disc put in plays: the disc is the source then, and the shell keeps
    # it as the last source. One whose start the camera keeps brings nothing
    # over the camera: taken for a screen brought forward, it freed the kept
    # start at once, and the disc's start at reverse out was never judged.
    return Effect("disc %s in" % kind, sound=True, data={"disc", "settings"}, front=not kept)


def step_disc_then_next(w):
    """A disc put in (or the one playing taken out) and NEXT close together,
    either first: the deck tells the disc's type and audio mode, which the
    audio manager applies from the deck's link, while the shell changes the
    source for the key, the player's start or its end."""
    out = bool(w.world.disc) and w.rng.random() < 0.4
    kind = w.rng.choice(["dvd", "cd", "mp3", "video"])
    key_first = w.rng.random() < 0.5
    wait = w.rng.uniform(0.0, 0.3) if key_first else w.rng.uniform(0.3, 2.5)

    def disc():
        if out:
            w.unit.sim("deck", "eject")
            w.world.disc = None
            w.model.unsure_source()
            return "disc ejected", {"disc"}
        first = insert_disc(w, kind)
        return first.text, first.data

    front = front_now(w)
    if key_first:
        press(w, "next")
        e = key_effect(w, "next", False, front)
        time.sleep(wait)
        text, data = disc()
        # The shell's launch guard after the program NEXT started may hold
        # the disc's start: the look takes what came.
        w.model.unsure_source()
        if not out and front == "KVO_Loader":
            # A disc put in starts its player, so NEXT from the player may
            # rightly end with the player in front again, for the new disc.
            e.key_check = None
        e.text = "NEXT, %s %.1f s after" % (text, wait)
    else:
        text, data = disc()
        time.sleep(wait)
        front = front_now(w)
        press(w, "next")
        e = key_effect(w, "next", False, front)
        e.text = "%s, NEXT %.1f s after" % (text, wait)
    e.data |= data
    return e


def step_disc_under_camera(w):
    """Reverse engaged, a disc put in while the camera shows, and maybe a
    program chosen after it (NEXT, PHONE) or a volume key: the camera holds
    the disc's start for reverse out, where the disc plays unless the user
    chose since. Reverse ends within its release's steps, so a look judges
    what plays under the camera first."""
    engaged = "reverse engaged, " if not w.world.reverse else ""
    if engaged:
        step_reverse(w)
        # The driver puts the disc in with the camera up.
        w.unit.wait_for(lambda: any(x.title == "KVO_Backview" for x in w.unit.windows()), 4.0, 0.2)
    kind = w.rng.choice(["dvd", "cd", "mp3", "video"])
    effect = insert_disc(w, kind)
    key = w.rng.choice([None, "next", "phone", "volup"])
    if key is None:
        effect.text = "%s%s under the camera" % (engaged, effect.text)
        return effect
    time.sleep(w.rng.uniform(0.6, 2.0))
    front = front_now(w)
    press(w, key)
    e = key_effect(w, key, False, front)
    e.text = "%s%s under the camera, %s after" % (engaged, effect.text, e.text)
    e.sound = True
    e.data |= effect.data
    return e


def step_ipod(w):
    w.world.ipod = not w.world.ipod
    w.world.ipod_since = time.monotonic()
    w.model.unsure_source()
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


def start_update(w, card):
    """The card in, and the update started as the user does: setup from the
    home screen, its Version tab, the update button, then Start Update."""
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


def step_update(w):
    """An update card of the unit's own edition put in, the update started
    from setup's Version tab, and the card pulled at a random moment (put
    back or not): the upgrader's own buttons are the next steps' touches."""
    pull_after = w.rng.choice([0.5, 2, 5, 10, 20, None])
    back_after = w.rng.choice([None, 1, 4])
    card = w.update_card()
    start_update(w, card)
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
    # and pairings: only the version files may change. The unit restarts at
    # its end: what plays then is the look's to take.
    w.model.unsure_source()
    w.model.volume_sure = False
    w.forget_setup()
    return Effect(text, sound=True, data={"versions"}, front=True)


def step_dmb_scan(w):
    w.world.dmb_scanned = True
    w.start_background(["dmbcmd", "scan"])
    w.model.dmb_list = None
    # The scan's end puts its new list in use with that list's own last
    # service: what the user chose before it is not kept.
    w.model.dmb_chosen(None)
    return Effect("dmbcmd scan (in the background)", data={"dmb"})


def step_dmb_select(w):
    e, s = w.rng.randrange(3), w.rng.randrange(4)
    out = w.run_tool(["dmbcmd", "select", str(e), str(s)])
    if out.startswith("selected"):
        # The driver keeps it as the last service: a power-on gives it back,
        # unless a scan still running ends after it with a list of its own.
        # The DMB program, when it runs, selects its own channel some seconds
        # after its list changed (a scan, the list screen's save), over what
        # the tool chose behind its back: the user's choice is the program's.
        running = any(x.title == "KVO_DMB" for x in w.unit.windows())
        w.model.dmb_chosen((e, s) if not (w.busy_in_background() or running) else None)
    w.model.unsure_source()
    return Effect("dmbcmd select %d %d" % (e, s), data={"dmb"}, front=True)


def step_dmb_fault(w):
    knob = w.rng.choice([["garbage", "1"], ["cmd", "0x10", "wrong", "3"], ["video", "unlock"], ["video", "follow"],
                         ["flap", "8A"], ["lock", "8A"]])
    w.unit.sim("dmb", *knob)
    w.model.dmb_list = None
    if knob[0] == "video":
        w.world.dmb_video_lost = knob[1] == "unlock"
    return Effect("dmb " + " ".join(knob))


# The DMB program's screens, and where the user touches them.
DMB_EDIT_BUTTON = (729, 86)
DMB_LIST_EDIT = "DMB List Edit"
DMB_EDIT_TYPES = {0: (603, 144), 1: (722, 144)}
DMB_EDIT_DELETE, DMB_EDIT_SAVE, DMB_EDIT_EXIT = (708, 411), (400, 411), (730, 26)
# The right column's rows, six to a page.
DMB_EDIT_ROW_X, DMB_EDIT_ROW_TOP, DMB_EDIT_ROW_HEIGHT = 571, 164, 36
# The question box's YES, the box centred on the screen.
MSG_BOX_YES = (304, 290)


def dmb_front(w):
    """The DMB program's screen in front: the TV button on the home screen
    brings it."""
    def up():
        return w.front_title() == "KVO_DMB"

    if up():
        return True
    press(w, "home")
    w.unit.idle(3000)
    x, y = w.edition.home_buttons().get(TV, (None, None))
    if x is None:
        return False
    w.unit.hu("tap", x, y)
    return w.unit.wait_for(up, 10, 0.5) is not None


def answer_yes(w):
    """The question the list screen asks is answered YES when it comes."""
    if w.unit.wait_for(lambda: any(x.title == "CMsgBox Window" and x.visible for x in w.unit.windows()), 5,
                       0.3) is None:
        return False
    w.unit.hu("tap", *MSG_BOX_YES)
    w.unit.idle(2000)
    return True


def step_dmb_delete(w):
    """Channels deleted in the DMB list screen, the list in use saved: the
    driver puts the saved list in use again with the user's other channels
    and ensembles, and the last service stays the channel it was. Half the
    time the power goes next, which gives both back."""
    # (type, row): the DMB and the DAB channels of one ensemble go by both
    # types.
    deletes = [(w.rng.choice([0, 0, 1]), w.rng.randrange(6)) for _ in range(w.rng.randint(1, 4))]
    how = w.rng.choice(POWER_OFF_WAYS + [None, None, None])
    m = w.model
    m.unsure_source()
    m.dmb_chosen(None)
    m.dmb_list = None
    text = "DMB list screen: delete %s (type, row)" % deletes
    effect = Effect(text, sound=True, data={"dmb"}, front=True)
    if w.busy_in_background():
        effect.text += ": a scan runs"
        return effect
    if not w.world.dmb_scanned:
        # The walk's air has channels enough for a delete to fall before the
        # one that plays: the first list screen of a walk scans it first.
        w.world.dmb_scanned = True
        effect.text += " (after a scan)"
        # A loaded unit may scan for longer than the walk waits: the scan
        # goes on in the unit and writes its list when it ends, so one still
        # running is left in the background, where the saves expect it.
        w.start_background(["dmbcmd", "scan"])
        try:
            w.background[-1].wait(timeout=DMB_SCAN_SECONDS)
        except subprocess.TimeoutExpired:
            effect.text += ": the scan runs on"
            return effect
    if not dmb_front(w):
        effect.text += ": the DMB screen did not come"
        return effect
    before, status = w.run_tool(["dmbcmd", "list"]), w.run_tool(["dmbcmd", "status"])
    w.unit.hu("tap", *DMB_EDIT_BUTTON)
    if w.unit.wait_for(lambda: w.front_title() == DMB_LIST_EDIT, 10, 0.5) is None:
        effect.text += ": the list screen did not come"
        return effect
    for kind, row in deletes:
        w.unit.hu("tap", *DMB_EDIT_TYPES[kind])
        w.unit.idle(2000)
        w.unit.hu("tap", DMB_EDIT_ROW_X, DMB_EDIT_ROW_TOP + DMB_EDIT_ROW_HEIGHT * row + DMB_EDIT_ROW_HEIGHT // 2)
        w.unit.idle(1000)
        w.unit.hu("tap", *DMB_EDIT_DELETE)
        # An empty row leaves the channel chosen before, the last service at
        # first: it is deleted.
        answer_yes(w)
    w.unit.hu("tap", *DMB_EDIT_SAVE)
    w.unit.idle(2000)
    w.unit.hu("tap", *DMB_EDIT_EXIT)
    if w.unit.wait_for(lambda: w.front_title() == "KVO_DMB", 10, 0.5) is None:
        effect.text += ": the list screen did not close"
        return effect
    w.unit.idle(3000)
    after = w.run_tool(["dmbcmd", "list"])
    broken, last = dmb_after_deletes(before, dmb_last(status), after, {k for k, _ in deletes}, len(deletes))
    w.pending += ["after %s and SAVE, the list in use is not the user's: %s" % (text, "; ".join(broken))] \
        if broken else []
    w.promises.tested["saves"] += 1
    if not broken:
        m.dmb_list = after
        m.dmb_chosen(last)
        if how:
            power_goes_next(w, how)
            effect.text += ", the power to go next"
    return effect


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
    # The camera's program dying is no close of the user's: while reverse
    # holds, backstage, which watches the camera it started, starts it
    # again, after a power-on in reverse too. Without backstage nothing
    # starts it until the way back.
    camera_back = name == "backview.exe" and w.world.reverse and w.world.ignition and w.world.unit_up and \
        not w.world.camera_dismissed and not w.edition.voxa
    if camera_back:
        w.world.camera_lost = time.monotonic()
    elif name in ("backview.exe", "backstage.exe"):
        w.world.camera_dismissed = True
    # A source whose program died no longer plays: the shell keeps none as
    # the last source. Without a program the unit keeps running for (the
    # shell, a device service) what plays is the way back's.
    if PROGRAMS.get(name) is None or name == "Setup.exe":
        w.model.unsure_source()
        w.model.volume_sure = False
        w.forget_setup()
    else:
        w.model.source_program_ended(PROGRAMS.get(name))
        w.model.unsure_source()
    return Effect("kill -9 %s (pid %d)" % (name, pid), sound=True, front=not camera_back,
                  data={"settings"} if plays_a_source(name) else ())


def step_kill_starting(w):
    """A source chosen, and its program killed while it starts (the loading
    pop-up up over its start); HOME pressed a moment later or not at all.
    The unit's answer: the pop-up goes, by HOME or at its bound, and the
    user is never left before a screen that waits for nothing."""
    buttons = w.edition.home_buttons()
    # The shell turns the phone's button off without a phone linked, the
    # iPod's without an iPod: a touch there starts nothing.
    off = {BLUETOOTH} if not w.model.phone_connected else set()
    off |= {IPOD} if not w.world.ipod else set()
    source = w.rng.choice(sorted(s for s in buttons if s in SOURCE_PROGRAMS and s not in off))
    # The pop-up goes at the program's first report, well before its window
    # shows: most kills land at once.
    delay = w.rng.choice([0.0, 0.0, 0.0, 0.1, 0.3])
    home = w.rng.choice([None, 0.3, 2.0])
    names = SOURCE_PROGRAMS[source]
    running, _ = w.unit.processes()
    # A program that runs already is not started by its button: it goes
    # first, and the shell's watch (once a second) lets its source go.
    was = {pid for pid, n in running.items() if n in names}
    for name in sorted({running[pid] for pid in was}):
        w.kill_program(name)
    if was:
        time.sleep(2.0)
    home_then_tap(w, source)
    # The kill lands on the new process as soon as it shows: most programs
    # report up (and the pop-up goes) within a tenth of a second of their
    # start, so the shell's children are read straight from /proc.
    # The shell asks the unit's own process keeper to start them: both are
    # this unit's alone.
    shell = [p for p, n in running.items() if n == "Conductor.exe"]
    parents = set(shell) | {parent_of(p) for p in shell}
    pid, name, deadline = None, None, time.monotonic() + 8
    while pid is None and shell and time.monotonic() < deadline:
        fresh = [(p, n) for p, n in children_of(parents) if n in names and p not in was]
        if fresh:
            time.sleep(delay)
            pid, name = fresh[0]
            try:
                os.kill(pid, 9)
            except OSError:
                pid = None
                break
            w.world.kill_tried.append(name)
            w.world.killed[name] = pid
            w.world.killed_pids.add(pid)
        else:
            time.sleep(0.005)
    loading = any(x.title == "LoadingWindow" and x.visible and x.width for x in w.unit.windows())
    w.model.unsure_source()
    w.model.volume_sure = False
    if source == SETUP:
        w.forget_setup()
    text = "%s chosen, %s killed %g s after it showed" % (SOURCE_NAMES[source], name, delay) if pid else \
        "%s chosen: %s did not start" % (SOURCE_NAMES[source], "/".join(names))
    if pid:
        text += " (pid %d, the loading pop-up %s)" % (pid, "up" if loading else "gone")
    e = Effect(text, sound=True, data={"settings"}, front=True)
    if home is not None:
        time.sleep(home)
        front = front_now(w)
        press(w, "home")
        k = key_effect(w, "home", False, front, front == "KVO_Conductor")
        e.text += ", HOME %g s later on %s" % (home, front)
        e.home, e.home_from = k.home, k.home_from
    return e


def proc_stat(pid):
    """(name, parent pid) of a process, as /proc has them, or None."""
    try:
        with open("/proc/%s/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    # The name is in parentheses and may hold spaces: the fields after it
    # are counted from its end.
    rest = stat[stat.rfind(")") + 2:].split()
    return (stat[stat.find("(") + 1:stat.rfind(")")], int(rest[1])) if len(rest) > 1 else None


def parent_of(pid):
    stat = proc_stat(pid)
    return stat[1] if stat else None


def children_of(parents):
    """[(pid, name)] of the processes one of `parents` started."""
    found = []
    for entry in os.listdir("/proc"):
        stat = proc_stat(entry) if entry.isdigit() else None
        if stat and stat[1] in parents:
            found.append((int(entry), stat[0]))
    return found


def home_then_tap(w, source):
    """HOME, then the source's button once the shell's launch guard has let
    go: a button it ignores would start nothing."""
    # HOME on the home screen brings back the source that played: a second
    # HOME then leaves it. HOME on a dark screen only wakes it.
    for _ in range(2):
        w.unit.sim("micom", "press", "home")
        w.model.wake_key()
        if w.unit.wait_for(lambda: home_screen_in_front(w), 3, 0.2) is not None:
            break
    time.sleep(max(0.3, LAUNCH_GUARD_SECONDS - (time.monotonic() - w.last_launch)))
    w.unit.hu("tap", *w.edition.home_buttons()[source])
    w.last_launch = time.monotonic()


def step_way_back(w):
    """The user's way back to what a step killed: its button, else a new
    start of the unit."""
    done = w.way_back()
    if done:
        w.model.unsure_source()
    return Effect("the way back: " + (", ".join(done) if done else "nothing to bring back"),
                  sound=bool(done), data={"settings"} if done else (), front=bool(done))


SERIAL_SIMS = ["micom", "deck", "gps", "bt", "dvbt"]


def step_line_fault(w):
    sim = w.rng.choice(SERIAL_SIMS)
    knob = w.rng.choice([["junk", str(w.rng.randint(1, 40))], ["badsum", str(w.rng.randint(1, 3))],
                         ["split", str(w.rng.randint(1, 8)), str(w.rng.choice([1, 20, 200]))],
                         ["late", str(w.rng.choice([50, 400]))], ["silence"]])
    if sim == "bt":
        w.world.bt_fault = time.monotonic()
    if knob == ["silence"]:
        secs = w.rng.choice([1, 3, 8])
        w.unit.sim(sim, "silence", "on")
        time.sleep(secs)
        w.unit.sim(sim, "silence", "off")
        if sim == "bt":
            w.world.bt_back = time.monotonic()
        if sim == "deck":
            w.world.deck_back = time.monotonic()
        return Effect("%s silent for %d s" % (sim, secs), data={"phone"} if sim == "bt" else ())
    if sim == "micom" and knob[0] in ("badsum", "junk"):
        # The frames spoiled are the next ones the walk sends: a key's, by
        # design lost.
        w.world.micom_spoiled = True
    w.unit.sim(sim, *knob)
    if knob[0] == "late":
        w.after_next.append(lambda: w.unit.sim(sim, "late", "0"))
    return Effect("%s %s" % (sim, " ".join(knob)))


def step_setup_phone(w):
    """Setup's Bluetooth page, looked at: it says what the module has."""
    state = open_setup(w)
    if state is None:
        w.model.unsure_source()
        return Effect("the SETUP key: setup did not come", sound=True, front=True)
    if state.tab != setup_pages.SYSTEM:
        w.unit.hu("tap", *setup_pages.TAB_CENTRES[setup_pages.SYSTEM])
        state.apply(("tab", setup_pages.SYSTEM))
        w.unit.idle(3000)
    if state.pages[setup_pages.SYSTEM] != setup_pages.PHONE_PAGE:
        w.unit.hu("tap", *state.menu_point_of(setup_pages.SYSTEM, setup_pages.PHONE_PAGE))
        state.apply(("page", setup_pages.SYSTEM, setup_pages.PHONE_PAGE))
    return Effect("setup's Bluetooth page", front=True, setup_phone=True)


# --- what was reached by hand ---------------------------------------------------


def step_key_across(w):
    """A key held across a change under it: the disc leaving, or another
    screen coming in front, before the key is let go."""
    key = w.rng.choice(["nexttrack", "prev", "seekup", "seekdown", "right", "left"])
    across = w.rng.choice(["eject", "eject", "home", "tap source"])
    data = {"disc"}
    held = w.rng.choice([0.5, 1.0, 2.0])
    pick = w.rng.random()
    front = front_now(w)
    dmb_key(w, key, front)
    w.unit.sim("micom", "key", key, 0)
    w.unit.sim("micom", "key", key, 2)
    time.sleep(held)
    if across == "eject":
        w.unit.sim("deck", "eject")
        had, w.world.disc = w.world.disc, None
        w.model.unsure_source()
        what = "the disc ejected" if had else "the deck's eject (no disc)"
    elif across == "home":
        w.unit.sim("micom", "press", "home")
        w.model.unsure_source()
        w.world.camera_dismissed = True
        # HOME on the home screen starts again what it left: a start whose
        # launch guard holds NEXT and the source buttons for a second.
        w.last_launch = time.monotonic()
        what = "HOME"
    else:
        buttons = w.edition.home_buttons()
        source = sorted(buttons)[int(pick * len(buttons))]
        # The button is where the home screen has it: another screen in
        # front (setup) takes the touch as its own.
        under = front_now(w)
        w.unit.hu("tap", *buttons[source])
        touch_model(w, under, [buttons[source]])
        w.model.unsure_source()
        if under != "KVO_Conductor":
            data = data | ANY_GROUPS
        # A source's button starts its program, as the touch steps' do: the
        # photo viewer so started stayed in front of a NEXT pressed within
        # its launch guard.
        w.last_launch = time.monotonic()
        what = "a touch at %s's button" % SOURCE_NAMES[source]
    time.sleep(w.rng.choice([0.5, 1.5]))
    w.unit.sim("micom", "key", key, 3)
    w.world.key_held_until = time.monotonic()
    return Effect("%s held on %s across %s, then let go" % (key, front, what), sound=True,
                  data=data, front=True)


def damaged_card(w):
    """An update card of the unit's edition whose program files are
    damaged: one cut short, one emptied."""
    card = os.path.join(w.out_dir, "damaged-card")
    if not os.path.isdir(card):
        good = w.update_card()
        import shutil
        shutil.copytree(good, card)
        app = os.path.join(card, "Update", "APP")
        names = sorted(f for f in os.listdir(app) if f.lower().endswith(".exe")) if os.path.isdir(app) else []
        for n, name in enumerate(names[:2]):
            path = os.path.join(app, name)
            size = os.path.getsize(path)
            with open(path, "r+b") as f:
                f.truncate(size // 3 if n == 0 else 0)
    return card


def step_kill_while_saving(w):
    """A program killed while it saves: the shell at a power-off's save, or
    setup while it sends a setting."""
    which = w.rng.choice(["Conductor.exe", "Conductor.exe", "Setup.exe"])
    delay = w.rng.choice([0.0, 0.05, 0.2, 0.5])
    if which == "Setup.exe":
        state = open_setup(w)
        if state is not None:
            w.unit.hu("tap", *setup_pages.TAB_CENTRES[setup_pages.AUDIO])
            state.apply(("tab", setup_pages.AUDIO))
            w.unit.idle(3000)
            w.unit.hu("tap", *state.control_point(setup_pages.SPEAKER, ("balance", 1)))
        time.sleep(delay)
        pid = w.kill_program("Setup.exe")
        w.forget_setup()
        # The setting may or may not have reached the shell.
        w.model.unsure_settings()
        return Effect("setup killed %g s after a balance touch%s" % (delay, "" if pid else " (not running)"),
                      sound=True, front=True, data={"settings"})
    clear_micom_badsum(w)
    record_power_off(w)
    w.unit.sim("micom", "power", "off")
    w.world.ignition = False
    w.world.off_since = time.monotonic()
    time.sleep(delay)
    w.world.releases["ignition"] = w.rng.randint(1, 3)
    pid = w.kill_program("Conductor.exe")
    # What the shell saved before it died is the old or the new record,
    # whole: the settings are the look's to take again.
    w.model.unsure_settings()
    w.model.volume_sure = False
    w.model.unsure_source()
    return Effect("ignition off, the shell killed %g s after%s" % (delay, "" if pid else " (not running)"),
                  sound=True, front=True, data=ANY_GROUPS)


def step_update_damaged(w):
    """An update from a card whose programs are damaged: the unit must come
    back whole, with its old programs or refusing the card."""
    card = damaged_card(w)
    start_update(w, card)
    w.model.unsure_source()
    w.model.volume_sure = False
    w.forget_setup()
    return Effect("a damaged update card in, Start Update", sound=True, data={"versions"}, front=True)


def step_seek(w):
    """SEEK with the radio in front: the shell hands the radio its seek key."""
    key = w.rng.choice(["seekup", "seekdown"])
    front = front_now(w)
    w.unit.mark_standin("KVO_Radio")
    press(w, key)
    return key_effect(w, key, False, front)


def step_voxa_phone(w):
    """The VOXA phone system's phone icon: a phone linked to it or not."""
    value = w.rng.choice([0, 1, 1])
    w.unit.hu("send", "KVO_Conductor", "WM_VOXA_REPORT", 4, value)
    w.world.voxa_phone = value
    return Effect("the VOXA phone system's phone %s" % ("linked" if value else "gone"))


def table(edition):
    """The steps, with their weights, for an edition."""
    no_hold = (lambda w: w.world.ignition and not w.world.reverse and not w.world.phone_mute and
               not w.world.phone_call and not w.world.voxa_call and not w.world.module_away)
    steps = [
        Step("key", 10, step_key),
        Step("home", 8, step_home),
        Step("repeats", 2, step_key_repeats),
        Step("volume", 7, step_volume),
        Step("tap source", 8, step_tap_source),
        Step("tap", 8, step_tap),
        Step("taps fast", 2, step_taps_fast),
        Step("drag", 1.5, step_drag),
        Step("ignition off", 5, step_ignition_off, lambda w: w.world.ignition),
        Step("ignition on", 3, step_ignition_on, lambda w: not w.world.ignition),
        Step("quick cycles", 1.5, step_quick_cycles, lambda w: w.world.ignition),
        Step("cranking", 1, step_cranking, lambda w: w.world.ignition),
        Step("hold across power", 1.5, step_hold_across_power, lambda w: w.world.ignition and w.world.unit_up),
        Step("restart", 1, step_restart),
        Step("reverse", 5, step_reverse, lambda w: not w.world.reverse),
        Step("phone mute", 1.5, step_phone_mute, lambda w: not w.world.phone_mute, editions=lambda e: not e.voxa),
        Step("guidance", 2, step_guidance, lambda w: not w.world.guidance),
        Step("prompt", 2, step_prompt),
        Step("setting", 5, step_setting, no_hold),
        Step("setup again", 3, step_setup_again, no_hold),
        Step("eject", 1.5, step_eject),
        Step("next", 4, step_next),
        Step("seek", 1, step_seek),
        Step("kill", 1.5, step_kill),
        Step("kill starting", 1.5, step_kill_starting),
        Step("kill saving", 0.4, step_kill_while_saving, lambda w: w.world.ignition),
        Step("way back", 3, step_way_back, lambda w: bool(w.world.kill_tried)),
        Step("line fault", 1.5, step_line_fault),
        Step("disc", 2, step_disc),
        Step("disc then next", 1.5, step_disc_then_next),
        Step("disc under camera", 1, step_disc_under_camera, lambda w: w.world.ignition and w.world.unit_up),
        Step("key across", 1, step_key_across),
        Step("map card", 1, step_map_card),
        Step("update", 0.3, step_update),
        Step("damaged update", 0.15, step_update_damaged),
        Step("tuner", 1, step_tuner),
        Step("setting across power", 1.5, step_setting_across_power, no_hold),
        Step("media across power", 2.5, step_media_across_power, no_hold),
        # Holds the walk made end soon: forced when due (see choose).
        Step("end call", 0, step_end_call, lambda w: bool(w.world.phone_call)),
        Step("module back", 0, step_module_back, lambda w: bool(w.world.module_away)),
        Step("wake", 0, step_wake, lambda w: w.model.screen_may_be_off()),
    ]
    if edition.voxa:
        steps += [Step("VOXA call", 2, step_voxa_call),
                  Step("VOXA reverse", 1, step_voxa_reverse, lambda w: not w.world.voxa_call and not w.world.reverse),
                  Step("VOXA phone", 2, step_voxa_phone)]
    else:
        steps += [
            Step("phone link", 2, step_phone_link),
            Step("call", 6, step_call, lambda w: not w.world.module_away),
            Step("phone call", 3, step_phone_call, lambda w: not w.world.module_away),
            Step("call, module away", 1, step_call_module_away,
                 lambda w: not w.world.module_away and not w.world.phone_call),
            Step("frame lost at off", 0.7, step_power_off_frame_lost, lambda w: w.world.ignition),
            Step("phone book", 1, step_phonebook),
            Step("setup phone", 1.5, step_setup_phone, no_hold),
            Step("module away", 1, step_module_away, lambda w: not w.world.module_away),
            Step("iPod", 1.5, step_ipod),
        ]
    if edition.split:
        steps += [Step("split", 2, step_split)]
    if edition.dmb:
        steps += [Step("DMB scan", 0.5, step_dmb_scan), Step("DMB select", 1.5, step_dmb_select),
                  Step("DMB fault", 0.5, step_dmb_fault),
                  Step("DMB across power", 1, step_dmb_across_power, no_hold),
                  Step("DMB delete", 1, step_dmb_delete, no_hold)]
    if edition.dvbt:
        steps += [Step("DVB-T", 1.5, step_dvbt)]
    import kills
    steps += kills.steps(edition)
    return [s for s in steps if s.editions(edition)]


# A hold the walk made, and the step that ends it when it is due.
RELEASES = [("module back", "module back"), ("call", "end call"), ("VOXA call", "VOXA call"),
            ("reverse", "reverse"), ("phone mute", "phone mute"), ("guidance", "guidance"),
            ("ignition", "ignition on"), ("setup look", "setup again"), ("power off", "ignition off"),
            ("stop start", "restart"), ("screen off", "wake")]
# Not a hold but a look the walk owes: taken only where its step may be,
# else let go.
LOOKS_OWED = {"setup look", "power off", "stop start", "screen off"}


def owe_setup_look(w):
    """After a power-on, setup's sound pages are looked at: a setting the
    power-off did not keep shows there, though the chips may already play
    it right."""
    w.world.releases["setup look"] = 1
    w.world.setup_look_page = w.world.setting_page


def choose(rng, steps, w):
    """The next step: a hold due to end ends (so that most looks judge the
    sound and the way out), an update's screen left up is left by a new
    start; else a step drawn by weight."""
    by_name = {s.name: s for s in steps}
    due = None
    for what in list(w.world.releases):
        w.world.releases[what] -= 1
    for what, name in RELEASES:
        if what in w.world.releases and w.world.releases[what] <= 0 and due is None:
            del w.world.releases[what]
            if name in by_name and (what not in LOOKS_OWED or by_name[name].when(w)):
                due = by_name[name]
    x = rng.random()
    if due is not None:
        return due
    if w.world.updating(w.last_windows) and w.world.unit_up and "restart" in by_name:
        w.world.update_looks = getattr(w.world, "update_looks", 0) + 1
        if w.world.update_looks >= UPDATE_LOOKS:
            w.world.update_looks = 0
            return by_name["restart"]
    live = [s for s in steps if s.when(w) and s.weight > 0]
    total = sum(s.weight for s in live)
    x *= total
    for s in live:
        x -= s.weight
        if x < 0:
            return s
    return live[-1]


# How many steps an update's screen, left up by a pulled card, may hold the
# walk before the user starts the unit again.
UPDATE_LOOKS = 3
