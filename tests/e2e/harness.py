"""Drives the real dorvane.exe under Wine on a virtual X display, as a user would.

A Session is one Wine environment: the prefix and display of tools/wine-env.sh when the caller has
started one (WINEPREFIX and DISPLAY set), otherwise a throw-away prefix and Xvfb of its own, torn
down by close(). An App is one launch of the program, with a working directory and a HOME of its
own whose .asoundrc sends everything the program plays to a raw capture file (192000 Hz, 2 x 16
bit). Input goes in only through xdotool; what comes out is read from the capture, the WAV files
in the working directory and screenshots of the window.

Every wait is bounded, and App.close/kill and Session.close leave no process of theirs running.
"""

import math
import os
import sys
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from waiting import TimedOut, open_by_any_process, wait_until  # noqa: E402,F401

RATE = 192000
FRAME_BYTES = 4
BUFFER_FRAMES = 4000
BUFFER_BYTES = BUFFER_FRAMES * FRAME_BYTES

# The virtual display's screen.
SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 800

# Client area of the 932 x 640 window under Wine's default metrics, with no window manager.
CLIENT_WIDTH = 924
CLIENT_HEIGHT = 613


class HarnessError(Exception):
    pass


class EndedEarly(HarnessError):
    """The program ended before its window appeared."""

    def __init__(self, message, log):
        super().__init__(message)
        self.log = log


def note_frequency(note):
    return 440.0 * 2.0 ** ((note - 57) / 12.0)


def semitones(measured, expected):
    return 12.0 * math.log2(measured / expected)


def _start_xvfb():
    """An Xvfb on the first free display, chosen by Xvfb itself (an atomic lock, so that test runs
    side by side never share one); returns the process and the display number once it accepts
    connections."""
    read_end, write_end = os.pipe()
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.close(write_end)
    shown = b""
    try:
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            os.set_blocking(pipe.fileno(), False)

            def number_shown():
                nonlocal shown
                if xvfb.poll() is not None:
                    raise HarnessError("Xvfb ended before it showed a display")
                try:
                    shown += pipe.read() or b""
                except BlockingIOError:
                    pass
                return shown.endswith(b"\n")
            wait_until(number_shown, 30, 0.05, "Xvfb to show its display")
    except BaseException:
        xvfb.kill()
        xvfb.wait(10)
        raise
    return xvfb, int(shown)


