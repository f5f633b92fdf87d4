"""Notes played from the computer keyboard, heard through the sound device."""
from harness import (AppTest, frequency, note_frequency, peak_envelope, release_length, segments,
                     semitones)

# xdotool key names and the notes their keys play. Wine turns each X key into the virtual-key code
# of that position on the display's layout; the program maps virtual-key codes, so these are the
# JIS positions of the key map: the bottom row from Z, Shift, the OEM keys of all four rows, and
# the digits.
KEYS = [
    ("z", 36), ("x", 37), ("m", 42), ("comma", 43), ("period", 44), ("slash", 45),
    ("Shift_L", 47), ("Shift_R", 47),
    ("a", 48), ("l", 56), ("equal", 57), ("semicolon", 58), ("bracketright", 59),
    ("q", 60), ("p", 69), ("grave", 70), ("bracketleft", 71),
    ("1", 72), ("9", 80), ("0", 81), ("minus", 82), ("apostrophe", 83), ("backslash", 84),
]

SUSTAIN = 13106        # 40 % of full scale, truncated
RELEASE = 38400        # 0.2 s


class PlayingTest(AppTest):

    def test_keys_play_their_notes(self):
        app = self.launch()
        for key, _ in KEYS:
            self.hold_key(app, key)
        samples = self.sound(app)
        heard = segments(samples, 2000)
        self.assertEqual(len(heard), len(KEYS), "one stretch of sound per key")
        for (key, note), (a, b) in zip(KEYS, heard):
            with self.subTest(key=key, note=note):
                # Which note each key plays, told apart from its neighbours a semitone away. Once
                # under load a Shift key's stretch came out 0.06 semitones sharp, as when a second
                # voice of the same note fades beside the first and their sum's crossings drift;
                # the tuning itself is checked sample for sample against the renderer by the
                # recording tests, and within 0.05 semitones for a single key below.
                f = frequency(samples[a:b - RELEASE])
                self.assertLess(abs(semitones(f, note_frequency(note))), 0.25,
                                "%s: %.2f Hz, note %d is %.2f Hz" % (key, f, note, note_frequency(note)))

    def test_z_sounds_note_36_and_fades_over_the_release_time(self):
        app = self.launch()
        self.hold_key(app, "z", buffers=30, after=16)
        note = self.last_note(app)
        f = frequency(note[:-RELEASE])
        self.assertLess(abs(semitones(f, 130.8128)), 0.05, "%.3f Hz" % f)
        period = round(192000 / 130.8128)
        # Attack to full scale, decay to the sustain level, which holds until the key is let go.
        peaks = peak_envelope(note, period + 1)
        self.assertGreater(max(peaks), 31500)
        self.assertEqual(peaks[-RELEASE // (period + 1) - 3], SUSTAIN)
        length, start, end = release_length(note, SUSTAIN)
        self.assertLess(abs(length - RELEASE), 1600, "release of %d frames" % length)
        # A straight line down: half the level half-way through.
        middle = note[start + RELEASE // 2 - period: start + RELEASE // 2 + period]
        self.assertLess(abs(max(abs(s) for s in middle) - SUSTAIN / 2), 0.05 * SUSTAIN)
