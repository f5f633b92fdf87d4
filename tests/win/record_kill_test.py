"""The real window, its record box ticked and a long score playing, killed outright (as the task
manager, a crash or a power cut would end it): the recording is still a WAV file that Python's wave
module and sox open, with everything but at most its last second, sample for sample what
dorvane-render.exe writes for the score.

Usage: record_kill_test.py DORVANE_EXE RENDER_EXE
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import harness  # noqa: E402
from harness import BUFFER_BYTES, Panel, read_wav_header, wait_until  # noqa: E402

SECOND_BYTES = 768000
# 200 s of the A at 440 Hz, far longer than the test lets it play.
SCORE = "t120o4l1" + "a" * 100


class KilledWhileRecording(harness.AppTest):

    def test_killed_program_leaves_a_recording_valid_to_within_a_second(self):
        app = self.launch()
        panel = Panel(app)
        panel.toggle_record()
        files = app.wav_files()
        self.assertEqual(len(files), 1, files)
        path = os.path.join(app.workdir, files[0])
        panel.set_score(SCORE)
        panel.play()
        # Three and a half seconds of sound, between two of the once-a-second header updates.
        target = 44 + 3 * SECOND_BYTES + 24 * BUFFER_BYTES
        wait_until(lambda: os.path.getsize(path) >= target, 60, 0.005, "3.5 s of recording")
        app.kill()
        self.assertIsNotNone(app.process.poll(), "the program still runs")

        size = os.path.getsize(path)
        header = read_wav_header(path)
        self.assertEqual((header["riff"], header["wave"], header["fmt"], header["data"]),
                         (b"RIFF", b"WAVE", b"fmt ", b"data"))
        self.assertEqual((header["fmt_size"], header["format"], header["channels"], header["rate"],
                          header["byte_rate"], header["block_align"], header["bits"]),
                         (16, 1, 2, 192000, 768000, 4, 16))
        data = header["data_size"]
        self.assertEqual(header["riff_size"], 36 + data)
        self.assertEqual(data % BUFFER_BYTES, 0, "whole buffers")
        self.assertLessEqual(data, size - 44, "the header claims more than the file holds")
        self.assertLessEqual(size - 44 - data, SECOND_BYTES, "more than a second left out of the header")
        self.assertGreaterEqual(data, 3 * SECOND_BYTES)

        with wave.open(path, "rb") as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (2, 2, 192000))
            self.assertEqual(w.getnframes(), data // 4)
            frames = w.readframes(w.getnframes())
        self.assertEqual(len(frames), data)
        if shutil.which("sox"):
            info = subprocess.run(["sox", "--i", path], capture_output=True, text=True, timeout=60)
            self.assertEqual(info.returncode, 0, info.stderr)
            self.assertRegex(info.stdout, r"Sample Rate\s*: 192000")
            self.assertRegex(info.stdout, r"= %d samples" % (data // 4))
            stat = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True, timeout=60)
            self.assertEqual(stat.returncode, 0, stat.stderr)
            self.assertEqual(int(re.search(r"Samples read:\s*(\d+)", stat.stderr).group(1)), data // 2)

        rendered = self.render(SCORE, ["--seed", "1"], app.root)
        self.assertTrue(frames == rendered[44:44 + data], "the recorded buffers are the score's first ones")
        samples = struct.unpack("<%dh" % (data // 2), frames)
        self.assertTrue(any(samples), "recorded silence")


if __name__ == "__main__":
    dorvane, render = sys.argv[1:3]
    harness.PROGRAMS.update(dorvane=os.path.abspath(dorvane), render=os.path.abspath(render))
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(KilledWhileRecording)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
