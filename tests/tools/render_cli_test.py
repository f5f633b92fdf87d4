"""dorvane-render as a user runs it: exit statuses, messages, and the WAV files it writes,
read with Python's wave module and sox, and the samples of a plain note computed independently.

Usage: render_cli_test.py PATH-TO-dorvane-render
"""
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
    """Sample rate and sample count (per channel) as sox reads the file, or None without sox."""
    if not shutil.which("sox"):
        return None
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

    def test_messages_say_what_to_change(self):
        rule = "notes and commands are lower-case letters written without spaces"
        cases = [
            (b"t120 l4 o5 c", ':1:5: error: character " " (a space) not allowed in a score: ' + rule),
            (b"o4\n\tc", ":2:1: error: character 0x09 (a tab) not allowed in a score: " + rule),
            (b"o4\r\nC", ':2:1: error: character "C" (an upper-case letter) not allowed in a score: ' + rule
             + ', as in "c"'),
            (b"c\x00d", ":1:2: error: character 0x00 not allowed in a score"),
            (b"c\xe3\x81\x82", ":1:2: error: character 0xE3 not allowed in a score"),
            (b"t76\n[c4{c8c8}]", ":2:4: error: chord member of 36 steps after one of 37 steps at t76: lengths are "
             "whole steps of 1/48 s, cut down where they do not come out even; at t80 every length in this chord "
             "is a whole number of steps"),
            (b"[c4e8]", ":1:4: error: chord member of 12 steps after one of 24 steps at t120: the members of a "
             "chord are equally long"),
        ]
        for text, line in cases:
            with self.subTest(score=text):
                p = self.score(text)
                r = run(["-o", self.path("bad.wav"), p])
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), p + line + "\n")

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
        deadline = time.monotonic() + 60
        while not os.path.exists(self.out) or os.path.getsize(self.out) < size:
            self.assertIsNone(process.poll(), "the render ended before it was interrupted")
            self.assertLess(time.monotonic(), deadline, "the file did not grow")
            time.sleep(0.005)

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
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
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
    unittest.main(verbosity=1)