class Session:
    """One Wine prefix and X display shared by the launches of a test module."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="dorvane-e2e.")
        self.xvfb = None
        self.own_prefix = False
        env = dict(os.environ)
        env["WINEDEBUG"] = "-all"
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
        env.pop("DORVANE_CAPTURE", None)
        if not env.get("WINEPREFIX") or not env.get("DISPLAY"):
            env["WINEPREFIX"] = os.path.join(self.tmp, "prefix")
            env["HOME"] = os.path.join(self.tmp, "home")
            os.makedirs(env["HOME"])
            self.own_prefix = True
            self.env = env
            try:
                self.xvfb, n = _start_xvfb()
                env["DISPLAY"] = ":%d" % n
                subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=120)
                # Unmanaged windows close at once; managed ones make Wine wait for a window
                # manager that is not there.
                subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v",
                                "Managed", "/d", "N", "/f"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=60)
                subprocess.run(["wineserver", "-w"], env=env, timeout=60)
            except BaseException:
                self.close()
                raise
        self.env = env
        self.launches = 0

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True,
                           text=True, timeout=20)
        if check and r.returncode != 0:
            raise HarnessError("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()))
        return r.stdout

    def windows_named(self, name):
        out = self.xdotool("search", "--name", "^%s$" % name, check=False)
        return [int(w) for w in out.split()]

    def window_pid(self, window):
        """The process that made the window, as Wine records it on the X window (0 if unknown)."""
        out = self.xdotool("getwindowpid", window, check=False).strip()
        return int(out) if out.isdigit() else 0

    def describe_window(self, window):
        """The window's process and the folder it runs in, which names the launch it came from."""
        pid = self.window_pid(window)
        try:
            where = os.readlink("/proc/%d/cwd" % pid)
        except OSError:
            where = "?"
        return "window %d of process %d in %s" % (window, pid, where)

    def geometry(self, window):
        """The size of the X window, (width, height)."""
        out = self.xdotool("getwindowgeometry", window)
        for line in out.splitlines():
            if "Geometry:" in line:
                w, h = line.split(":")[1].strip().split("x")
                return int(w), int(h)
        raise HarnessError("no geometry for window %s: %r" % (window, out))

    def client_area(self, window):
        """The X window's size and where the client area of the program's size starts in it.

        A managed window's X window is its client area; an unmanaged one's is the whole window,
        frame and caption drawn by Wine, with the client area inside. The size is taken once it
        reads as one of those twice in a row, never while Wine still sets the window up."""
        sizes = [None]

        def settled():
            size = self.geometry(window)
            w, h = size
            framed = w == CLIENT_WIDTH or (w > CLIENT_WIDTH and h - CLIENT_HEIGHT > w - CLIENT_WIDTH)
            same = size == sizes[-1]
            sizes.append(size)
            return same and h >= CLIENT_HEIGHT and framed
        try:
            wait_until(settled, 10, 0.05, "the window's X geometry to settle")
        except TimedOut:
            raise HarnessError("the window's X geometry did not settle: %s" % sizes[-3:])
        w, h = sizes[-1]
        return sizes[-1], ((w - CLIENT_WIDTH) // 2, h - CLIENT_HEIGHT - (w - CLIENT_WIDTH) // 2)

    def close(self):
        if self.own_prefix:
            # Only the wineserver of this session's own prefix.
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait(10)
            self.xvfb = None
        if not os.environ.get("DORVANE_KEEP_TMP"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def launch(self, exe, args=()):
        # Wine itself now and then fails to start a process on a loaded machine (exit code 1, no
        # window, before the program's first line runs); that one failure is retried once, with
        # Wine's own words printed. A program that ends early twice fails the test.
        for attempt in (1, 2):
            self.launches += 1
            try:
                return App(self, exe, os.path.join(self.tmp, "run%d" % self.launches), args)
            except EndedEarly as early:
                if attempt == 2:
                    raise
                sys.stderr.write("note: %s; wine said: %s; starting it again\n" % (early, early.log))


class App:
    """One launch of dorvane.exe, from start to close."""

    def __init__(self, session, exe, root, args=()):
        self.session = session
        self.root = root
        self.workdir = os.path.join(root, "work")
        self.home = os.path.join(root, "home")
        self.capture = os.path.join(root, "capture.raw")
        os.makedirs(self.workdir)
        os.makedirs(self.home)
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                    % self.capture)
        env = dict(session.env)
        env["HOME"] = self.home
        env["LC_ALL"] = "ja_JP.UTF-8"
        self.env = env
        before = session.windows_named("Dorvane")
        if before:
            raise HarnessError("another Dorvane window is already on the display: %s"
                               % "; ".join(session.describe_window(w) for w in before))
        self.log = os.path.join(root, "wine.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(["wine", exe] + list(args), cwd=self.workdir, env=env,
                                            stdout=subprocess.DEVNULL, stderr=log,
                                            start_new_session=True)
        self.exit_code = None
        self.held = set()
        try:
            self.window = wait_until(self._find_window, 60, 0.1, "the window \"Dorvane\"")
            self.x_size, self.origin = session.client_area(self.window)
            self.focus()
        except BaseException:
            self.kill()
            raise


    def _find_window(self):
        if self.process.poll() is not None:
            with open(self.log, "rb") as log:
                said = log.read()[-2000:].decode("utf-8", "replace").strip() or "nothing"
            raise EndedEarly("dorvane.exe ended before its window appeared (code %s)"
                             % self.process.returncode, said)
        # Only this launch's own window: one that another process shows under the same name is
        # not the program under test.
        found = self.session.windows_named("Dorvane")
        mine = [w for w in found if self.session.window_pid(w) == self.process.pid]
        others = [w for w in found if w not in mine]
        if others:
            raise HarnessError("another Dorvane window appeared: %s"
                               % "; ".join(self.session.describe_window(w) for w in others))
        return mine[0] if mine else None

    # ---- lifetime

    def close(self, timeout=30):
        """Alt+F4, then waits for the process; returns its exit code. The keys go to the window
        with the focus, so the window is given the X input focus first."""
        self.focus()
        self.session.xdotool("key", "alt+F4")
        try:
            try:
                self.exit_code = self.process.wait(min(timeout, 10))
            except subprocess.TimeoutExpired:
                # Once more, in case the keys reached the window before it was active again.
                if self.session.windows_named("Dorvane"):
                    self.focus()
                    self.session.xdotool("key", "alt+F4")
                self.exit_code = self.process.wait(timeout)
        finally:
            self.kill()
        return self.exit_code

    def focus(self):
        """Gives the window the X input focus, if it has not got it; Wine then makes it the
        active window, and the keyboard reaches whichever of its controls has the focus."""
        def focused():
            if self.session.xdotool("getwindowfocus", check=False).strip() == str(self.window):
                return True
            self.session.xdotool("windowfocus", self.window, check=False)
            return False
        # Wine reads the focus change from the X server before any key sent after it.
        wait_until(focused, 10, 0.02, "the X input focus on the window")

    def kill(self):
        """Ends the program outright, as a task manager would: that process alone. The processes
        it started for the whole prefix (Wine's desktop process among them) share its process
        group and serve the next launches, so the group is left alone."""
        self.release_all()
        if self.process.poll() is None:
            try:
                os.kill(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                pass

    # ---- what came out

    def capture_bytes(self):
        try:
            return os.path.getsize(self.capture)
        except FileNotFoundError:
            return 0

    def capture_frames(self):
        return self.capture_bytes() // FRAME_BYTES

    def wait_frames(self, count, timeout=30):
        """Waits until the capture has grown by count frames from now; returns the new total."""
        target = self.capture_frames() + count
        wait_until(lambda: self.capture_frames() >= target, timeout, 0.01,
                   "%d more captured frames" % count)
        return self.capture_frames()

    def wait_buffers(self, count, timeout=30):
        return self.wait_frames(count * BUFFER_FRAMES, timeout)

    def read_capture(self, start=0, end=None):
        """Frames [start, end) of the capture as (left, right) lists of sample values."""
        with open(self.capture, "rb") as f:
            f.seek(start * FRAME_BYTES)
            data = f.read() if end is None else f.read((end - start) * FRAME_BYTES)
        data = data[:len(data) // FRAME_BYTES * FRAME_BYTES]
        values = struct.unpack("<%dh" % (len(data) // 2), data)
        return list(values[0::2]), list(values[1::2])

    def midi_post(self, *words):
        """What midi-post prints when run with the words against this window: a MIDI message
        posted, or a control's state read back."""
        r = subprocess.run(["wine", PROGRAMS["midi"]] + [str(w) for w in words], env=self.env,
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise HarnessError("midi-post %s: exit %d, %s" % (" ".join(map(str, words[:3])),
                                                              r.returncode, r.stderr.strip()))
        return r.stdout.strip()

    def wait_for_thumb(self, control, position):
        """Waits until the trackbar's thumb stands at position, as the program reports it."""
        seen = []
        def there():
            seen.append(self.midi_post("thumb", control))
            return seen[-1] == str(position)
        try:
            wait_until(there, 10, 0.1, "the thumb of trackbar %d at %d" % (control, position))
        except TimedOut as e:
            raise AssertionError("%s; it stands at %s" % (e, seen[-1] if seen else "?"))

    def wav_files(self):
        return sorted(f for f in os.listdir(self.workdir) if f.endswith(".wav"))

    def screenshot(self):
        """The client area as a Picture, in client coordinates."""
        return screenshot_client(self.env, self.window, self.origin)

    # ---- input

    # Keys go through the XTEST extension to the window with the X input focus, as a keyboard's
    # would; the program's window takes the focus when it appears.

    def key_down(self, key):
        self.focus()
        self.held.add(("key", key))
        self.session.xdotool("keydown", key)

    def key_up(self, key):
        self.session.xdotool("keyup", key)
        self.held.discard(("key", key))

    def key(self, key, repeat=1):
        self.session.xdotool("key", "--repeat", repeat, "--delay", "10", key)

    def type_text(self, text):
        self.focus()
        self.session.xdotool("type", "--delay", "20", text)

    def move(self, x, y):
        """Moves the pointer to client coordinates x, y."""
        self.session.xdotool("mousemove", "--window", self.window, x + self.origin[0],
                             y + self.origin[1])

    def move_off(self):
        """Moves the pointer off the window: to the screen beside it, or below it."""
        out = self.session.xdotool("getwindowgeometry", self.window)
        x = y = None
        for line in out.splitlines():
            if "Position:" in line:
                x, y = (int(v) for v in line.split(":")[1].split("(")[0].strip().split(","))
        if x is None:
            raise HarnessError("no position for window %s: %r" % (self.window, out))
        w, h = self.x_size
        if x + w + 50 < SCREEN_WIDTH:
            point = (x + w + 50, y + h // 2)
        elif y + h + 50 < SCREEN_HEIGHT:
            point = (x + w // 2, y + h + 50)
        else:
            raise HarnessError("the window at %d,%d covers the screen's right and bottom" % (x, y))
        self.session.xdotool("mousemove", *point)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.session.xdotool("click", button)

    def mouse_down(self, x, y, button=1):
        self.move(x, y)
        self.held.add(("button", button))
        self.session.xdotool("mousedown", button)

    def mouse_up(self, button=1):
        self.session.xdotool("mouseup", button)
        self.held.discard(("button", button))

    def release_all(self):
        """Lets go of every key and button still held, so that the next launch starts clean."""
        for kind, what in sorted(self.held, key=str):
            self.session.xdotool("keyup" if kind == "key" else "mouseup", what, check=False)
        self.held.clear()


def screenshot_client(env, window, origin):
    r = subprocess.run(["import", "-window", str(window), "-crop",
                        "%dx%d+%d+%d" % (CLIENT_WIDTH, CLIENT_HEIGHT, origin[0], origin[1]),
                        "+repage", "-depth", "8", "ppm:-"], env=env, capture_output=True, timeout=30)
    if r.returncode != 0:
        raise HarnessError("import failed: %s" % r.stderr.decode(errors="replace"))
    return Picture.from_ppm(r.stdout)


class Picture:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    @staticmethod
    def from_ppm(data):
        # P6 <w> <h> <max>\n<bytes>; header fields separated by whitespace.
        fields = []
        i = 0
        while len(fields) < 4:
            while data[i:i + 1].isspace():
                i += 1
            j = i
            while not data[j:j + 1].isspace():
                j += 1
            fields.append(data[i:j])
            i = j
        i += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise HarnessError("unexpected picture format %r" % fields)
        w, h = int(fields[1]), int(fields[2])
        return Picture(w, h, data[i:i + w * h * 3])

    def pixel(self, x, y):
        o = (y * self.width + x) * 3
        return tuple(self.rgb[o:o + 3])

    def region(self, x0, y0, x1, y1):
        """Rows of pixels of the rectangle [x0, x1) x [y0, y1)."""
        return [[self.pixel(x, y) for x in range(x0, x1)] for y in range(y0, y1)]


# ---- sound analysis

def segments(samples, min_gap):
    """(start, end) of the stretches of sound separated by at least min_gap zero samples."""
    out = []
    i, n = 0, len(samples)
    start = None
    zeros = 0
    last_sound = None
    while i < n:
        if samples[i] != 0:
            if start is None:
                start = i
            last_sound = i
            zeros = 0
        elif start is not None:
            zeros += 1
            if zeros >= min_gap:
                out.append((start, last_sound + 1))
                start = None
        i += 1
    if start is not None:
        out.append((start, last_sound + 1))
    return out


def upward_crossings(samples):
    """Fractional indices where the signal goes from below zero to zero or above."""
    out = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b:
            out.append(i - 1 + (-a) / (b - a))
    return out


def frequency(samples):
    """Fundamental frequency from the upward zero crossings of a steady stretch: the mean of the
    periods within 0.2 % of their median (a steady tone's periods agree far closer than that), so
    that neither a stray crossing nor the few periods at the ends of the stretch, where the note
    starts or another sound overlaps it, can move it."""
    p = periods(samples)
    if len(p) < 3:
        raise HarnessError("too few zero crossings (%d) to measure a pitch" % (len(p) + 1))
    middle = sorted(p)[len(p) // 2]
    kept = [x for x in p if abs(x - middle) <= 0.002 * middle]
    return RATE * len(kept) / sum(kept)


def periods(samples):
    c = upward_crossings(samples)
    return [b - a for a, b in zip(c, c[1:])]


def close_gaps(samples, shortest=32, longest=4000, loud=100):
    """The samples without the stretches of silence that the capture path inserts into a sound.

    Wine's ALSA driver writes up to a period (1920 frames here) of silence whenever it finds too
    little sound waiting, which can happen on a loaded machine. Such a gap cuts a loud signal
    short and the signal resumes as loud; the program's own silences are longer, and begin after
    a release and end before an attack. Returns the samples and the number of frames taken out."""
    out = []
    removed = 0
    i, n = 0, len(samples)
    while i < n:
        if samples[i] != 0:
            out.append(samples[i])
            i += 1
            continue
        j = i
        while j < n and samples[j] == 0:
            j += 1
        before = samples[max(0, i - 64):i]
        after = samples[j:j + 64]
        if (shortest <= j - i <= longest and before and after
                and max(abs(s) for s in before) >= loud and max(abs(s) for s in after) >= loud):
            removed += j - i
        else:
            out.extend(samples[i:j])
        i = j
    return out, removed


def peak_envelope(samples, window):
    """Largest absolute sample of each window of the given length."""
    return [max(abs(s) for s in samples[i:i + window]) for i in range(0, len(samples) - window + 1, window)]




# ---- WAV files

def read_wav_header(path):
    with open(path, "rb") as f:
        head = f.read(44)
    if len(head) < 44:
        raise HarnessError("%s: %d bytes, shorter than a header" % (path, len(head)))
    fields = struct.unpack("<4sI4s4sIHHIIHH4sI", head)
    names = ("riff", "riff_size", "wave", "fmt", "fmt_size", "format", "channels", "rate",
             "byte_rate", "block_align", "bits", "data", "data_size")
    return dict(zip(names, fields))


# ---- the program's controls, in client coordinates

# Trackbars by control id: left, top and width of the control (all are 20 high). Their channel,
# the strip that pages when clicked, runs along y = top + 16, inset from both ends.
TRACKBARS = {
    1102: (150, 70, 200),   # OverDrive
    1201: (250, 90, 100),   # square duty
    1202: (250, 110, 100),  # triangle apex
    1302: (400, 130, 150),  # oscillator level (the output ceiling)
    1303: (650, 130, 200),  # oscillator octave
    1308: (400, 150, 150),  # FM depth
    1309: (650, 150, 200),  # FM octave
    1305: (400, 170, 150),  # AM depth
    1306: (650, 170, 200),  # AM octave
    1401: (100, 200, 250),  # AL
    1402: (100, 220, 250),  # AT
    1403: (100, 240, 250),  # DT
    1404: (100, 260, 250),  # SL
    1405: (100, 280, 250),  # RT
}
WAVEFORM_LISTS = {1301: (250, 130), 1307: (250, 150), 1304: (250, 170)}
RECORD_BOX = (60, 60)
SCORE_BOX = (600, 250)
PLAY_BUTTON = (425, 310)
STOP_BUTTON = (475, 310)
# The status bar's text, left of the size grip.
STATUS_TEXT = (0, 596, 400, 612)

WHITE_NOTES = [n for n in range(9, 97) if n % 12 in (0, 2, 4, 5, 7, 9, 11)]
BLACK_NOTES = [n for n in range(9, 97) if n % 12 in (1, 3, 6, 8, 10)]


def key_point(row, note):
    """A point well inside the drawn key of the note in keyboard row 0, 1 or 2, clear of others."""
    top = 360 + 60 * row
    if note in WHITE_NOTES:
        j = WHITE_NOTES.index(note)
        return 50 + 16 * j + 8, top + 42          # below the black keys, which end at top + 30
    a = WHITE_NOTES.index(note - 1)
    return 59 + 16 * a + 7, top + 15


def channel_point(control, end):
    x, y, w = TRACKBARS[control]
    return (x + 10 if end == "left" else x + w - 10), y + 16


class Panel:
    """User actions on the control panel of an App."""

    def __init__(self, app):
        self.app = app
        self.score_length = 0
        self.recording = None  # the file of the recording under way

    def page(self, control, end, times=1):
        """Clicks the trackbar's channel near one end: one page toward it per click."""
        x, y = channel_point(control, end)
        for _ in range(times):
            self.app.click(x, y)
            time.sleep(0.05)

    def to_end(self, control, end):
        """Takes the trackbar to its minimum (left) or maximum (right) with Home or End, pressed
        while the button that gave it the focus is still held."""
        x, y = channel_point(control, end)
        self.app.mouse_down(x, y)
        self.app.key("Home" if end == "left" else "End")
        self.app.mouse_up()
        time.sleep(0.05)

    def choose_waveform(self, control, steps):
        """Moves a waveform list down by the given number of items, one opening per item, each
        once the program shows the item before it chosen."""
        x, y = WAVEFORM_LISTS[control]
        item = int(self.app.midi_post("list", control))
        for _ in range(steps):
            self.app.click(x + 50, y + 10)
            self.app.key("Down")
            self.app.key("Return")
            item += 1
            wait_until(lambda: self.app.midi_post("list", control) == str(item), 10, 0.1,
                       "item %d chosen in list %d" % (item, control))

    def set_score(self, text):
        self.app.click(*SCORE_BOX)
        time.sleep(0.05)
        self.app.key("ctrl+End")
        if self.score_length:
            self.app.key("BackSpace", self.score_length + 2)
        self.app.type_text(text)
        self.score_length = len(text)

    def play(self):
        self.app.click(*PLAY_BUTTON)

    def stop(self):
        self.app.click(*STOP_BUTTON)

    def toggle_record(self):
        """Ticks or clears the record box; returns once the program has made its file (ticked)
        or finished it and let go of it (cleared)."""
        before = self.app.wav_files()
        self.app.click(*RECORD_BOX)
        if self.recording is None:
            def made():
                new = [f for f in self.app.wav_files() if f not in before]
                path = new and os.path.join(self.app.workdir, new[0])
                return path and os.path.getsize(path) >= 44 and path
            self.recording = wait_until(made, 20, 0.02, "the recording's file")
        else:
            path, self.recording = self.recording, None
            wait_until(lambda: not open_by_any_process(path), 20, 0.05, "the recording to be closed")


# ---- analysis of one held note

def duty_cycle(samples):
    """Median over the whole cycles of a square wave of the fraction spent above zero."""
    starts = [i for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    fractions = []
    for a, b in zip(starts, starts[1:]):
        fractions.append(sum(1 for s in samples[a:b] if s > 0) / (b - a))
    if not fractions:
        raise HarnessError("no whole cycle to measure a duty cycle")
    return sorted(fractions)[len(fractions) // 2]


def release_length(samples, level):
    """Frames from the end of the sustain at the given level to the last sound of the stretch,
    with the two ends. The release line starts at the level and falls by level/RT a frame, so the
    wave last reaches 99 % of the level within a period of the release's start."""
    last_full = max(i for i, s in enumerate(samples) if abs(s) >= 0.99 * level)
    end = max(i for i, s in enumerate(samples) if s != 0) + 1
    return end - last_full, last_full, end


# ---- test cases

# The programs under test, set by run.py: "dorvane", "render", "probe" and "midi".
PROGRAMS = {}


class AppTest(unittest.TestCase):
    """A test class with one Wine session; each test launches the program afresh."""

    session = None

    @classmethod
    def setUpClass(cls):
        cls.session = Session()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def launch(self, *args):
        """dorvane.exe started with the arguments, once its sound runs."""
        app = self.session.launch(PROGRAMS["dorvane"], args)
        self.addCleanup(app.kill)
        app.wait_buffers(3)
        return app

    def sound(self, app, start=0, end=None):
        """The captured samples from frame start, with the silences that the capture path
        inserted taken out; fails if a frame's channels differ."""
        left, right = app.read_capture(start, end)
        for i, (a, b) in enumerate(zip(left, right)):
            if a != b:
                self.fail("frame %d: left %d, right %d" % (start + i, a, b))
        samples, removed = close_gaps(left)
        if removed:
            print("\n(%d frames of silence inserted by the capture path taken out)" % removed)
        return samples

    def hold_key(self, app, key, buffers=12, after=16):
        """Presses a key for the given number of captured buffers, then lets it fade out; returns
        the captured frame count at the press."""
        pressed = app.capture_frames()
        app.key_down(key)
        app.wait_buffers(buffers)
        app.key_up(key)
        app.wait_buffers(after)
        return pressed

    def last_note(self, app, since=0, min_gap=2000):
        """The samples of the last stretch of sound in the capture from frame since on."""
        samples = self.sound(app, since)
        found = segments(samples, min_gap)
        self.assertTrue(found, "nothing was heard from frame %d on" % since)
        a, b = found[-1]
        return samples[a:b]

    def render(self, score_text, options, out_dir):
        """What dorvane-render.exe, under Wine, writes for the score and options."""
        score = os.path.join(out_dir, "score.txt")
        out = os.path.join(out_dir, "rendered.wav")
        with open(score, "w") as f:
            f.write(score_text)
        r = subprocess.run(["wine", PROGRAMS["render"]] + list(options) + ["-o", out, score],
                           env=self.session.env, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, 0,
                         "dorvane-render failed: %s" % r.stderr.decode(errors="replace"))
        with open(out, "rb") as f:
            return f.read()


def status_reference(session, text, cache={}):
    """The pixels of the status bar text region when the bar shows text, as the platform draws it
    in a window of the program's size (statusbar-probe)."""
    key = (id(session), text)
    if key in cache:
        return cache[key]
    if session.windows_named("Status probe") or session.windows_named("Dorvane"):
        raise HarnessError("the probe needs the display to itself")
    env = dict(session.env, LC_ALL="ja_JP.UTF-8")
    process = subprocess.Popen(["wine", PROGRAMS["probe"], text], cwd=session.tmp, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        window = wait_until(lambda: (session.windows_named("Status probe") or [None])[0], 60, 0.1,
                            "the status probe window")
        _, origin = session.client_area(window)
        # The text is painted a moment after the window appears: two pictures in a row that agree
        # and show more than one colour.
        shots = []

        def painted():
            shots.append(screenshot_client(session.env, window, origin).region(*STATUS_TEXT))
            return (len(shots) >= 2 and shots[-1] == shots[-2]
                    and len({p for row in shots[-1] for p in row}) > 1)
        wait_until(painted, 20, 0.1, "the status probe's text")
    finally:
        if process.poll() is None:
            os.kill(process.pid, signal.SIGKILL)
            process.wait(10)
        wait_until(lambda: not session.windows_named("Status probe"), 20, 0.1, "the probe to go")
    cache[key] = shots[-1]
    return cache[key]


def status_text_region(app):
    return app.screenshot().region(*STATUS_TEXT)


def region_difference(a, b):
    """How many pixels of two regions of the same size differ."""
    return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb)


def save_region(region, path):
    """Writes a region as a PPM picture, for looking at a failure."""
    h, w = len(region), len(region[0])
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w, h))
        f.write(bytes(c for row in region for p in row for c in p))
