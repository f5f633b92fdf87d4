"""A file named on dorvane.exe's command line, opened as a drop opens it: a sound file sets the
panel, and a recording of a score is what dorvane-render.exe writes with the same sound file; a
Standard MIDI File fills the score box with its converted score."""
import os

from harness import AppTest, BUFFER_BYTES, Panel, TimedOut, wait_until

SCORE = "t150o4l8cde[c4e4g4]r8>c"

# No noise or sample-and-hold, so that the random source's seed plays no part.
# One A at 440 Hz for a quarter note, at 480 ticks a quarter: "<a" as dorvane-render --to-score
# writes it.
TUNE = (b"MThd\0\0\0\x06\0\0\0\x01\x01\xE0"
        b"MTrk\0\0\0\x0D\0\x90\x45\x64\x83\x60\x80\x45\0\0\xFF\x2F\0")

SOUND = """{"dorvane-sound": 1, "wave": "square", "fm-wave": "triangle",
 "controls": {"duty": 30, "overdrive": 530, "level": 90, "octave": -1, "fm-depth": 40,
              "am-depth": 20, "attack": 3, "release": 35},
 "fm-keys": [57], "am-keys": [69]}
"""


def windows_path(path):
    """A host path as the program sees it through Wine's Z: drive."""
    return "Z:" + path.replace("/", "\\")


class SoundFileTest(AppTest):

    def test_started_with_a_sound_file_it_records_what_the_renderer_writes(self):
        sound = os.path.join(self.session.tmp, "bright.json")
        with open(sound, "w") as f:
            f.write(SOUND)
        app = self.launch(windows_path(sound))
        panel = Panel(app)
        panel.toggle_record()
        files = app.wav_files()
        self.assertEqual(len(files), 1, "one WAV file: %s" % files)
        panel.set_score(SCORE)
        panel.play()
        app.wait_buffers(64 + 24)
        panel.toggle_record()
        with open(os.path.join(app.workdir, files[0]), "rb") as f:
            recorded = f.read()
        rendered = self.render(SCORE, ["--sound", windows_path(sound), "--seed", "1"], app.root)
        self.assertGreater(len(recorded), 44 + 50 * BUFFER_BYTES)
        # The default sound would not give the same file.
        plain = self.render(SCORE, ["--seed", "1"], app.root)
        self.assertNotEqual(rendered, plain)
        if recorded != rendered:
            first = next((i for i, (a, b) in enumerate(zip(recorded, rendered)) if a != b),
                         min(len(recorded), len(rendered)))
            self.fail("the recording (%d bytes) and the rendering (%d bytes) differ from byte %d"
                      % (len(recorded), len(rendered), first))

    def test_started_with_a_midi_file_the_score_box_holds_its_converted_score(self):
        # Named as the desktop names a file it opens with the program; no ".mid" needed.
        tune = os.path.join(self.session.tmp, "tune.smf")
        with open(tune, "wb") as f:
            f.write(TUNE)
        app = self.launch(windows_path(tune))
        seen = []

        def shown():
            seen.append(app.midi_post("text", 1501))
            return seen[-1] == "<a"
        try:
            wait_until(shown, 10, 0.1, "the converted score in the box")
        except TimedOut:
            self.fail("the score box holds %r" % seen[-1])
        self.assertEqual(app.midi_post("thumb", 1201), "50", "the sound stays the default")
