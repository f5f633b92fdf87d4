"""dorvane-render's FLAC, Ogg Vorbis, Ogg Opus and MP3 files, its lower rates and --play, read
back with Debian's own decoders (flac, oggdec, opusdec, mpg123) and compared with sox's
resampling and with the render's WAV file.

Usage: render_formats_test.py PATH-TO-dorvane-render
"""
import array
import math
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RENDER = None
FRAMES = 4000  # one buffer, one score step at 192000 Hz

# The checkers and the Debian packages they come in.
PACKAGES = {"flac": "flac", "oggdec": "vorbis-tools", "ogginfo": "vorbis-tools", "opusdec": "opus-tools",
            "opusinfo": "opus-tools", "mpg123": "mpg123", "sox": "sox", "soxi": "sox"}

# Two seconds of chords on a bright voice, with its release.
SHORT_SCORE = "t120o4l8[ceg][dfa][egb][fa>c<][gb>d<][a>ce<][b>df<][>ceg<]"
SHORT_OPTIONS = ["--seed", "7", "--wave", "sawtooth", "--level", "40", "--tail"]
# 20 s of noise under FM: slow enough to be interrupted in the middle.
LONG_SCORE = "t120l1" + "c" * 10
LONG_OPTIONS = ["--seed", "1", "--wave", "noise", "--fm-keys", ",".join(str(n) for n in range(9, 97)),
                "--fm-depth", "100"]


def tool(name, path=None):
    """The checker's path; a missing one fails the test with the package to install."""
    found = shutil.which(name, path=path)
    if found is None:
        raise AssertionError("%s is missing: install the Debian package %s (bash tools/setup.sh)"
                             % (name, PACKAGES[name]))
    return found


def run(args, **kw):
    return subprocess.run([RENDER] + args, capture_output=True, timeout=300, **kw)


def default_signals():
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def samples(raw):
    values = array.array("h")
    values.frombytes(raw[:len(raw) - len(raw) % 4])
    if sys.byteorder != "little":
        values.byteswap()
    return values


def wav_samples(path):
    """The 16-bit stereo samples of one of the renderer's own WAV files (its 44-byte header)."""
    with open(path, "rb") as f:
        return samples(f.read()[44:])


def decode(path):
    """Interleaved 16-bit stereo samples as an independent decoder reads the file."""
    kind = os.path.splitext(path)[1]
    if kind == ".flac":
        command = [tool("flac"), "-d", "-s", "-c", "--force-raw-format", "--endian=little", "--sign=signed", path]
    elif kind == ".ogg":
        command = [tool("oggdec"), "-Q", "-R", "-o", "-", path]
    elif kind == ".opus":
        command = [tool("opusdec"), "--quiet", "--rate", "48000", path, "-"]
    elif kind == ".mp3":
        command = [tool("mpg123"), "-q", "-s", path]
    else:
        command = [tool("sox"), path, "-t", "s16", "-e", "signed", "-L", "-"]
    r = subprocess.run(command, capture_output=True, timeout=300)
    if r.returncode != 0:
        raise AssertionError("%s does not decode %s: %s" % (command[0], path, r.stderr.decode(errors="replace")))
    return samples(r.stdout)


def described(path):
    """What the format's own tool says of a file's stream (its rate, its bitrate); sox's the rate alone."""
    kind = os.path.splitext(path)[1]
    if kind == ".ogg":
        command = [tool("ogginfo"), path]
    elif kind == ".opus":
        command = [tool("opusinfo"), path]
    elif kind == ".mp3":
        command = [tool("mpg123"), "-t", "-v", path]
    else:
        command = [tool("soxi"), "-r", path]
    r = subprocess.run(command, capture_output=True, timeout=300)
    if r.returncode != 0:
        raise AssertionError("%s cannot read %s: %s" % (command[0], path, r.stderr.decode(errors="replace")))
    return (r.stdout + r.stderr).decode(errors="replace")


def correlation(a, b):
    n = min(len(a), len(b))
    ab = sum(x * y for x, y in zip(a[:n], b[:n]))
    aa = sum(x * x for x in a[:n])
    bb = sum(y * y for y in b[:n])
    return ab / math.sqrt(aa * bb) if aa > 0 and bb > 0 else 0.0


