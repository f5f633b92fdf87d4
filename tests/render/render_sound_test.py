"""dorvane-render with sound files: --sound renders as the same settings given as options do,
options override the file wherever they stand, --save-sound writes the sound the options give,
and refused or unreadable files are reported with their exit statuses and no WAV file.

Usage: render_sound_test.py PATH-TO-dorvane-render
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

RENDER = None
SCORE = "t150o4l8cde[c4e4g4]r8>c4"

# The example, and the same sound as options.
EXAMPLE = """{"dorvane-sound": 1,
 "wave": "square", "fm-wave": "sine", "am-wave": "noise",
 "controls": {"overdrive": 500, "duty": 25, "apex": 50, "level": 100, "octave": 0,
              "fm-depth": 0, "fm-octave": 0, "am-depth": 0, "am-octave": 0,
              "attack-level": 100, "attack": 10, "decay": 10, "sustain": 40, "release": 20},
 "fm-keys": [57, 64], "am-keys": []}
"""
EXAMPLE_OPTIONS = ["--wave", "square", "--am-wave", "noise", "--duty", "25", "--fm-keys", "57,64"]

# Every field away from its default.
RICH = {"dorvane-sound": 1, "wave": "triangle", "fm-wave": "sawtooth", "am-wave": "sample-and-hold",
        "controls": {"overdrive": 640, "duty": 30, "apex": 70, "level": 90, "octave": -1,
                     "fm-depth": 150, "fm-octave": 2, "am-depth": 30, "am-octave": -3,
                     "attack-level": 80, "attack": 5, "decay": 15, "sustain": 60, "release": 55},
        "fm-keys": [45, 64], "am-keys": [61, 9]}
RICH_OPTIONS = ["--wave", "triangle", "--fm-wave", "sawtooth", "--am-wave", "sample-and-hold",
                "--overdrive", "640", "--duty", "30", "--apex", "70", "--level", "90", "--octave", "-1",
                "--fm-depth", "150", "--fm-octave", "2", "--am-depth", "30", "--am-octave", "-3",
                "--attack-level", "80", "--attack", "5", "--decay", "15", "--sustain", "60",
                "--release", "55", "--fm-keys", "45,64", "--am-keys", "61,9"]


def run(args, cwd=None):
    return subprocess.run([RENDER] + args, capture_output=True, cwd=cwd, timeout=120)


class SoundFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="render_sound_")
        self.score = self.write("score.txt", SCORE)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def render(self, *options):
        out = self.path("out.wav")
        if os.path.exists(out):
            os.remove(out)
        r = run(list(options) + ["--seed", "7", "-o", out, self.score])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        with open(out, "rb") as f:
            return f.read()

    def wav_files(self):
        return sorted(n for n in os.listdir(self.dir) if n.endswith(".wav"))

    def test_a_sound_file_renders_as_its_options(self):
        for name, text, options in (("example.json", EXAMPLE, EXAMPLE_OPTIONS),
                                    ("rich.json", json.dumps(RICH), RICH_OPTIONS)):
            with self.subTest(name=name):
                sound = self.write(name, text)
                self.assertEqual(self.render("--sound", sound), self.render(*options))
        self.assertNotEqual(self.render(*RICH_OPTIONS), self.render())

    def test_options_override_the_file_wherever_they_stand(self):
        sound = self.write("rich.json", json.dumps(RICH))
        expected = self.render(*(RICH_OPTIONS + ["--duty", "60", "--am-octave", "4", "--wave", "square"]))
        self.assertEqual(self.render("--duty", "60", "--sound", sound, "--am-octave", "4", "--wave", "square"),
                         expected)
        self.assertEqual(self.render("--sound=" + sound, "--duty=60", "--am-octave=4", "--wave=square"), expected)
        # A key list replaces the file's list; it does not add to it.
        replaced = self.render(*(RICH_OPTIONS[:-4] + ["--fm-keys", "33", "--am-keys", "61,9"]))
        self.assertEqual(self.render("--fm-keys", "33", "--sound", sound), replaced)

    def test_save_sound_then_sound_reproduces_the_settings(self):
        saved = self.path("saved.json")
        r = run(RICH_OPTIONS + ["--save-sound", saved], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr + r.stdout, b"")
        self.assertEqual(self.wav_files(), [], "with no score only the sound file is written")
        with open(saved) as f:
            text = f.read()
        self.assertEqual(json.loads(text), dict(RICH, **{"am-keys": [9, 61]}))
        self.assertTrue(text.startswith('{\n  "dorvane-sound": 1,\n  "wave": "triangle",\n'), text)
        self.assertTrue(text.endswith("\n}\n"))
        self.assertEqual(self.render("--sound", saved), self.render(*RICH_OPTIONS))
        # Written again from the file, the same bytes.
        again = self.path("again.json")
        self.assertEqual(run(["--sound", saved, "--save-sound", again]).returncode, 0)
        with open(again) as f:
            self.assertEqual(f.read(), text)
        # With a score, both are written.
        both = self.path("both.json")
        out = self.path("both.wav")
        r = run(["--wave", "square", "--save-sound", both, "--seed", "7", "-o", out, self.score])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(both) and os.path.exists(out))

    def test_refused_files_are_usage_errors_and_write_nothing(self):
        cases = [
            ('{"dorvane-sound": 1, "controls": {"duty": 150}}',
             ": controls.duty: 150 is not a whole number from 1 to 99"),
            ('{"wave": "square"}', ': not a Dorvane sound file: it has no "dorvane-sound" version'),
            ('{"dorvane-sound": 3}', ": dorvane-sound: 3: made by a newer version of Dorvane"),
            ('{"dorvane-sound": 1, "controls": {"duty": 25.0}}', ": controls.duty: 25.0 is not a whole number"),
            ('{"dorvane-sound": 1, "dutty": 25}', ": dutty: unknown key"),
            ('{"dorvane-sound": 1, "wave": "sine", "wave": "square"}', ": wave: given twice in one object"),
            ('{"dorvane-sound": 1, "fm-keys": [57, 57]}', ": fm-keys[1]: key 57 is given twice"),
            ('{"dorvane-sound": 1,', ": not a sound file: not JSON (line 1, column 21)"),
            ("t100o4l8cdefgab>c4\n", ": not a sound file: not JSON (line 1, column 2)"),
            ('{"dorvane-sound": 1}' + " " * 1048576, ": larger than 1 MiB (1048576 bytes)"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                sound = self.write("bad.json", text)
                saved = self.path("saved.json")
                r = run(["--sound", sound, "--save-sound", saved, self.score], cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(("dorvane-render: " + sound + message).encode(), r.stderr)
                self.assertEqual(self.wav_files(), [])
                self.assertFalse(os.path.exists(saved))

    def test_files_that_cannot_be_read_or_written(self):
        r = run(["--sound", self.path("missing.json"), self.score], cwd=self.dir)
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"missing.json: cannot open", r.stderr)
        r = run(["--sound", self.dir, self.score], cwd=self.dir)
        self.assertEqual(r.returncode, 3, r.stderr)
        r = run(["--save-sound", self.path("none/s.json"), self.score], cwd=self.dir)
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"none/s.json: cannot write", r.stderr)
        self.assertEqual(self.wav_files(), [])

    def test_usage_errors(self):
        sound = self.write("s.json", EXAMPLE)
        for args in (["--sound", sound, "--sound", sound, self.score], ["--sound"], ["--save-sound", ""],
                     ["--save-sound", self.score, self.score], []):
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"dorvane-render: ", r.stderr)
        with open(self.score) as f:
            self.assertEqual(f.read(), SCORE, "the score is never overwritten")
        self.assertEqual(self.wav_files(), [])


if __name__ == "__main__":
    RENDER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
