"""dorvane-render as a user runs it: exit statuses, messages, and the WAV files it writes,
read with Python's wave module and sox, and the samples of a plain note computed independently.

Usage: render_cli_test.py PATH-TO-dorvane-render
"""
import math
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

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


def expected_sine_note(frames, release_at):
    """o4a, 440 Hz, under the default panel: attack and decay 0.1 s each to the sustain level
    0.4, released at frame release_at over 0.2 s; full-scale levels, samples truncated toward zero."""
    al, at, dt, sl, rt = 32767.0, 19200, 19200, 32767 * 0.4, 38400
    step = 440.0 * math.pow(2.0, 0.0) / 192000
    phase = 0.0
    out = []
    stage, end = "attack", at
    for c in range(frames):
        if c == release_at:
            stage, end = "release", c + rt
        r = end - c
        if stage == "attack":
            if r <= 0:
                stage, end, level = "decay", c + dt, al
            else:
                level = al - (r * al) / at
        elif stage == "decay":
            if r <= 0:
                stage, level = "sustain", sl
            else:
                level = (al - sl) * r / dt + sl
        elif stage == "sustain":
            level = sl
        elif stage == "release":
            if r <= 0:
                stage, level = "idle", 0.0
            else:
                level = r * sl / rt
        if stage == "idle":
            out.append(0)
            continue
        phase += step
        mix = math.sin(6.283185307179586 * phase) * level
        mix = max(-32767.0, min(32767.0, mix))
        out.append(int(mix))
    return out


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

    def render(self, text, *options):
        out = self.path("out.wav")
        if os.path.exists(out):
            os.remove(out)
        r = run(list(options) + ["--seed", "1", "-o", out, self.score(text)])
        self.assertEqual(r.returncode, 0, r.stderr)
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
                out = self.render(text)
                self.assertEqual(os.path.getsize(out), 44 + 16000 * buffers)
                with wave.open(out, "rb") as w:
                    self.assertEqual(w.getnframes(), FRAMES * buffers)
                if buffers > 0 and shutil.which("sox"):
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

    def test_usage_errors(self):
        p = self.score("c")
        for args in ([], [p, p], ["--nope", p], ["--octave", "9", p], ["--fm-keys", "1,2", p],
                     ["--seed", "x", p], ["--wave", "pulse", p]):
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"dorvane-render: ", r.stderr)
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".wav")], [])

    def test_files_that_cannot_be_read_or_written(self):
        r = run(["-o", self.path("x.wav"), self.path("missing.txt")])
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"missing.txt", r.stderr)
        r = run(["-o", self.path("none/x.wav"), self.score("c")])
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"none/x.wav", r.stderr)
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


if __name__ == "__main__":
    RENDER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
