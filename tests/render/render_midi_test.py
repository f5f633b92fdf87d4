"""dorvane-render with Standard MIDI Files: the round trip through --to-score for random files
written by mido, the limits of the timeline and their counts on standard error, refusals by byte
offset, and the usage errors.

Usage: render_midi_test.py PATH-TO-dorvane-render"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "score"))
import midi_random  # noqa: E402

RENDER = None
SUMMARY = re.compile(r"^(.*): (\d+) notes on (\d+) tracks; (\d+) dropped \(more than 16 at once\); (\d+) drum notes "
                     r"skipped; (\d+) out of range; (\d+) cut at 600 s$")


def run(args, cwd=None):
    return subprocess.run([RENDER] + args, capture_output=True, cwd=cwd, timeout=300)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def midi_file(tracks, division=96, fmt=None):
    """tracks: lists of (delta, event bytes); End of Track added."""
    fmt = (0 if len(tracks) == 1 else 1) if fmt is None else fmt
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for events in tracks:
        data = b"".join(vlq(d) + bytes(e) for d, e in events) + b"\x00\xff\x2f\x00"
        out += b"MTrk" + struct.pack(">I", len(data)) + data
    return out


def summary_of(stderr):
    lines = [l for l in stderr.decode().splitlines() if SUMMARY.match(l)]
    assert len(lines) == 1, stderr
    m = SUMMARY.match(lines[0])
    return (m.group(1),) + tuple(int(g) for g in m.groups()[1:])


class RenderMidi(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_round_trip_of_random_files(self):
        """The --to-score text of each file, rendered with the same options, gives the same WAV
        file and the same markers as the direct render."""
        files = midi_random.generate(self.dir.name, 40, seed=1919)
        options = [[], ["--drums"], ["--wave", "square", "--duty", "25"], ["--drums", "--tail", "--release", "5"]]
        compared = 0
        for i, (path, _) in enumerate(files):
            extra = options[i % len(options)]
            text = run(["--to-score"] + [o for o in extra if o == "--drums"] + [path])
            self.assertEqual(text.returncode, 0, text.stderr)
            if len(text.stdout) > 32767:
                continue
            score = self.write("random%03d.txt" % i, text.stdout)
            direct = run(["--seed", "3", "--markers"] + extra + ["-o", self.path("direct.wav"), path])
            self.assertEqual(direct.returncode, 0, direct.stderr)
            scored = run(["--seed", "3", "--markers"] + [o for o in extra if o != "--drums"] +
                         ["-o", self.path("scored.wav"), score])
            self.assertEqual(scored.returncode, 0, scored.stderr)
            # A MIDI file may hold notes beyond the drawn keyboards, or none, which the score then
            # warns of.
            warnings = [l for l in scored.stderr.splitlines()
                        if b"is outside the drawn keyboards' notes 9 to 96" not in l and b"empty score" not in l]
            self.assertEqual([l for l in warnings if b"warning" in l], [])
            with open(self.path("direct.wav"), "rb") as a, open(self.path("scored.wav"), "rb") as b:
                self.assertTrue(a.read() == b.read(), "%s: the score renders otherwise" % path)
            self.assertEqual(direct.stdout, scored.stdout, path)
            self.assertEqual(summary_of(direct.stderr)[1:], summary_of(text.stderr)[1:])
            compared += 1
        self.assertGreaterEqual(compared, 30)

    def test_quarter_notes_at_120_are_cdef(self):
        notes = []
        for key in (72, 74, 76, 77):
            notes += [(0, [0x90, key, 100]), (96, [0x80, key, 0])]
        song = self.write("song.mid", midi_file([notes]))
        r = run(["--to-score", "song.mid"], cwd=self.dir.name)
        self.assertEqual((r.returncode, r.stdout), (0, b"cdef\n"))
        self.assertEqual(r.stderr.decode(), "song.mid: 4 notes on 1 tracks; 0 dropped (more than 16 at once); "
                                            "0 drum notes skipped; 0 out of range; 0 cut at 600 s\n")
        self.assertTrue(os.path.exists(song))

    def test_limits_and_their_counts(self):
        # 17 notes at once, and at 1 s a quarter: a note past 600 s, one sounding across it, a drum,
        # and MIDI notes 12 and below.
        chord = [(0, [0x90, 40 + k, 100]) for k in range(17)] + [(96 if k == 0 else 0, [0x80, 40 + k, 0]) for k in range(17)]
        late = [(0, [0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40]), (96, [0x99, 36, 100]), (0, [0x90, 12, 100]),
                (0, [0x90, 13, 100]), (10, [0x89, 36, 0]), (0, [0x80, 12, 0]), (0, [0x80, 13, 0]),
                (96 * 598, [0x90, 60, 100]), (192, [0x90, 62, 100]), (10, [0x80, 62, 0]), (0, [0x80, 60, 0])]
        song = self.write("limits.mid", midi_file([chord, late]))
        cases = [([], (18, 16, 1, 1, 1, 1)), (["--drums"], (19, 16, 1, 0, 1, 1))]
        for extra, expected in cases:
            with self.subTest(extra=extra):
                r = run(extra + ["--seed", "1", "-o", self.path("limits.wav"), song])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(summary_of(r.stderr), (song,) + expected)
                # The render runs to the end of the timeline, where the held note is released.
                self.assertEqual(os.path.getsize(self.path("limits.wav")), 44 + 28799 * 16000)
                t = run(extra + ["--to-score", song])
                self.assertEqual(summary_of(t.stderr), (song,) + expected)

    def test_the_last_step_that_starts_a_note(self):
        # At 24 ticks a quarter and 120 a minute a tick is a step: notes of two steps starting on
        # steps 28797 and 28798 play to the end of the timeline's 28800 steps (600 s); one on 28799
        # would have no step left to be released on, and is counted as cut, as is one on 28800.
        mido = midi_random.mido
        midi = mido.MidiFile(type=1, ticks_per_beat=24)
        for key, step in ((60, 28797), (62, 28798), (64, 28799), (65, 28800)):
            midi.tracks.append(mido.MidiTrack([mido.Message("note_on", note=key, velocity=100, time=step),
                                               mido.Message("note_off", note=key, time=2)]))
        song = self.path("edge.mid")
        midi.save(song)
        expected = (song, 2, 2, 0, 0, 0, 2)
        r = run(["--seed", "1", "-o", self.path("edge.wav"), song])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(summary_of(r.stderr), expected)
        self.assertEqual(os.path.getsize(self.path("edge.wav")), 44 + 28799 * 16000)
        t = run(["--to-score", song])
        self.assertEqual(summary_of(t.stderr), expected)
        # Both notes are in the text, on the timeline's last two steps.
        score = self.write("edge.txt", t.stdout)
        scored = run(["--seed", "1", "-o", self.path("scored.wav"), score])
        self.assertEqual(scored.returncode, 0, scored.stderr)
        with open(self.path("edge.wav"), "rb") as a, open(self.path("scored.wav"), "rb") as b:
            direct, again = a.read(), b.read()
        self.assertTrue(direct == again, "the score renders otherwise")
        last = direct[-2 * 16000:]
        self.assertTrue(any(last), "nothing sounds at the end")
        self.assertFalse(any(direct[44:44 + 28797 * 16000]), "something sounds before step 28797")

    def test_recognised_by_its_header_whatever_its_name_and_from_standard_input(self):
        data = midi_file([[(0, [0x90, 69, 100]), (96, [0x80, 69, 0])]])
        named = self.write("tune.txt", data)
        r = run(["--to-score", named])
        self.assertEqual(r.stdout, b"<a\n")  # o4a, the A at 440 Hz
        piped = subprocess.run([RENDER, "--to-score", "-"], input=data, capture_output=True, timeout=60)
        self.assertEqual(piped.stdout, b"<a\n")
        self.assertEqual(summary_of(piped.stderr)[0], "<stdin>")

    def test_malformed_files_are_refused_by_byte_and_nothing_is_written(self):
        good = midi_file([[(0, [0x90, 60, 100]), (96, [0x80, 60, 0])]])
        cases = [
            ("format2.mid", good[:9] + b"\x02" + good[10:], 8, "format 2"),
            ("short.mid", good[:-3], 18, "chunk length past the end of the file"),
            ("status.mid", good[:23] + b"\xf8" + good[24:], 23, "status byte F1 to F6 or F8 to FE"),
            ("data.mid", good[:25] + b"\xe0" + good[26:], 25, "data byte of 128 or more"),
        ]
        for name, data, offset, message in cases:
            with self.subTest(name=name):
                self.write(name, data)
                out = self.path(name + ".wav")
                r = run(["-o", out, name], cwd=self.dir.name)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.decode().startswith("%s: byte %d: %s" % (name, offset, message)), r.stderr)
                self.assertEqual(len(r.stderr.decode().splitlines()), 1)
                self.assertFalse(os.path.exists(out))
                t = run(["--to-score", name], cwd=self.dir.name)
                self.assertEqual((t.returncode, t.stdout, t.stderr), (1, b"", r.stderr))
        # Without -o the file named after the time is not made either.
        before = set(os.listdir(self.dir.name))
        run(["data.mid"], cwd=self.dir.name)
        self.assertEqual(set(os.listdir(self.dir.name)), before)

    def test_usage_errors(self):
        score = self.write("score.txt", b"cde")
        song = self.write("song.mid", midi_file([[(0, [0x90, 60, 100]), (96, [0x80, 60, 0])]]))
        for args, words in [(["--drums", "-o", self.path("x.wav"), score], "--drums"),
                            (["--to-score", score], "--to-score"),
                            (["--to-score", "-o", self.path("x.wav"), song], "-o")]:
            with self.subTest(args=args):
                r = run(args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(words, r.stderr.decode())
                self.assertFalse(os.path.exists(self.path("x.wav")))

    def test_a_long_text_is_printed_with_a_warning(self):
        # 16 tracks of notes of changing lengths for 200 s.
        tracks = []
        for t in range(16):
            events = []
            for i in range(600):
                length = 5 + (i * 7 + t * 3) % 23
                events += [(0, [0x90, 30 + (i * 5 + t) % 70, 100]), (length, [0x80, 30 + (i * 5 + t) % 70, 0])]
            tracks.append(events)
        song = self.write("long.mid", midi_file(tracks, division=24))
        r = run(["--to-score", song])
        self.assertEqual(r.returncode, 0)
        self.assertGreater(len(r.stdout), 32767)
        self.assertIn("32767", r.stderr.decode().splitlines()[0])
        self.assertIn("%d characters" % len(r.stdout), r.stderr.decode())
        self.assertEqual(summary_of(r.stderr)[1:3], (9600, 16))

    def test_the_warning_starts_past_what_the_score_box_holds(self):
        # 16 tracks of one-character notes; each C made a C sharp adds one character. The text of
        # exactly 32767 characters, its line break counted, is what the score box holds: printed
        # without a warning, and a score the renderer takes. One more is warned of, and refused.
        mido = midi_random.mido

        def text_of(sharps):
            midi = mido.MidiFile(type=1, ticks_per_beat=24)
            for t in range(16):
                track = mido.MidiTrack()
                for i in range(2044):
                    key = 73 if t == 0 and i < sharps else 72
                    track += [mido.Message("note_on", note=key, velocity=100, time=0),
                              mido.Message("note_off", note=key, time=6)]
                midi.tracks.append(track)
            song = self.path("box%d.mid" % sharps)
            midi.save(song)
            return song, run(["--to-score", song])

        _, plain = text_of(0)
        sharps = 32767 - len(plain.stdout)
        self.assertGreater(sharps, 0)
        for extra, warned, status in ((0, False, 0), (1, True, 1)):
            with self.subTest(characters=32767 + extra):
                song, r = text_of(sharps + extra)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(len(r.stdout), 32767 + extra)
                self.assertTrue(r.stdout.endswith(b"\n"))
                lines = r.stderr.decode().splitlines()
                self.assertEqual(summary_of(r.stderr), (song, 16 * 2044, 16, 0, 0, 0, 0))
                if warned:
                    self.assertEqual(lines[0], "%s: warning: the score is 32768 characters long, more than the "
                                               "32767 that the score box holds" % song)
                self.assertEqual(len(lines), 2 if warned else 1, r.stderr)
                score = self.write("box.txt", r.stdout)
                rendered = run(["--seed", "1", "-o", os.devnull, score])
                self.assertEqual(rendered.returncode, status, rendered.stderr)

    def test_help_describes_midi_files(self):
        r = run(["--help"])
        for words in (b"MIDI", b"--to-score", b"--drums", b"FILE: byte OFFSET: MESSAGE", b"cut at 600 s", b"32767"):
            self.assertIn(words, r.stdout)


if __name__ == "__main__":
    RENDER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
