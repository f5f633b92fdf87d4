"""dorvane-render as a user runs it: exit statuses, messages, and the WAV files it writes,
read with Python's wave module and sox, and the samples of a plain note computed independently.

Usage: render_cli_test.py PATH-TO-dorvane-render
"""
import gzip
import json
import math
import os
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from waiting import wait_until  # noqa: E402

RENDER = None
FRAMES = 4000  # one buffer, one score step


def run(args, stdin=b"", cwd=None):
    return subprocess.run([RENDER] + args, input=stdin, capture_output=True, cwd=cwd, timeout=120)


def frames_of(path):
    with wave.open(path, "rb") as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 192000)
        data = w.readframes(w.getnframes())
    values = struct.unpack("<%dh" % (len(data) // 2), data)
    return values[0::2], values[1::2]


def expected_sine_note(frames, release_at, gain=1.0, bend=0.0, at=19200, dt=19200, sl=32767 * 0.4, rt=38400,
                       bend_later=None, start=0):
    """o4a, 440 Hz, under the default panel: attack and decay 0.1 s each to the sustain level
    0.4, released at frame release_at over 0.2 s; full-scale levels, samples truncated toward zero.
    A MIDI note's velocity gain scales its level, a pitch bend of some semitones moves its pitch
    (and bend_later, a frame and a bend, moves it again), and the envelope's times and sustain
    level can be others. The note is struck at frame start, silence before it."""
    al = 32767.0

    def step_of(semitones):
        return 440.0 * math.pow(2.0, (57.0 + semitones - 57) / 12) / 192000

    step = step_of(bend)
    phase = 0.0
    out = [0] * start
    stage, end = "attack", start + at
    for c in range(start, frames):
        if bend_later is not None and c == bend_later[0]:
            step = step_of(bend_later[1])
        if c == release_at:
            stage, end = "release", c + rt
        r = end - c
        if stage == "attack":
            if at == 0 or r <= 0:
                stage, end, level = "decay", c + dt, al
            else:
                level = al - (r * al) / at
        elif stage == "decay":
            if dt == 0 or r <= 0:
                stage, level = "sustain", sl
            else:
                level = (al - sl) * r / dt + sl
        elif stage == "sustain":
            level = sl
        elif stage == "release":
            if rt == 0 or r <= 0:
                stage, level = "idle", 0.0
            else:
                level = r * sl / rt
        if stage == "idle":
            out.append(0)
            continue
        phase += step
        mix = math.sin(6.283185307179586 * phase) * (gain * level)
        mix = max(-32767.0, min(32767.0, mix))
        out.append(int(mix))
    return out


def default_signals():
    """In the child before the renderer starts: every signal the tests send at its default, as a
    terminal's foreground job has them (a background shell would leave SIGINT ignored)."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


# A render that takes many seconds: ten minutes of score under all 88 FM keys with noise voices.
SLOW_SCORE = "t120l1" + "c" * 290
SLOW_OPTIONS = ["--seed", "1", "--wave", "noise", "--fm-keys", ",".join(str(n) for n in range(9, 97)),
                "--fm-depth", "100"]


def header_of(path):
    with open(path, "rb") as f:
        head = f.read(44)
    riff, riff_size, form, fmt, fmt_size, tag, channels, rate, byte_rate, align, bits, data, data_size = \
        struct.unpack("<4sI4s4sIHHIIHH4sI", head)
    assert (riff, form, fmt, data) == (b"RIFF", b"WAVE", b"fmt ", b"data")
    assert (fmt_size, tag, channels, rate, byte_rate, align, bits) == (16, 1, 2, 192000, 768000, 4, 16)
    assert riff_size == 36 + data_size
    return data_size


def sox_samples(path):
    """Sample rate and sample count (per channel) as sox reads the file."""
    info = subprocess.run(["sox", "--i", path], capture_output=True, text=True)
    assert info.returncode == 0, info.stderr
    rate = int(re.search(r"Sample Rate\s*: (\d+)", info.stdout).group(1))
    samples = int(re.search(r"= (\d+) samples", info.stdout).group(1))
    return rate, samples


class RenderCli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="render_cli_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def score(self, text, name="score.txt"):
        p = self.path(name)
        with open(p, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        return p

    def render(self, text, *options, warned=False):
        out = self.path("out.wav")
        if os.path.exists(out):
            os.remove(out)
        r = run(list(options) + ["--seed", "1", "-o", out, self.score(text)])
        self.assertEqual(r.returncode, 0, r.stderr)
        if warned:
            self.assertEqual(r.stderr.count(b": warning: "), 1, r.stderr)
            self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
        else:
            self.assertEqual(r.stderr, b"")
        return out

    def test_help(self):
        r = run(["--help"])
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage: dorvane-render [OPTIONS] SCORE", r.stdout)
        self.assertIn(b"  --version ", r.stdout)

    def test_version(self):
        # One line, name and version, whatever else the command line holds; nothing is rendered.
        expected = os.environ.get("DORVANE_EXPECTED_VERSION")
        p = self.score("c")
        for args in (["--version"], ["--version", p], ["--seed", "1", "--version", p]):
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                self.assertRegex(r.stdout.decode(), r"\Adorvane-render \d+\.\d+\.\d+\n\Z")
                if expected:
                    self.assertEqual(r.stdout, ("dorvane-render %s\n" % expected).encode())
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".wav")], [])

    def test_length_follows_the_score(self):
        # One buffer per performed step except the last.
        cases = [("", 0), ("c", 23), ("[ce", 23), ("cr#3", 48), ("t40l1c", 287), ("#9", 0), ("l96c", 0),
                 ("[c{c2", 47)]
        for text, buffers in cases:
            with self.subTest(score=text):
                # Empty or left open: it plays, with a warning.
                out = self.render(text, warned=text in ("", "[ce", "#9", "[c{c2"))
                self.assertEqual(os.path.getsize(out), 44 + 16000 * buffers)
                with wave.open(out, "rb") as w:
                    self.assertEqual(w.getnframes(), FRAMES * buffers)
                if buffers > 0:
                    info = subprocess.run(["sox", "--i", out], capture_output=True, text=True)
                    self.assertEqual(info.returncode, 0, info.stderr)
                    self.assertRegex(info.stdout, r"Channels\s*: 2")
                    self.assertRegex(info.stdout, r"Sample Rate\s*: 192000")
                    self.assertRegex(info.stdout, r"Precision\s*: 16-bit")
                    self.assertRegex(info.stdout, r"= %d samples" % (FRAMES * buffers))

    def test_plain_note_follows_envelope_and_sine(self):
        left, right = frames_of(self.render("o4a"))
        self.assertEqual(left, right)
        expected = expected_sine_note(23 * FRAMES, 23 * FRAMES)
        worst = max(abs(a - b) for a, b in zip(left, expected))
        self.assertEqual(len(left), len(expected))
        self.assertLessEqual(worst, 1)

    def test_tail_adds_the_release(self):
        # Released at frame 92000 over 38400 frames: idle at frame 130400, within buffer 32.
        left, _ = frames_of(self.render("o4a", "--tail"))
        self.assertEqual(len(left), 33 * FRAMES)
        expected = expected_sine_note(33 * FRAMES, 23 * FRAMES)
        self.assertLessEqual(max(abs(a - b) for a, b in zip(left, expected)), 1)
        self.assertTrue(all(v == 0 for v in left[130400:]))
        self.assertNotEqual(left[130399 - 200], 0)

    def test_square_wave_and_level(self):
        # The ceiling at position 90 halves full scale; overdrive 1000 (x32) drives the square into it.
        left, _ = frames_of(self.render("o4a", "--wave", "square", "--level", "90", "--overdrive", "1000"))
        ceiling = int(32767.0 / 2)
        self.assertEqual(max(left[40000:]), ceiling)
        self.assertEqual(min(left[40000:]), -ceiling)

    def test_markers_go_to_standard_output(self):
        out = self.path("m.wav")
        r = run(["--markers", "--seed", "1", "-o", out, self.score("#5c#7d")])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"0 #5\n24 #7\n")
        r = run(["--seed", "1", "-o", out, self.score("#5c#7d")])
        self.assertEqual(r.stdout, b"")

    def test_standard_input(self):
        a = self.render("cdeg")
        with open(a, "rb") as f:
            from_file = f.read()
        out = self.path("stdin.wav")
        r = run(["--seed", "1", "-o", out, "-"], stdin=b"cdeg")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), from_file)

    def test_invalid_scores(self):
        cases = [
            (b"c c", ":1:2: error: "),
            (b"cd\r\ne[c4e8]", ":2:5: error: "),
            (b"o4\nc\nC", ":3:1: error: "),
            (b"[[c]]", ":1:2: error: "),
            (b"t", ":1:1: error: "),
        ]
        for text, where in cases:
            with self.subTest(score=text):
                out = self.path("bad.wav")
                p = self.score(text)
                r = run(["-o", out, p])
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.decode().startswith(p + where), r.stderr)
                self.assertEqual(r.stderr.count(b"\n"), 1)
                self.assertFalse(os.path.exists(out))
                r = run(["-o", out, "-"], stdin=text)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.decode().startswith("<stdin>" + where), r.stderr)

    def test_messages_say_what_to_change(self):
        rule = "notes and commands are lower-case letters written without spaces"
        cases = [
            (b"t120 l4 o5 c", ':1:5: error: character " " (a space) not allowed in a score: ' + rule),
            (b"o4\n\tc", ":2:1: error: character 0x09 (a tab) not allowed in a score: " + rule),
            (b"o4\r\nC", ':2:1: error: character "C" (an upper-case letter) not allowed in a score: ' + rule
             + ', as in "c"'),
            (b"c\x00d", ":1:2: error: not a score: binary data (a zero byte)"),
            (b"c\xe3\x81\x82", ":1:2: error: character U+3042 not allowed in a score"),
            (b"c\xe3\x80\x80d", ":1:2: error: character U+3000 IDEOGRAPHIC SPACE not allowed in a score: leave it out"),
            (b"t76\n[c4{c8c8}]", ":2:4: error: chord member of 36 steps after one of 37 steps at t76: lengths are "
             "whole steps of 1/48 s, cut down where they do not come out even; at t80 every length in this chord "
             "is a whole number of steps"),
            (b"[c4e8]", ":1:4: error: chord member of 12 steps after one of 24 steps at t120: the members of a "
             "chord are equally long"),
            (b"l0c", ":1:2: error: a length of 0 is not allowed: lengths are 1 (a whole note), 2, 4, 8 and so on"),
            (b"t0c", ':1:2: error: a tempo of 0 is not allowed: the tempo is quarter notes per minute, as in "t120"'),
            (b"c99999999", ":1:1: error: length 99999999 at t120 is shorter than one step of 1/48 s: at t120 a "
             "length is at most 96"),
            (b"\xef\xbd\x83", ':1:1: error: character U+FF43 FULLWIDTH LATIN SMALL LETTER C not allowed in a score: '
             'write "c"'),
            (b"l1" + b"c" * 301, ":1:303: error: note ends after the end of the timeline, which holds 600 s"),
        ]
        for text, line in cases:
            with self.subTest(score=text):
                p = self.score(text)
                r = run(["-o", self.path("bad.wav"), p])
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), p + line + "\n")

    def test_scores_likely_not_meant_are_warned_about_and_play(self):
        cases = [
            (b"[ceg", ':1:1: warning: chord still open at the end of the score: its "]" is missing'),
            (b"", ":1:1: warning: empty score: it holds no note or rest, so nothing plays"),
            (b"o9c", ":1:3: warning: note 108 (octave 9) is outside the drawn keyboards' notes 9 to 96: it plays, "
             'but is probably not what was meant (the default octave, "o5", starts at note 60)'),
        ]
        for text, line in cases:
            with self.subTest(score=text):
                p = self.score(text)
                out = self.path("warned.wav")
                r = run(["--seed", "1", "-o", out, p])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr.decode(), p + line + "\n")
                self.assertTrue(os.path.exists(out))

    def test_notation_given_as_the_score_file_gets_a_hint(self):
        r = run(["--seed", "1", "t100o4l8cdefgab>c4"], cwd=self.dir)
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stderr.decode().splitlines()[1],
                         "dorvane-render: SCORE is a file; to render the text 't100o4l8cdefgab>c4' itself, pass it "
                         "through standard input: echo 't100o4l8cdefgab>c4' | dorvane-render -o out.wav -")
        r = run(["--seed", "1", "missing.txt"], cwd=self.dir)
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".wav")], [])

    def test_standard_output_takes_the_wave_with_its_exact_header_first(self):
        for text, buffers in ((b"t100o4l8cdefgab>c4", 125), (b"c", 23), (b"l96c", 0), (b"", 0)):
            with self.subTest(score=text):
                r = run(["--seed", "1", "--wave", "square", "-o", "-", "-"], stdin=text)
                self.assertEqual(r.returncode, 0, r.stderr)
                import io
                with wave.open(io.BytesIO(r.stdout), "rb") as w:
                    self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (2, 2, 192000))
                    self.assertEqual(w.getnframes(), FRAMES * buffers)
                    self.assertEqual(len(w.readframes(w.getnframes())), 16000 * buffers)
                self.assertEqual(len(r.stdout), 44 + 16000 * buffers)
                # The same bytes as the file.
                out = self.path("file.wav")
                self.assertEqual(run(["--seed", "1", "--wave", "square", "-o", out, "-"], stdin=text).returncode, 0)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), r.stdout)
        # A stream read only as far as its header: a failed write, status 3, nothing removed.
        p = self.score("l1" + "c" * 100)
        reader = subprocess.Popen(["head", "-c", "44"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        r = subprocess.run([RENDER, "--seed", "1", "-o", "-", p], stdout=reader.stdin, stderr=subprocess.PIPE,
                           timeout=120)
        reader.stdin.close()
        head = reader.stdout.read()
        reader.wait()
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"standard output", r.stderr)
        self.assertEqual(head[:4], b"RIFF")
        self.assertEqual(struct.unpack("<I", head[40:44])[0], 16000 * (9600 - 1))
        self.assertTrue(os.path.exists(p))
        for option in ("--tail", "--markers"):
            r = run(["-o", "-", option, p])
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertEqual(r.stdout, b"")

    def test_sharp_written_as_a_marker_is_warned_about(self):
        sharp = ('warning: "#" after a note starts a marker, it does not raise the note: a sharp is written "+", '
                 'as in "c+"')
        p = self.score("o4c#4d\ne-#1f")
        out = self.path("w.wav")
        r = run(["--markers", "--seed", "1", "-o", out, p])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.decode(), "%s:1:4: %s\n%s:2:3: %s\n" % (p, sharp, p, sharp))
        self.assertEqual(r.stdout, b"24 #4\n72 #1\n")  # plays as written: markers, plain c and e-
        with open(out, "rb") as f:
            warned = f.read()
        plain = self.render("o4cd\ne-f")
        with open(plain, "rb") as f:
            self.assertTrue(warned == f.read(), "the warned score plays the notes as written")
        # Before the error of a refused score, in the order of the text.
        p = self.score("c#1 d")
        r = run(["-o", out, p])
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith(p + ":1:2: warning: "), lines)
        self.assertTrue(lines[1].startswith(p + ":1:4: error: "), lines)
        # The first sixteen in full, then a count of the rest.
        p = self.score("l16" + "c#1" * 20)
        r = run(["-o", out, p])
        self.assertEqual(r.returncode, 0)
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), 17)
        self.assertEqual(lines[-1], p + ": 4 more warnings of the same kind")

    def midi_log(self, text, *options, score=None):
        log = self.score(text, "log.txt")
        out = self.path("midi.wav")
        args = list(options) + ["--seed", "1", "--midi-log", log, "-o", out] + ([self.score(score)] if score else [])
        r = run(args)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        with open(out, "rb") as f:
            return f.read()

    def test_a_logged_note_at_full_velocity_is_the_scores_note(self):
        # o4a is held for 24 steps and released at step 23, the last one.
        note = "0 90 45 7F\n23 80 45 00\n"
        pedalled = "0 B0 40 7F\n0 90 45 7F\n5 80 45 00\n23 B0 40 00\n"
        for log in (note, pedalled):
            for options in ([], ["--tail"]):
                with self.subTest(log=log, options=options):
                    with open(self.render("o4a", *options), "rb") as f:
                        self.assertEqual(self.midi_log(log, *options), f.read())
        # Alongside a score of silence, the longer of the two decides the length.
        self.assertEqual(len(self.midi_log(note, score="r1")), 44 + 16000 * 95)
        self.assertEqual(len(self.midi_log("0 90 45 7F\n100 80 45 00\n", score="r")), 44 + 16000 * 100)

    def test_a_logged_note_off_ends_its_own_note_while_the_score_plays_the_same(self):
        # MIDI 48 struck and let go at step 0 leaves the next note to slot 15; the score's o4a
        # sounds on track 0, slot 0, until its last step, 95, where it is released. The logged A takes slot 15 at step 10 and
        # is let go at step 20, so it has faded by step 31 (0.2 s): from then on the render is the
        # score's alone, and after the score's release it is silent to the log's end.
        log = "0 90 30 7F\n0 80 30 00\n10 90 45 7F\n20 80 45 00\n200 E0 00 40\n"
        with open(self.render("t120l1o4a"), "rb") as f:
            alone = f.read()
        both = self.midi_log(log, score="t120l1o4a")
        self.assertEqual(len(alone), 44 + 16000 * 95)
        self.assertEqual(len(both), 44 + 16000 * 200)
        self.assertNotEqual(both[44:44 + 16000 * 20], alone[44:44 + 16000 * 20], "the logged A sounds")
        self.assertEqual(both[44 + 16000 * 31:44 + 16000 * 95], alone[44 + 16000 * 31:],
                         "the score's note sounds on as if played alone")
        self.assertEqual(both[44 + 16000 * 110:], bytes(16000 * 90), "no note sounds on after the score")

    def test_velocity_bend_and_controllers_change_the_note_as_the_rule_says(self):
        cases = [
            ("velocity 64", "0 90 45 40\n23 80 45 00\n", {"gain": 64 / 127}),
            ("velocity 1", "0 90 45 01\n23 80 45 00\n", {"gain": 1 / 127}),
            ("bend up a semitone", "0 E0 00 60\n0 90 45 7F\n23 80 45 00\n", {"bend": 1.0}),
            ("bend down to the end, then back", "0 E5 00 00\n0 90 45 7F\n23 80 45 00\n23 E0 00 40\n",
             {"bend": -2.0, "bend_later": (23 * FRAMES, 0.0)}),
            ("attack CC73 0, release CC72 127, sustain CC70 127",
             "0 B0 49 00\n0 B1 48 7F\n0 BF 46 7F\n0 90 45 7F\n23 80 45 00\n",
             {"at": 0, "rt": 192000, "sl": 100 * 32767.0 * 0.01}),
            ("decay CC75 64, sustain CC70 0", "0 B0 4B 40\n0 B0 46 00\n0 90 45 64\n23 80 45 00\n",
             {"dt": 50 * 1920, "sl": 0.0, "gain": 100 / 127}),
            ("released under the pedal, let go at step 30",
             "0 B0 40 40\n0 90 45 7F\n10 80 45 00\n30 B0 40 3F\n", {"release_at": 30 * FRAMES}),
            # Messages at a frame of their step, STEP+FRAME.
            ("struck at frame 1000 of step 3", "3+1000 90 45 7F\n23 80 45 00\n", {"start": 3 * FRAMES + 1000}),
            ("struck at frame 1 under attack 0", "0 B0 49 00\n0+1 90 45 7F\n23 80 45 00\n", {"at": 0, "start": 1}),
            ("struck at the last frame of step 2", "2+3999 90 45 7F\n23 80 45 00\n", {"start": 2 * FRAMES + 3999}),
            ("released at frame 2500 of step 10", "0 90 45 7F\n10+2500 80 45 00\n", {"release_at": 10 * FRAMES + 2500}),
            ("bent at frame 37 of step 5", "0 90 45 7F\n5+37 E0 00 60\n23 80 45 00\n",
             {"bend_later": (5 * FRAMES + 37, 1.0)}),
            ("pedal let go at frame 17 of step 30", "0 B0 40 40\n0 90 45 7F\n10+3 80 45 00\n30+17 B0 40 3F\n",
             {"release_at": 30 * FRAMES + 17}),
        ]
        for name, log, formula in cases:
            with self.subTest(name):
                data = self.midi_log(log, "--tail")
                values = struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:])
                left, right = values[0::2], values[1::2]
                self.assertEqual(left, right)
                release_at = formula.pop("release_at", 23 * FRAMES)
                expected = expected_sine_note(len(left), release_at, **formula)
                self.assertGreater(max(abs(v) for v in expected), 50)
                worst = max(abs(a - b) for a, b in zip(left, expected))
                self.assertLessEqual(worst, 1)
                self.assertEqual(left[-1], 0, "the tail ends with the release")
                # The note begins at its frame: silence before it, and under attack 0 sound in it.
                start = formula.get("start", 0)
                self.assertEqual(left[:start], tuple([0] * start))
                if formula.get("at") == 0:
                    self.assertEqual(next(i for i, v in enumerate(left) if v != 0), start)

    def test_a_message_at_frame_0_is_the_message_of_its_step(self):
        plain = "0 90 45 7F\n3 B0 01 40\n3 91 3C 7F\n23 80 45 00\n"
        framed = "0+0 90 45 7F\n3+0 B0 01 40\n3 91 3C 7F\n23+0 80 45 00\n"
        self.assertEqual(self.midi_log(framed), self.midi_log(plain))

    def test_a_last_message_inside_its_step_is_heard(self):
        # The log's last step is left out as the record box leaves out the step that ends
        # playback; a message inside that step's buffer is heard in it, so the buffer is taken.
        self.assertEqual(len(self.midi_log("0 90 45 7F\n10 80 45 00\n")), 44 + 16000 * 10)
        data = self.midi_log("0 90 45 7F\n10+2000 80 45 00\n")
        self.assertEqual(len(data), 44 + 16000 * 11)
        values = struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:])
        expected = expected_sine_note(11 * FRAMES, 10 * FRAMES + 2000)
        self.assertLessEqual(max(abs(a - b) for a, b in zip(values[0::2], expected)), 1)

    def test_malformed_logs_are_located(self):
        cases = [
            ("0 90 45 7F\n1 90 4\n", "log.txt:2:6: error: expected a byte as two hexadecimal digits"),
            ("5 90 45 7F\n4 80 45 00\n", "log.txt:2:1: error: step number less than the step of the line before"),
            ("0 90 45 7F 12\n", "log.txt:1:12: error: expected the end of the line after the three bytes"),
            ("0 90 45 7F\n3+4000 80 45 00\n", "log.txt:2:3: error: frame number past the last frame of the step, 3999"),
            ("3+ 90 45 7F\n", "log.txt:1:3: error: expected a frame number after '+', 0 to 3999"),
            ("3+x 90 45 7F\n", "log.txt:1:3: error: expected a frame number after '+', 0 to 3999"),
            ("3 +1 90 45 7F\n", "log.txt:1:3: error: expected a byte as two hexadecimal digits"),
            ("3+10 90 45 7F\n3+9 80 45 00\n",
             "log.txt:2:3: error: frame number less than the frame of the line before, in the same step"),
            ("3+10 90 45 7F\n3 80 45 00\n",
             "log.txt:2:1: error: frame 0 (a step without '+') less than the frame of the line before, "
             "in the same step"),
            ("0 90 45 7F\n3+99999999999999999999 80 45 00\n",
             "log.txt:2:3: error: frame number past the last frame of the step, 3999"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                log = self.score(text, "log.txt")
                r = run(["--midi-log", "log.txt", "-o", self.path("x.wav")], cwd=self.dir)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), message + "\n")
                self.assertFalse(os.path.exists(self.path("x.wav")))
        r = run(["--midi-log", self.path("missing.txt"), "-o", self.path("x.wav")])
        self.assertEqual(r.returncode, 3)
        log = self.score("0 90 45 7F\n", "log.txt")
        r = run(["--midi-log", log, "-o", log])
        self.assertEqual(r.returncode, 2)
        with open(log) as f:
            self.assertEqual(f.read(), "0 90 45 7F\n")

    def test_inputs_stop_at_their_limits(self):
        """A MIDI file and a MIDI log are read up to 16 MiB and no further, and refused beyond it by
        name and limit; a log's steps end with the timeline's 600 s."""
        mib16 = 16 * 1024 * 1024

        def midi_of_size(size):
            # One note and a text event that pads the track to the size.
            pad = size - 14 - 8 - 8 - 4 - 4 - 4
            data = bytes([0, 0x90, 69, 100, 0x60, 0x80, 69, 0, 0, 0xFF, 0x01, 0x80 | (pad >> 21),
                          0x80 | ((pad >> 14) & 0x7F), 0x80 | ((pad >> 7) & 0x7F), pad & 0x7F]) + b"x" * pad
            data += bytes([0, 0xFF, 0x2F, 0])
            out = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(data)) + data
            return out + b"\0" * (size - len(out))  # what follows the last chunk is left alone

        def log_of_size(size):
            line = b"0 90 45 7F\n1 80 45 00\n"
            return line + b"#" * (size - len(line) - 1) + b"\n"

        too_large = "%s: larger than 16 MiB (16777216 bytes), the most a %s may hold\n"
        # The MIDI file is the score; a log plays beside a score of a rest.
        cases = [
            ("a MIDI file of 16 MiB", midi_of_size(mib16), None, 0, None),
            ("a MIDI file of a byte more", midi_of_size(mib16 + 1), None, 1, too_large % ("in.mid", "MIDI file")),
            ("a log of 16 MiB", None, log_of_size(mib16), 0, None),
            ("a log of a byte more", None, log_of_size(mib16 + 1), 1, too_large % ("in.log", "MIDI log")),
            # 16 bytes that would play for an hour.
            ("a log at one hour", None, b"172800 90 45 7F\n", 1,
             "in.log:1:1: error: step number past the last step of the timeline's 600 s, 28799\n"),
        ]
        out = self.path("x.wav")
        for name, midi, log, status, message in cases:
            with self.subTest(name):
                args = ["--seed", "1", "-o", out]
                if log is not None:
                    self.score(log, "in.log")
                    args += ["--midi-log", "in.log", self.score("r")]
                else:
                    self.score(midi, "in.mid")
                    args += ["in.mid"]
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, status, r.stderr)
                if status != 0:
                    self.assertEqual(r.stderr.decode(), message)
                self.assertEqual(os.path.exists(out), status == 0)
                if status == 0:
                    self.assertGreater(os.path.getsize(out), 44 + 16000)
                    os.remove(out)
        # Endless input.
        r = run(["--midi-log", "/dev/zero", "-o", out, self.score("c")])
        self.assertEqual((r.returncode, r.stderr.decode()), (1, too_large % ("/dev/zero", "MIDI log")))
        piped = subprocess.run(["sh", "-c", '(printf MThd; cat /dev/zero) | "$0" --to-score -', RENDER],
                               capture_output=True, timeout=120)
        self.assertEqual((piped.returncode, piped.stdout, piped.stderr.decode()),
                         (1, b"", too_large % ("<stdin>", "MIDI file")))
        self.assertFalse(os.path.exists(out))

    def test_out_of_memory_is_not_an_invalid_score(self):
        """A valid MIDI file of 16 MiB of notes with too little memory to hold them: a status and
        message of its own."""
        with open(RENDER, "rb") as f:
            sanitized = b"__asan_init" in f.read()
        if sanitized:
            self.skipTest("AddressSanitizer reserves its shadow memory beyond any limit on the address space")
        notes = bytes([0, 0x90, 60, 100]) + bytes([0, 60, 100]) * ((16 * 1024 * 1024 - 42) // 3) + bytes([0, 0xFF, 0x2F, 0])
        song = self.score(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(notes)) + notes,
                          "notes.mid")
        r = run(["--to-score", song])
        self.assertEqual(r.returncode, 0, r.stderr)

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (100 * 1024 * 1024, resource.RLIM_INFINITY))
        r = subprocess.run([RENDER, "--to-score", song], capture_output=True, timeout=120, preexec_fn=limited)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (4, b"", b"dorvane-render: out of memory\n"))

    def test_usage_errors(self):
        p = self.score("c")
        for args in ([], [p, p], ["--nope", p], ["--octave", "9", p], ["--fm-keys", "1,2", p],
                     ["--seed", "x", p], ["--wave", "pulse", p], ["--isa", "sse9", p], ["--isa", p]):
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"dorvane-render: ", r.stderr)
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".wav")], [])

    def test_usage_messages_say_what_was_meant(self):
        p = self.score("c")
        cases = [
            (["--fm-keys", "57", "64", p],
             "'64' after --fm-keys 57 is taken for the score: a key list is one argument, with commas, as in "
             "--fm-keys 57,64"),
            (["--am-keys=9,21", "33", "--seed", "1", p],
             "'33' after --am-keys 9,21 is taken for the score: a key list is one argument, with commas, as in "
             "--am-keys 9,21,33"),
            (["--fm-keys", "57", p, p], "more than one score given: '%s'" % p),
            (["--wav", "square", p], "unknown option '--wav'; did you mean '--wave'?"),
            (["--wav=square", p], "unknown option '--wav=square'; did you mean '--wave'?"),
            (["-wave", "square", p], "unknown option '-wave'; did you mean '--wave'?"),
            (["--sed", "1", p], "unknown option '--sed'; did you mean '--seed'?"),
            (["--outptu", "x.wav", p], "unknown option '--outptu'; did you mean '--output'?"),
            (["--atack", "5", p], "unknown option '--atack'; did you mean '--attack'?"),
            (["--fm-dept", "5", p], "unknown option '--fm-dept'; did you mean '--fm-depth'?"),
            (["--midilog", "x", p], "unknown option '--midilog'; did you mean '--midi-log'?"),
            (["--nope", p], "unknown option '--nope'"),
            (["--loudness", "5", p], "unknown option '--loudness'"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.decode().splitlines(),
                                 ["dorvane-render: " + message, "Try 'dorvane-render --help' for more information."])
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".wav")], [])

    def test_help_of_to_score_tells_the_exception_of_long_texts(self):
        r = run(["--help"])
        entry = re.search(r"\n  --to-score +(.*?)\n  --", r.stdout.decode(), re.S).group(1)
        entry = " ".join(entry.split())
        self.assertIn("the text gives the same WAV file, except a text over 32767 characters", entry)
        self.assertIn("with a warning", entry)

    def test_isa_forces_a_build_that_renders_the_same(self):
        # A diagnostic: every build the processor has gives the same file; one it lacks is a
        # usage error and nothing is written.
        text = "t200o3l8[ceg>c<c]"
        options = ["--wave", "triangle", "--apex", "30", "--fm-keys", "40,52", "--am-keys", "47"]
        with open(self.render(text, *options), "rb") as f:
            chosen = f.read()
        has_avx2 = "avx2" in open("/proc/cpuinfo").read().split()
        for isa in ("baseline", "avx2"):
            with self.subTest(isa=isa):
                if isa == "avx2" and not has_avx2:
                    out = self.path("none.wav")
                    r = run(["--isa", isa, "-o", out, self.score(text)])
                    self.assertEqual(r.returncode, 2)
                    self.assertIn(b"lacks the instruction set 'avx2'", r.stderr)
                    self.assertFalse(os.path.exists(out))
                    continue
                with open(self.render(text, "--isa", isa, *options), "rb") as f:
                    self.assertEqual(f.read(), chosen)
        r = run(["--help"])
        self.assertIn(b"--isa NAME           diagnostic:", r.stdout)

    def test_files_that_cannot_be_read_or_written(self):
        r = run(["-o", self.path("x.wav"), self.path("missing.txt")])
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"missing.txt", r.stderr)
        r = run(["-o", self.path("none/x.wav"), self.score("c")])
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"none/x.wav", r.stderr)
        # The folder that is missing is named, however deep.
        for folder in ("none", "none/deeper"):
            out = self.path(folder + "/x.wav")
            r = run(["-o", out, self.score("c")])
            self.assertEqual(r.returncode, 3)
            self.assertEqual(r.stderr.decode(), "dorvane-render: %s: cannot create the file: there is no folder '%s'\n"
                             % (out, self.path(folder)))
        if os.path.exists("/dev/full"):
            r = run(["-o", "/dev/full", self.score("c")])
            self.assertEqual(r.returncode, 3)
            self.assertIn(b"/dev/full", r.stderr)
            self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))

    def test_default_name_never_overwrites(self):
        now = int(time.time())
        for t in range(now, now + 3):
            with open(self.path("%d.wav" % t), "wb") as f:
                f.write(b"keep")
        p = self.score("c", "c.txt")
        r = run(["--seed", "1", p], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        for t in range(now, now + 3):
            with open(self.path("%d.wav" % t), "rb") as f:
                self.assertEqual(f.read(), b"keep")
        made = [n for n in os.listdir(self.dir) if re.fullmatch(r"\d+-\d+\.wav", n)]
        self.assertEqual(len(made), 1, os.listdir(self.dir))
        self.assertEqual(os.path.getsize(self.path(made[0])), 44 + 23 * 16000)
        # The one message: the name the file got.
        self.assertEqual(r.stderr.decode(), "dorvane-render: wrote %s\n" % made[0])


# The producers of the files of other kinds and the Debian packages they come in.
PRODUCERS = {"flac": "flac", "oggenc": "vorbis-tools", "opusenc": "opus-tools", "mpg123": "mpg123"}


def producer(name):
    """A producer's path; a missing one fails the test with the package to install."""
    found = shutil.which(name)
    if found is None:
        raise AssertionError("%s is missing: install the Debian package %s (bash tools/setup.sh installs it)"
                             % (name, PRODUCERS[name]))
    return found


# An ID3v2.3 tag of ten bytes of padding, as taggers put in front of MP3 (and some FLAC) files.
ID3_TAG = b"ID3\x03\x00\x00\x00\x00\x00\x0a" + b"\x00" * 10


class FilesOfOtherKinds(unittest.TestCase):
    """A file of another kind given as the score, the MIDI log or the sound file is named as what it
    is, in one line, instead of being refused at its first odd byte. The files are made by their own
    programs."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="render_cli_kinds_")
        cls.files = {}

        def keep(name, data):
            path = os.path.join(cls.dir, name)
            with open(path, "wb") as f:
                f.write(data)
            cls.files[name] = path
            return path

        wav = os.path.join(cls.dir, "scale.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(struct.pack("<800h", *(int(8000 * math.sin(i / 5)) for i in range(800))))
        cls.files["scale.wav"] = wav
        for name, command in (("scale.flac", [producer("flac"), "-s", "-f", "-o", "OUT", wav]),
                              ("scale.ogg", [producer("oggenc"), "-Q", "-o", "OUT", wav]),
                              ("scale.opus", [producer("opusenc"), "--quiet", wav, "OUT"])):
            out = os.path.join(cls.dir, name)
            r = subprocess.run([out if a == "OUT" else a for a in command], capture_output=True, timeout=60)
            assert r.returncode == 0, r.stderr
            cls.files[name] = out
        # MP3 frames from the encoder behind the Linux build's mp3 output, checked by mpg123.
        mp3 = os.path.join(cls.dir, "scale.mp3")
        r = run(["--seed", "1", "-o", mp3, keep("c.txt", b"c")])
        assert r.returncode == 0, r.stderr
        r = subprocess.run([producer("mpg123"), "-q", "-t", mp3], capture_output=True, timeout=60)
        assert r.returncode == 0, r.stderr
        cls.files["scale.mp3"] = mp3
        with open(mp3, "rb") as f:
            keep("tagged.mp3", ID3_TAG + f.read())
        with open(cls.files["scale.flac"], "rb") as f:
            keep("tagged.flac", ID3_TAG + f.read())
        keep("bright.json", json.dumps({"dorvane-sound": 1, "wave": "square", "controls": {"duty": 25}},
                                       indent=2).encode())
        keep("utf16be.txt", b"\xfe\xff" + "t100o4l8cdefgab>c4\n".encode("utf-16-be"))
        keep("utf16le.txt", b"\xff\xfe" + "t100o4l8cdefgab>c4\n".encode("utf-16-le"))
        keep("score.gz", gzip.compress(b"t100o4l8cdefgab>c4", mtime=0))
        keep("song.mid", b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60"
                         b"MTrk\x00\x00\x00\x0c\x00\x90\x45\x64\x60\x80\x45\x00\x00\xff\x2f\x00")
        keep("bom.log", b"\xef\xbb\xbf0 90 45 7F\n24 80 45 00\n")
        keep("score.txt", b"t100o4l8cdefgab>c4\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def refused(self, args, status, message, stdin=b""):
        out = os.path.join(self.dir, "out.wav")
        r = run(args + ["-o", out], stdin=stdin)
        self.assertEqual(r.returncode, status, r.stderr)
        self.assertEqual(r.stderr.decode(), message + "\n")
        self.assertFalse(os.path.exists(out))

    def test_as_the_score(self):
        cases = [
            ("scale.wav", "1:1", "not a score: a WAV audio file"),
            ("scale.flac", "1:1", "not a score: a FLAC audio file"),
            ("tagged.flac", "1:1", "not a score: a FLAC audio file"),
            ("scale.ogg", "1:1", "not a score: an Ogg audio file"),
            ("scale.opus", "1:1", "not a score: an Ogg audio file"),
            ("scale.mp3", "1:1", "not a score: an MP3 audio file"),
            ("tagged.mp3", "1:1", "not a score: an MP3 audio file"),
            ("bright.json", "1:1", "not a score: a Dorvane sound file; give it with --sound"),
            ("utf16le.txt", "1:1", "not a score: a text in UTF-16 (little-endian); save it as UTF-8"),
            ("utf16be.txt", "1:1", "not a score: a text in UTF-16 (big-endian); save it as UTF-8"),
            ("score.gz", "1:4", "not a score: binary data (a zero byte)"),
        ]
        for name, where, message in cases:
            with self.subTest(name=name):
                path = self.files[name]
                self.refused([path], 1, "%s:%s: error: %s" % (path, where, message))
                with open(path, "rb") as f:
                    self.refused(["-"], 1, "<stdin>:%s: error: %s" % (where, message), stdin=f.read())

    def test_as_the_midi_log(self):
        cases = [
            ("song.mid", "1:1: error: not a MIDI log: a Standard MIDI File; give it as SCORE"),
            ("scale.wav", "1:1: error: not a MIDI log: a WAV audio file"),
            ("utf16le.txt", "1:1: error: not a MIDI log: a text in UTF-16 (little-endian); save it as UTF-8"),
            ("score.gz", "1:4: error: not a MIDI log: binary data (a zero byte)"),
            ("bom.log", "1:1: error: character U+FEFF ZERO WIDTH NO-BREAK SPACE not allowed in a MIDI log: save "
                        "the log without a byte order mark"),
        ]
        for name, message in cases:
            with self.subTest(name=name):
                path = self.files[name]
                self.refused(["--midi-log", path], 1, "%s:%s" % (path, message))
        # Without its mark the same log plays.
        with open(self.files["bom.log"], "rb") as f:
            plain = os.path.join(self.dir, "plain.log")
            with open(plain, "wb") as g:
                g.write(f.read()[3:])
        r = run(["--midi-log", plain, "-o", "/dev/null"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        # A log that reads is played, whatever its comments hold.
        with open(plain, "wb") as g:
            g.write(b"0 90 45 7F # \x00\xff\xfe\n24 80 45 00\n")
        r = run(["--midi-log", plain, "-o", "/dev/null"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_as_the_sound_file(self):
        cases = [
            ("score.txt", "not a sound file: not JSON (line 1, column 2)"),
            ("scale.wav", "not a sound file: a WAV audio file"),
            ("song.mid", "not a sound file: a Standard MIDI File"),
            ("scale.ogg", "not a sound file: an Ogg audio file"),
            ("utf16be.txt", "not a sound file: a text in UTF-16 (big-endian); save it as UTF-8"),
            ("score.gz", "not a sound file: not JSON (line 1, column 4: a zero byte)"),
        ]
        for name, message in cases:
            with self.subTest(name=name):
                path = self.files[name]
                self.refused(["--sound", path, self.files["score.txt"]], 2,
                             "dorvane-render: %s: %s" % (path, message))
        r = run(["--sound", self.files["bright.json"], "-o", "/dev/null", self.files["score.txt"]])
        self.assertEqual((r.returncode, r.stderr), (0, b""))


class Interruption(unittest.TestCase):
    """Signals sent to a real renderer in the middle of a long render."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="render_cli_")
        self.score = os.path.join(self.dir, "long.txt")
        with open(self.score, "w") as f:
            f.write(SLOW_SCORE)
        self.out = os.path.join(self.dir, "out.wav")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self):
        process = subprocess.Popen([RENDER] + SLOW_OPTIONS + ["-o", self.out, self.score],
                                   stderr=subprocess.PIPE, preexec_fn=default_signals)

        def end():
            if process.poll() is None:
                process.kill()
            process.communicate()
        self.addCleanup(end)
        return process

    def wait_for_data(self, process, size):
        def written():
            self.assertIsNone(process.poll(), "the render ended before it was interrupted")
            return os.path.exists(self.out) and os.path.getsize(self.out) >= size
        wait_until(written, 60, 0.005, "%d bytes of the file" % size)

    def test_stop_signals_finish_the_file_and_exit_128_plus_the_signal(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                if os.path.exists(self.out):
                    os.remove(self.out)
                process = self.start()
                self.wait_for_data(process, 2 * 768000)
                process.send_signal(number)
                _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 128 + number, err)
                size = os.path.getsize(self.out)
                self.assertEqual(header_of(self.out), size - 44)
                self.assertEqual((size - 44) % 16000, 0, "whole buffers")
                buffers = (size - 44) // 16000
                self.assertGreaterEqual(buffers, 96)
                with wave.open(self.out, "rb") as w:
                    self.assertEqual(w.getnframes(), buffers * FRAMES)
                self.assertIn(sox_samples(self.out), (None, (192000, buffers * FRAMES)))
                message = err.decode()
                self.assertIn("stopped by %s after %.2f s of sound (%d buffers)"
                              % (number.name, buffers / 48, buffers), message)
                self.assertEqual(message.count("\n"), 1, message)

    def test_killed_render_leaves_a_file_valid_to_within_a_second(self):
        for seconds in (0.1, 2, 5):
            with self.subTest(killed_after=seconds):
                if os.path.exists(self.out):
                    os.remove(self.out)
                process = self.start()
                self.wait_for_data(process, 44 + int(seconds * 768000))
                process.kill()
                process.communicate(timeout=60)
                size = os.path.getsize(self.out)
                data = header_of(self.out)
                self.assertLessEqual(data, size - 44)
                # Killed between the write that completes a second and the header's update: one second.
                self.assertLessEqual(size - 44 - data, 768000, "more than a second left out of the header")
                self.assertGreater(data, 0)
                with wave.open(self.out, "rb") as w:
                    self.assertEqual(w.getnframes(), data // 4)
                    w.readframes(w.getnframes())
                self.assertIn(sox_samples(self.out), (None, (192000, data // 4)))

    def test_file_size_limit_is_a_failed_write(self):
        def limited():
            default_signals()
            resource.setrlimit(resource.RLIMIT_FSIZE, (102400, resource.RLIM_INFINITY))
        process = subprocess.Popen([RENDER] + SLOW_OPTIONS + ["-o", self.out, self.score],
                                   stderr=subprocess.PIPE, preexec_fn=limited)
        _, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 3, err)
        self.assertIn(b"File too large", err)
        self.assertFalse(os.path.exists(self.out), "a file cut short by the limit is removed")

    def test_closed_pipe_for_the_markers_is_a_failed_write(self):
        with open(self.score, "w") as f:
            f.write("t120l8" + "#1c" * 2000)
        process = subprocess.Popen([RENDER, "--markers", "--seed", "1", "-o", self.out, self.score],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=default_signals)
        self.assertEqual(process.stdout.readline(), b"0 #1\n")
        process.stdout.close()
        err = process.stderr.read()
        process.stderr.close()
        process.wait(60)
        self.assertEqual(process.returncode, 3, err)
        self.assertIn(b"cannot write the markers to standard output: Broken pipe", err)
        self.assertFalse(os.path.exists(self.out))


class StandardOutput(unittest.TestCase):
    """Markers and the help text that cannot be written are a failure, not a success."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="render_cli_")
        self.score = os.path.join(self.dir, "m.txt")
        with open(self.score, "w") as f:
            f.write("#5c#7d")
        self.out = os.path.join(self.dir, "m.wav")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_with_stdout(self, args, stdout):
        return subprocess.run([RENDER] + args, stdout=stdout, stderr=subprocess.PIPE, timeout=120)

    def test_full_device(self):
        self.assertTrue(os.path.exists("/dev/full"), "no /dev/full to check a full output device with")
        with open("/dev/full", "wb") as full:
            for args in (["--help"], ["--version"]):
                r = self.run_with_stdout(args, full)
                self.assertEqual(r.returncode, 3, args)
                self.assertIn(b"cannot write standard output: No space left on device", r.stderr)
            r = self.run_with_stdout(["--markers", "--seed", "1", "-o", self.out, self.score], full)
            self.assertEqual(r.returncode, 3)
            self.assertIn(b"cannot write the markers to standard output: No space left on device", r.stderr)
            self.assertFalse(os.path.exists(self.out))
            # Without --markers nothing goes to standard output, and the render succeeds.
            r = self.run_with_stdout(["--seed", "1", "-o", self.out, self.score], full)
            self.assertEqual(r.returncode, 0, r.stderr)

    def test_closed_standard_output(self):
        def closed(args):
            return subprocess.run([RENDER] + args, stderr=subprocess.PIPE, timeout=120,
                                  preexec_fn=lambda: os.close(1))
        r = closed(["--help"])
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"cannot write standard output", r.stderr)
        r = closed(["--markers", "--seed", "1", "-o", self.out, self.score])
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"cannot write the markers to standard output", r.stderr)
        self.assertFalse(os.path.exists(self.out))
        # The WAV file never takes the closed standard output's place: no marker lands in it.
        r = closed(["--seed", "1", "-o", self.out, self.score])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.out, "rb") as f:
            written = f.read()
        plain = os.path.join(self.dir, "plain.wav")
        r = run(["--seed", "1", "-o", plain, self.score])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(plain, "rb") as f:
            self.assertTrue(written == f.read(), "the file differs from the one written with standard output open")


class OutputChecks(unittest.TestCase):
    """Outputs refused before anything is written: the score itself, files that cannot seek."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="render_cli_")
        self.score = os.path.join(self.dir, "s.txt")
        with open(self.score, "w") as f:
            f.write("cdeg")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def score_kept(self):
        with open(self.score) as f:
            self.assertEqual(f.read(), "cdeg")

    def test_the_score_is_never_the_output(self):
        link = os.path.join(self.dir, "link.txt")
        os.symlink("s.txt", link)
        hard = os.path.join(self.dir, "hard.txt")
        os.link(self.score, hard)
        for output, score in ((self.score, self.score), (link, self.score), (self.score, link), (hard, self.score),
                              (os.path.join(self.dir, ".", "s.txt"), self.score)):
            with self.subTest(output=output, score=score):
                r = run(["--seed", "1", "-o", output, score])
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"is the score file", r.stderr)
                self.score_kept()
        with open(self.score, "rb") as f:
            r = subprocess.run([RENDER, "--seed", "1", "-o", self.score, "-"], stdin=f, capture_output=True,
                               timeout=120)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.score_kept()

    def test_outputs_that_cannot_seek_are_refused_up_front(self):
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        r = run(["--seed", "1", "-o", fifo, self.score])  # would block in the opening without a reader
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"cannot write a WAV file to a pipe", r.stderr)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        import socket
        sock_path = os.path.join(self.dir, "sock")
        server = socket.socket(socket.AF_UNIX)
        server.bind(sock_path)
        self.addCleanup(server.close)
        r = run(["--seed", "1", "-o", sock_path, self.score])
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"cannot write a WAV file to a socket", r.stderr)
        if os.path.exists("/dev/zero"):
            r = run(["--seed", "1", "-o", "/dev/zero", self.score])
            self.assertEqual(r.returncode, 3, r.stderr)
            self.assertIn(b"character device", r.stderr)

    def test_dev_null_checks_a_score(self):
        r = run(["--seed", "1", "-o", "/dev/null", self.score])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        bad = os.path.join(self.dir, "bad.txt")
        with open(bad, "w") as f:
            f.write("c c")
        r = run(["-o", "/dev/null", bad])
        self.assertEqual(r.returncode, 1)


if __name__ == "__main__":
    RENDER = os.path.abspath(sys.argv.pop(1))
    # The independent reader of the files is not optional.
    if shutil.which("sox") is None:
        sys.exit("render_cli_test: sox not found: install the Debian package sox "
                 "(bash tools/setup.sh installs it)")
    unittest.main(verbosity=1)
