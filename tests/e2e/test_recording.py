"""The record box: WAV files in the working directory, compared with dorvane-render.exe."""
import os
import time
import wave

from harness import AppTest, BUFFER_BYTES, Panel, read_wav_header

# The score and panel settings of the comparison, and the same settings as dorvane-render options.
SCORE = "t150o4l8cde[c4e4g4]r8>c"
RENDER_OPTIONS = ["--wave", "square", "--duty", "30", "--overdrive", "530", "--level", "90",
                  "--seed", "1"]


class RecordingTest(AppTest):

    def assert_finalised(self, path):
        size = os.path.getsize(path)
        header = read_wav_header(path)
        self.assertEqual((header["riff"], header["wave"], header["fmt"], header["data"]),
                         (b"RIFF", b"WAVE", b"fmt ", b"data"))
        self.assertEqual(header["riff_size"], size - 8)
        self.assertEqual(header["data_size"], size - 44)
        self.assertEqual((header["fmt_size"], header["format"], header["channels"], header["rate"],
                          header["byte_rate"], header["block_align"], header["bits"]),
                         (16, 1, 2, 192000, 768000, 4, 16))
        self.assertEqual((size - 44) % BUFFER_BYTES, 0, "whole buffers")
        with wave.open(path, "rb") as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (2, 2, 192000))
            self.assertEqual(w.getnframes() * 4, size - 44)
        return size

    def recording(self, app, t0, t1):
        files = app.wav_files()
        self.assertEqual(len(files), 1, "one WAV file in the working directory: %s" % files)
        name = files[0]
        self.assertRegex(name, r"^\d+\.wav$")
        self.assertTrue(t0 - 1 <= int(name[:-4]) <= t1 + 1, "%s is not the time of the tick" % name)
        return os.path.join(app.workdir, name)

    def test_recording_is_what_the_renderer_writes(self):
        app = self.launch()
        panel = Panel(app)
        panel.choose_waveform(1301, 1)        # square
        panel.page(1201, "left", 2)          # duty 30
        panel.page(1102, "right", 3)         # overdrive 530
        panel.page(1302, "left", 1)          # level 90
        t0 = time.time()
        panel.toggle_record()
        t1 = time.time()
        path = self.recording(app, t0, t1)
        self.assertEqual(os.path.getsize(path), 44, "the header, written at the tick")
        panel.set_score(SCORE)
        panel.play()
        # 64 steps at tempo 150, then well past the end.
        app.wait_buffers(64 + 24)
        panel.toggle_record()
        self.assertEqual(app.wav_files(), [os.path.basename(path)], "no second file")
        self.assert_finalised(path)
        with open(path, "rb") as f:
            recorded = f.read()
        rendered = self.render(SCORE, RENDER_OPTIONS, app.root)
        self.assertGreater(len(recorded), 44 + 50 * BUFFER_BYTES)
        if recorded != rendered:
            first = next((i for i, (a, b) in enumerate(zip(recorded, rendered)) if a != b),
                         min(len(recorded), len(rendered)))
            self.fail("the recording (%d bytes) and the rendering (%d bytes) differ from byte %d"
                      % (len(recorded), len(rendered), first))

    def test_tick_and_untick_without_playing(self):
        app = self.launch()
        panel = Panel(app)
        t0 = time.time()
        panel.toggle_record()
        t1 = time.time()
        panel.toggle_record()
        path = self.recording(app, t0, t1)
        self.assertEqual(self.assert_finalised(path), 44)
        # The computer keyboard still plays after the clicks: the focus came back.
        self.hold_key(app, "z")
        self.assertTrue(any(self.sound(app)))
        self.assertEqual(os.path.getsize(path), 44, "keyboard notes are not recorded")

    def test_closing_while_recording_leaves_a_valid_file(self):
        app = self.launch()
        panel = Panel(app)
        score = "t120o4l1aaaa"
        t0 = time.time()
        panel.toggle_record()
        t1 = time.time()
        panel.set_score(score)
        panel.play()
        app.wait_buffers(40)
        self.assertEqual(app.close(), 0)
        path = self.recording(app, t0, t1)
        size = self.assert_finalised(path)
        self.assertGreater(size, 44 + 20 * BUFFER_BYTES)
        with open(path, "rb") as f:
            recorded = f.read()
        rendered = self.render(score, ["--seed", "1"], app.root)
        self.assertLess(len(recorded), len(rendered))
        self.assertTrue(recorded[44:] == rendered[44:size],
                        "the recorded buffers are the score's first ones")
