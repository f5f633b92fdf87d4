#!/usr/bin/env python3
"""dorvane-render and the factory bank, run as a user runs it, against the files of sounds/ read
here: --list-sounds, --sound NAME in any case, a file of that name first, the nearest names.

    bank_cli_test.py DORVANE_RENDER SOUNDS_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

RENDER = None
SOUNDS = None
PHRASE = "t120o5l8cegc4[c2e2g2]"
CATEGORY_TITLES = ["Basses", "Leads", "Keys and organs", "Pads", "Bells and FM tones", "Plucks", "Chip sounds",
                   "Noise and percussion", "Effects"]
FOLDERS = ["basses", "leads", "keys", "pads", "bells", "plucks", "chip", "percussion", "effects"]


def run(args, cwd=None):
    return subprocess.run([RENDER] + args, capture_output=True, cwd=cwd)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def bank_files():
    """(folder, path, document) of every factory sound, in list order."""
    found = []
    for folder in FOLDERS:
        for name in sorted(os.listdir(os.path.join(SOUNDS, folder))):
            path = os.path.join(SOUNDS, folder, name)
            found.append((folder, path, read_json(path)))
    return found


class BankCli(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name
        self.score = os.path.join(self.dir, "phrase.txt")
        with open(self.score, "w") as f:
            f.write(PHRASE)

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_list_sounds_by_category(self):
        r = run(["--list-sounds"])
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.decode("utf-8").split("\n")
        expected = []
        for folder, _path, document in bank_files():
            title = CATEGORY_TITLES[FOLDERS.index(folder)]
            if title not in expected:
                expected.append(title)
            expected.append((document["name"], document["description"]))
        got = []
        for line in lines:
            if not line:
                continue
            if line.startswith("  "):
                name, description = line.strip().split("  ", 1)
                got.append((name.strip(), description.strip()))
            else:
                got.append(line)
        self.assertEqual(got, expected)
        self.assertEqual(run(["--list-sounds=x"]).returncode, 2)

    def test_a_factory_sound_by_name_renders_as_its_file(self):
        for _folder, path, document in bank_files():
            name = document["name"]
            by_file = run(["--sound", path, "--seed", "3", "-o", self.path("file.wav"), self.score])
            self.assertEqual(by_file.returncode, 0, by_file.stderr)
            for typed in (name, name.upper(), name.lower()):
                by_name = run(["--sound", typed, "--seed", "3", "-o", self.path("name.wav"), self.score])
                self.assertEqual(by_name.returncode, 0, (typed, by_name.stderr))
                with open(self.path("file.wav"), "rb") as a, open(self.path("name.wav"), "rb") as b:
                    self.assertEqual(a.read(), b.read(), typed)
            # Saved again, it is its own file: name, description and all.
            r = run(["--sound", name, "--save-sound", self.path("saved.json")])
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(path, "rb") as a, open(self.path("saved.json"), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_options_override_a_factory_sound(self):
        r = run(["--release", "55", "--sound", "glass bell", "--save-sound", self.path("s.json")])
        self.assertEqual(r.returncode, 0, r.stderr)
        saved = read_json(self.path("s.json"))
        self.assertEqual(saved["controls"]["release"], 55)
        self.assertEqual(saved["name"], "Glass Bell")

    def test_a_file_of_that_name_comes_first(self):
        with open(self.path("Glass Bell"), "w") as f:
            f.write('{"dorvane-sound": 1, "wave": "noise"}')
        r = run(["--sound", "Glass Bell", "--save-sound", "out.json"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_json(self.path("out.json"))["wave"], "noise")

    def test_an_unknown_name_names_the_nearest(self):
        cases = [
            ("glas bell", "'Glass Bell'?"),
            ("bell", "'Glass Bell', 'Ring Bell' or 'Tubular Bell'?"),
            ("Hi Hat", "'Hi-Hat'?"),
        ]
        for typed, hint in cases:
            r = run(["--sound", typed, "-o", self.path("x.wav"), self.score])
            self.assertEqual(r.returncode, 2, typed)
            self.assertIn(("no sound file or factory sound '%s'; did you mean %s" % (typed, hint)).encode(), r.stderr)
            self.assertFalse(os.path.exists(self.path("x.wav")))
        r = run(["--sound", "qqqqqqqqqq", "-o", self.path("x.wav"), self.score])
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"no sound file or factory sound 'qqqqqqqqqq' (--list-sounds", r.stderr)
        # A path, or a name of a file, stays a file that cannot be opened.
        for missing in ("missing.json", os.path.join(self.dir, "glass bell")):
            r = run(["--sound", missing, "-o", self.path("x.wav"), self.score])
            self.assertEqual(r.returncode, 3, missing)
            self.assertIn(b"cannot open", r.stderr)

    def test_random_sound_and_mutate(self):
        def saved(args, name):
            r = run(args + ["--save-sound", self.path(name)])
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.path(name), "rb") as f:
                return f.read()

        first = saved(["--random-sound", "42"], "a.json")
        self.assertEqual(saved(["--random-sound", "42"], "b.json"), first)
        self.assertNotEqual(saved(["--random-sound", "43"], "c.json"), first)
        self.assertEqual(read_json(self.path("a.json"))["name"], "Random 42")
        # Rendered from the draw or from its saved file, with the same --seed: the same bytes.
        for args in (["--random-sound", "42"], ["--sound", "ufo", "--mutate", "9"], ["--mutate", "5"]):
            saved(args, "drawn.json")
            a = run(args + ["--seed", "4", "-o", self.path("drawn.wav"), self.score])
            b = run(["--sound", self.path("drawn.json"), "--seed", "4", "-o", self.path("file.wav"), self.score])
            self.assertEqual((a.returncode, b.returncode), (0, 0), a.stderr + b.stderr)
            with open(self.path("drawn.wav"), "rb") as x, open(self.path("file.wav"), "rb") as y:
                self.assertEqual(x.read(), y.read(), args)
        mutated = read_json(self.path("a.json"))
        ufo = saved(["--sound", "ufo", "--mutate", "9"], "m.json")
        self.assertEqual(read_json(self.path("m.json"))["name"], "UFO, mutation 9")
        self.assertNotEqual(ufo, saved(["--sound", "ufo"], "u.json"))
        # An option on the command line still has the last word.
        self.assertEqual(read_json(self.path("a.json"))["controls"], mutated["controls"])
        saved(["--random-sound", "42", "--release", "77"], "r.json")
        self.assertEqual(read_json(self.path("r.json"))["controls"]["release"], 77)
        for args, message in (
                (["--random-sound", "42", "--sound", "ufo"], b"--sound and --random-sound both give the sound"),
                (["--random-sound", "x"], b"bad seed 'x' for --random-sound"),
                (["--mutate", "-1"], b"bad seed '-1' for --mutate"),
                (["--mutate", "1", "--mutate", "2"], b"--mutate given twice")):
            r = run(args + ["--save-sound", self.path("z.json")])
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(message, r.stderr)


if __name__ == "__main__":
    RENDER, SOUNDS = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
