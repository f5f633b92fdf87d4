"""A sound file named on dorvane.exe's command line: the panel starts with it, and a recording
of a score is what dorvane-render.exe writes with the same sound file."""
import os

from harness import AppTest, BUFFER_BYTES, Panel

SCORE = "t150o4l8cde[c4e4g4]r8>c"

# No noise or sample-and-hold, so that the random source's seed plays no part.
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