def snr_db(reference, other):
    n = min(len(reference), len(other))
    signal_power = sum(x * x for x in reference[:n])
    noise = sum((x - y) * (x - y) for x, y in zip(reference[:n], other[:n]))
    return 10 * math.log10(signal_power / noise) if noise > 0 else math.inf


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="render_formats_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def score(self, text, name="score.txt"):
        p = self.path(name)
        with open(p, "w") as f:
            f.write(text)
        return p

    def alsa_home(self, device=None):
        home = self.path("home")
        os.makedirs(home, exist_ok=True)
        self.capture = self.path("capture.raw")
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(device or 'pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                    % self.capture)
        # Under AddressSanitizer: ALSA's device plugins, which PortAudio loads and unloads while it
        # looks for devices, leave allocations behind that can only be named as unknown modules
        # once unloaded. Every other error is still reported.
        asan = os.environ.get("ASAN_OPTIONS", "")
        return dict(os.environ, HOME=home, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")

    def render(self, out, *options, score=SHORT_SCORE, base=SHORT_OPTIONS):
        r = run(base + list(options) + ["-o", self.path(out), self.score(score)])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        return self.path(out)


class Formats(Scratch):
    def test_flac_decodes_to_exactly_the_samples_of_the_wav(self):
        for rate in ("192000", "44100"):
            with self.subTest(rate=rate):
                wav = wav_samples(self.render("a%s.wav" % rate, "--rate", rate))
                flac = self.render("a%s.flac" % rate, "--rate", rate)
                self.assertEqual(decode(flac), wav)
        # The format named, whatever the extension.
        named = self.render("named.bin", "--format", "FLAC")
        self.assertEqual(decode_as(named, ".flac"), wav_samples(self.path("a192000.wav")))

    def test_each_rate_has_its_length_the_same_bytes_every_run_and_matches_sox(self):
        full = self.render("full.wav")
        frames = len(wav_samples(full)) // 2
        for rate in (44100, 48000, 88200, 96000):
            with self.subTest(rate=rate):
                first = self.render("r%d.wav" % rate, "--rate", str(rate))
                again = self.render("r%d-again.wav" % rate, "--rate", str(rate))
                with open(first, "rb") as f, open(again, "rb") as g:
                    self.assertEqual(f.read(), g.read())
                ours = wav_samples(first)
                self.assertLessEqual(abs(len(ours) // 2 - frames * rate / 192000), 1)
                # sox's own resampler at high quality, linear phase, undithered: the same sound within
                # a 16-bit step, in step with the render at 192000 Hz.
                theirs_path = self.path("sox%d.wav" % rate)
                subprocess.run([tool("sox"), "-D", full, theirs_path, "rate", "-h", "-L", str(rate)], check=True,
                               capture_output=True)
                theirs = decode(theirs_path)
                self.assertGreater(snr_db(theirs, ours), 65)
                self.assertLessEqual(max(abs(x - y) for x, y in zip(theirs, ours)), 1)

    def test_lossy_formats_decode_to_the_right_length_and_the_same_sound(self):
        for name, rate, options in (("v.ogg", 48000, []), ("v44.ogg", 44100, ["--rate", "44100"]),
                                    ("o.opus", 48000, []), ("m.mp3", 48000, []),
                                    ("m44.mp3", 44100, ["--rate", "44100", "--quality", "4"])):
            with self.subTest(file=name):
                reference = wav_samples(self.render("ref%s.wav" % name, "--rate", str(rate)))
                decoded = decode(self.render(name, *options))
                self.assertLessEqual(abs(len(decoded) - len(reference)) // 2, 1)
                self.assertGreater(correlation(reference, decoded), 0.98)

    def test_lossy_formats_default_to_48000_hz_and_a_bitrate_for_sharing(self):
        # Without --rate and --quality, as each format's own tool reads the file.
        self.assertIn("Rate: 48000\n", described(self.render("d.ogg")))
        self.assertRegex(described(self.render("d.mp3")), r"MPEG 1\.0 L III cbr224 48000 ")
        for quality, lowest, highest in ((None, 128, 176), ("8", 350, 480)):
            with self.subTest(opus_quality=quality):
                options = ["--quality", quality] if quality else []
                said = described(self.render("d%s.opus" % quality, *options, score=SHORT_SCORE * 4))
                self.assertIn("Original sample rate: 48000 Hz", said)
                kilobits = float(re.search(r"Average bitrate: ([0-9.]+) kbit/s", said).group(1))
                self.assertGreaterEqual(kilobits, lowest, said)
                self.assertLessEqual(kilobits, highest, said)
        # The lossless formats keep the synthesizer's own rate.
        for name in ("d.wav", "d.flac"):
            with self.subTest(file=name):
                self.assertEqual(described(self.render(name)), "192000\n")

    def test_mp3_quality_is_its_constant_bitrate(self):
        for quality, kilobits in (("0", 32), ("8", 224), ("10", 320)):
            with self.subTest(quality=quality):
                path = self.render("q%s.mp3" % quality, "--quality", quality, score="t60l1c")
                seconds = len(decode(path)) / 2 / 48000
                self.assertAlmostEqual(os.path.getsize(path) * 8 / seconds / 1000, kilobits, delta=kilobits * 0.05)

    def test_bad_options_are_refused_and_leave_no_file(self):
        formats = b"wav, flac, ogg, opus, mp3"
        for args, said in ((["-o", "x.aiff"], formats), (["--format", "aiff", "-o", "x.wav"], formats),
                           (["--format", "aiff"], formats), (["--rate", "22050", "-o", "x.flac"], b"44100"),
                           (["--rate", "44.1k"], b"44100"), (["--rate", "44100", "-o", "x.opus"], b"48000 Hz only"),
                           (["--rate", "96000", "-o", "x.mp3"], b"48000 Hz at most"),
                           (["--quality", "11", "-o", "x.ogg"], b"0 to 10"),
                           (["--quality", "5", "-o", "x.flac"], b"lossy"),
                           (["--quality", "5"], b"lossy"), (["--play", "--format", "flac"], b"writes none"),
                           (["--play=yes"], b"takes no value")):
            with self.subTest(args=args):
                r = run(args + [self.score("c")], cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(said, r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["score.txt"])

    def test_full_disk_leaves_a_file_decodable_up_to_the_failure(self):
        score = "t120l1cccc"
        full = decode(self.render("whole.flac", score=score, base=LONG_OPTIONS))

        # Below what each format makes of the 8 s at its defaults (Opus, the smallest, about 160 KB).
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (60000, 60000))
        for name in ("f.flac", "f.ogg", "f.opus", "f.mp3"):
            with self.subTest(file=name):
                out = self.path(name)
                r = run(LONG_OPTIONS + ["-o", out, self.score(score)], preexec_fn=limit)
                self.assertEqual(r.returncode, 3, r.stderr)
                self.assertIn(b"cannot write the file: File too large", r.stderr)
                decoded = decode(out)
                self.assertGreater(len(decoded), 0)
                if name.endswith(".flac"):
                    self.assertEqual(decoded, full[:len(decoded)])

    def test_unwritable_path_leaves_no_file(self):
        for name in ("missing/x.flac", "missing/x.mp3"):
            with self.subTest(path=name):
                r = run(["-o", self.path(name), self.score("c")])
                self.assertEqual(r.returncode, 3)
                self.assertIn(b"cannot create the file", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["score.txt"])

    def test_default_name_takes_the_formats_extension(self):
        r = run(["--seed", "1", "--format", "ogg", self.score("c")], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        made = [n for n in os.listdir(self.dir) if n.endswith(".ogg")]
        self.assertEqual(len(made), 1, os.listdir(self.dir))
        self.assertGreater(len(decode(self.path(made[0]))), 0)

    def test_progress_line_on_a_terminal_for_every_format_and_play(self):
        env = self.alsa_home()
        for options in (["-o", self.path("p.flac")], ["-o", self.path("p.mp3")], ["--play"]):
            with self.subTest(options=options):
                controller, terminal = os.openpty()
                try:
                    r = subprocess.run([RENDER, "--seed", "1"] + options + [self.score("t120l1cc")], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=terminal, env=env, timeout=120)
                finally:
                    os.close(terminal)
                shown = b""
                try:
                    while True:
                        chunk = os.read(controller, 65536)
                        if not chunk:
                            break
                        shown += chunk
                except OSError:
                    pass
                os.close(controller)
                self.assertEqual(r.returncode, 0, shown)
                self.assertIn(b"dorvane-render: 3 s of 4 s rendered, ", shown)
                self.assertIn(b"x real time", shown)

    def test_help_tells_each_formats_rates_and_what_a_kill_leaves(self):
        r = run(["--help"])
        self.assertEqual(r.returncode, 0)
        lines = r.stdout.decode().splitlines()
        for name, rates in (("wav", "44100 48000 88200 96000 192000*"), ("flac", "44100 48000 88200 96000 192000*"),
                            ("ogg", "44100 48000* 88200 96000 192000 "), ("opus", "48000* "), ("mp3", "44100 48000* ")):
            self.assertTrue(any(line.split()[:1] == [name] and rates in line for line in lines), (name, rates))
        self.assertIn("Killed without warning", r.stdout.decode())
        self.assertIn("readable up to the last page", r.stdout.decode())

    def test_a_missing_checker_names_its_package(self):
        with self.assertRaises(AssertionError) as caught:
            tool("opusdec", path=self.dir)
        self.assertIn("opus-tools", str(caught.exception))


def decode_as(path, extension):
    """Decodes a file named without its format's extension."""
    link = path + extension
    os.symlink(path, link)
    return decode(link)


class Interruptions(Scratch):
    """Signals at random moments of a long render leave a file whose sound is the start of the
    whole render: exactly for FLAC, as good as the format for the lossy ones."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="render_formats_whole_")
        score = os.path.join(cls.tmp, "long.txt")
        with open(score, "w") as f:
            f.write(LONG_SCORE)
        cls.whole = {}
        for rate in (192000, 48000):
            out = os.path.join(cls.tmp, "whole%d.wav" % rate)
            subprocess.run([RENDER] + LONG_OPTIONS + ["--rate", str(rate), "-o", out, score], check=True)
            cls.whole[rate] = wav_samples(out)
        seed = int(os.environ.get("DORVANE_TEST_SEED", time.time_ns() % 1000000))
        print("interruptions: DORVANE_TEST_SEED=%d" % seed, file=sys.stderr)
        cls.random = random.Random(seed)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def start_and_wait(self, out, score, grown):
        process = subprocess.Popen([RENDER] + LONG_OPTIONS + ["-o", out, score], stderr=subprocess.PIPE,
                                   preexec_fn=default_signals)
        self.addCleanup(lambda p=process: p.poll() is None and p.kill())
        deadline = time.monotonic() + 60
        while not os.path.exists(out) or os.path.getsize(out) < grown:
            self.assertIsNone(process.poll(), "the render ended before it was interrupted")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.002)
        return process

    def test_signals_leave_a_decodable_start_of_the_render(self):
        score = self.score(LONG_SCORE)
        for name, rate in (("i.flac", 192000), ("i.ogg", 48000), ("i.opus", 48000), ("i.mp3", 48000)):
            number = self.random.choice((signal.SIGINT, signal.SIGTERM, signal.SIGHUP))
            grown = self.random.randint(1000, 150000)
            with self.subTest(file=name, signal=number.name, after_bytes=grown):
                out = self.path(name)
                process = self.start_and_wait(out, score, grown)
                process.send_signal(number)
                _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 128 + number, err)
                self.assertIn(b"stopped by " + number.name.encode(), err)
                buffers = int(err.decode().split("(")[1].split(" ")[0])
                expected = buffers * FRAMES * rate // 192000
                decoded = decode(out)
                whole = self.whole[rate]
                if name.endswith(".flac"):
                    self.assertEqual(decoded, whole[:2 * expected])
                else:
                    self.assertLessEqual(abs(len(decoded) // 2 - expected), 1)
                    self.assertGreater(correlation(whole[:2 * expected], decoded), 0.95)


    def test_a_kill_leaves_what_the_encoder_wrote_decodable(self):
        score = self.score(LONG_SCORE)
        for name in ("k.flac", "k.ogg", "k.opus", "k.mp3"):
            grown = self.random.randint(20000, 150000)
            with self.subTest(file=name, after_bytes=grown):
                out = self.path(name)
                process = self.start_and_wait(out, score, grown)
                process.kill()
                process.communicate(timeout=60)
                decoded = decode(out)
                self.assertGreater(len(decoded), 0)
                if name.endswith(".flac"):
                    self.assertEqual(decoded, self.whole[192000][:len(decoded)])

class Play(Scratch):
    """--play through an ALSA file device as the default output, as the Windows tests capture the
    window's sound."""

    def play(self, *options, env):
        begun = time.monotonic()
        r = run(SHORT_OPTIONS + ["--play"] + list(options) + [self.score(SHORT_SCORE)], env=env)
        return r, time.monotonic() - begun

    def test_play_sends_the_render_in_real_time_and_writes_the_file(self):
        env = self.alsa_home()
        for rate in ("192000", "44100"):
            with self.subTest(rate=rate):
                wav = self.path("w%s.wav" % rate)
                r, seconds = self.play("--rate", rate, "-o", wav, env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                # One line, and none of the audio libraries' own.
                self.assertEqual(r.stderr, b"dorvane-render: playing at %s Hz\n" % rate.encode())
                expected = wav_samples(wav)
                with open(self.capture, "rb") as f:
                    self.assertEqual(samples(f.read()), expected)
                self.assertGreaterEqual(seconds, len(expected) / 2 / int(rate))

    def test_play_alone_writes_nothing(self):
        env = self.alsa_home()
        r = run(["--seed", "1", "--play", self.score("l16c")], env=env, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["capture.raw", "home", "score.txt"])
        self.assertGreater(os.path.getsize(self.capture), 0)

    def test_ctrl_c_stops_after_what_was_sent_and_exits_130(self):
        env = self.alsa_home()
        whole = wav_samples(self.render("whole.wav"))
        process = subprocess.Popen([RENDER] + SHORT_OPTIONS + ["--play", self.score(SHORT_SCORE)], env=env,
                                   stderr=subprocess.PIPE, preexec_fn=default_signals)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        # A moment after the sound has begun.
        deadline = time.monotonic() + 60
        while not os.path.exists(self.capture) or os.path.getsize(self.capture) == 0:
            self.assertIsNone(process.poll(), "the render ended before it was interrupted")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.002)
        begun = time.monotonic()
        time.sleep(0.8)
        playing = time.monotonic() - begun
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130, err)
        self.assertIn(b"stopped by SIGINT", err)
        # Paced by the clock: rendered no more than a few buffers beyond what was heard.
        rendered = int(err.decode().split("(")[1].split(" ")[0]) / 48
        self.assertLess(rendered, playing + 0.5)
        with open(self.capture, "rb") as f:
            played = samples(f.read())
        self.assertGreater(len(played), 0)
        self.assertLess(len(played), len(whole))
        self.assertEqual(played, whole[:len(played)])

    def test_ctrl_c_early_sends_at_most_three_buffers_and_the_device_latency_more(self):
        # PortAudio's ALSA host takes its period from PA_ALSA_PERIODSIZE and reports one period as
        # the stream's latency: 19200 frames at 192000 Hz are 0.1 s; 384000 are 2 s, more than the
        # 0.5 s the render lets a device hold beyond the clock.
        score = SHORT_SCORE * 5
        whole = wav_samples(self.render("whole.wav", score=score))
        for period, held in ((19200, 0.1), (384000, 0.5)):
            with self.subTest(reported_latency=period / 192000):
                env = dict(self.alsa_home(), PA_ALSA_PERIODSIZE=str(period))
                if os.path.exists(self.capture):
                    os.remove(self.capture)
                spawned = time.monotonic()
                process = subprocess.Popen([RENDER] + SHORT_OPTIONS + ["--play", self.score(score)], env=env,
                                           stderr=subprocess.PIPE, preexec_fn=default_signals)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                # The sound starts right after this line.
                self.assertEqual(process.stderr.readline(), b"dorvane-render: playing at 192000 Hz\n")
                started = time.monotonic()
                time.sleep(0.2)
                before = time.monotonic()
                process.send_signal(signal.SIGINT)
                after = time.monotonic()
                _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 130, err)
                with open(self.capture, "rb") as f:
                    played = samples(f.read())
                seconds = len(played) / 2 / 192000
                ahead = 3 / 48 + held
                # Never more than that beyond the clock, counted from before the program started.
                self.assertLessEqual(seconds, after - spawned + ahead)
                # And the device kept that full: less by at most the buffer the clock waits for and
                # the one being rendered.
                self.assertGreaterEqual(seconds, before - started + ahead - 2 / 48)
                self.assertEqual(played, whole[:len(played)])

    def test_no_output_device_is_status_3(self):
        env = self.alsa_home("pcm.!default { type hw; card 57 }\n")
        r, _ = self.play("-o", self.path("x.flac"), env=env)
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stderr, b"dorvane-render: no audio output device\n")
        self.assertFalse(os.path.exists(self.path("x.flac")))


if __name__ == "__main__":
    RENDER = os.path.abspath(sys.argv.pop(1))
    for name in PACKAGES:
        tool(name)
    unittest.main(verbosity=1)
