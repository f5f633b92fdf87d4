"""MIDI messages posted to the running program's window, as a device's reach it: notes heard at
their pitch and velocity, thumbs moved, waveforms selected, and nonsense survived."""
import random
import wave

from harness import (AppTest, Panel, frequency, note_frequency, peak_envelope, segments, semitones,
                     wait_until)

RELEASE = 38400  # 0.2 s


class MidiTest(AppTest):

    def test_notes_sound_at_their_pitch_and_velocity_and_stop(self):
        app = self.launch()
        # MIDI 69 is A at 440 Hz at full velocity; MIDI 81 an octave up at half velocity.
        for midi_note, velocity in ((69, 127), (81, 64)):
            app.midi_post("send", "90%02X%02X" % (midi_note, velocity))
            app.wait_buffers(16)
            app.midi_post("send", "80%02X00" % midi_note)
            app.wait_buffers(16)
        samples = self.sound(app)
        heard = segments(samples, 2000)
        self.assertEqual(len(heard), 2, "one stretch of sound per note, each released")
        for (a, b), note, peak in zip(heard, (57, 69), (32767, 32767 * 64 / 127)):
            with self.subTest(note=note):
                f = frequency(samples[a:b - RELEASE])
                self.assertLess(abs(semitones(f, note_frequency(note))), 0.05,
                                "%.2f Hz, note %d is %.2f Hz" % (f, note, note_frequency(note)))
                loudest = max(peak_envelope(samples[a:b], 400))
                self.assertLess(abs(loudest - peak), 0.01 * peak, "peak %d" % loudest)

    def test_controllers_move_thumbs_and_programs_select_waveforms(self):
        app = self.launch()
        app.midi_post("send", "B00740", "B54A7F", "C00300", "C10500")
        wait_until(lambda: app.midi_post("thumb", "1302") == "50", 10, 0.2, "the level thumb at 50")
        self.assertEqual(app.midi_post("thumb", "1201"), "99")
        self.assertEqual(app.midi_post("thumb", "1202"), "99")
        self.assertEqual(app.midi_post("list", "1301"), "3")
        self.assertEqual(app.midi_post("list", "1307"), "5")

    def test_random_messages_leave_it_running(self):
        app = self.launch()
        generator = random.Random(18)
        messages = ["%06X" % generator.getrandbits(24) for _ in range(1500)]
        app.midi_post("send", *messages)
        app.midi_post("send", "B07B00")
        app.wait_buffers(6)
        self.assertIsNone(app.process.poll(), "the program ended")
        self.assertEqual(app.close(), 0)

    def test_a_take_played_over_a_score_of_rests_is_recorded(self):
        """The guide's recipe for recording a MIDI keyboard: with a score of rests playing and the
        record box ticked, the notes the keyboard plays are in the recording, at their pitches."""
        app = self.launch()
        panel = Panel(app)
        panel.set_score("t60r1r1r1")
        panel.toggle_record()
        panel.play()
        app.wait_buffers(6)
        # MIDI 60 and 67 are Dorvane's notes 48 and 55, C4 and G4.
        for midi_note in (60, 67):
            app.midi_post("send", "90%02X7F" % midi_note)
            app.wait_buffers(16)
            app.midi_post("send", "80%02X00" % midi_note)
            app.wait_buffers(16)
        path = panel.recording
        panel.toggle_record()
        panel.stop()
        with wave.open(path, "rb") as w:
            frames = w.readframes(w.getnframes())
        samples = [int.from_bytes(frames[i:i + 2], "little", signed=True) for i in range(0, len(frames), 4)]
        heard = segments(samples, 2000)
        self.assertEqual(len(heard), 2, "the two notes, each released, in the recording: %s" % heard)
        for (a, b), note in zip(heard, (48, 55)):
            with self.subTest(note=note):
                f = frequency(samples[a:b - RELEASE])
                self.assertLess(abs(semitones(f, note_frequency(note))), 0.05,
                                "%.2f Hz, note %d is %.2f Hz" % (f, note, note_frequency(note)))
