"""The drawn keyboards: mouse playing on the top row, modulator keys on the rows below."""
from harness import (AppTest, BLACK_NOTES, WHITE_NOTES, Panel, frequency, key_point, note_frequency,
                     peak_envelope, periods, segments, semitones, wait_until)

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
RELEASE = 38400
SUSTAIN = 13106.8


class KeyboardsTest(AppTest):

    def wait_pixel(self, app, point, colour):
        """Waits for the key at point to be painted in the colour, up to five seconds."""
        wait_until(lambda: app.screenshot().pixel(*point) == colour, 5, 0.05,
                   "pixel %s to become %s" % (point, colour))

    def test_top_row_key_sounds_while_held_and_is_drawn_inverted(self):
        app = self.launch()
        # (note, the key's colour unlit, lit): a white key turns black, a black key white.
        cases = [(57, WHITE, BLACK), (58, BLACK, WHITE), (45, WHITE, BLACK)]
        for note, unlit, lit in cases:
            point = key_point(0, note)
            with self.subTest(note=note):
                self.assertEqual(app.screenshot().pixel(*point), unlit)
                start = app.capture_frames()
                app.mouse_down(*point)
                app.wait_buffers(14)
                self.wait_pixel(app, point, lit)
                # The neighbours stay as they were.
                shot = app.screenshot()
                same = WHITE_NOTES if note in WHITE_NOTES else BLACK_NOTES
                i = same.index(note)
                for other in (same[i - 1], same[i + 1]):
                    self.assertEqual(shot.pixel(*key_point(0, other)), unlit)
                held_until = app.capture_frames()
                app.mouse_up()
                app.wait_buffers(16)
                self.wait_pixel(app, point, unlit)
                samples = self.sound(app, start)
                heard = segments(samples, 2000)
                self.assertEqual(len(heard), 1, "one note per press")
                a, b = heard[0]
                self.assertGreater(b, held_until - start + RELEASE // 2,
                                   "the note sounds until the button is let go, then fades")
                self.assertGreater(len(samples) - b, 8000, "silence after the release")
                f = frequency(samples[a:b - RELEASE])
                self.assertLess(abs(semitones(f, note_frequency(note))), 0.05, "%.2f Hz" % f)

    def test_a_key_let_go_off_the_window_stops_sounding_and_goes_dark(self):
        app = self.launch()
        point = key_point(0, 57)
        start = app.capture_frames()
        app.mouse_down(*point)
        app.wait_buffers(14)
        self.wait_pixel(app, point, BLACK)
        app.move_off()
        app.wait_buffers(4)
        held_until = app.capture_frames()
        app.mouse_up()
        app.wait_buffers(16)
        self.wait_pixel(app, point, WHITE)
        samples = self.sound(app, start)
        heard = segments(samples, 2000)
        self.assertEqual(len(heard), 1, "one note")
        a, b = heard[0]
        self.assertGreater(b, held_until - start, "the note sounds until the button is let go")
        self.assertGreater(len(samples) - b, 8000, "silence after the release off the window")

    def z_periods(self, app):
        self.hold_key(app, "z", buffers=16)
        samples = self.sound(app)
        a, b = segments(samples, 2000)[-1]
        return periods(samples[a:b - RELEASE])

    def test_fm_key_lights_and_bends_the_pitch_once_the_depth_is_raised(self):
        app = self.launch()
        panel = Panel(app)
        point = key_point(1, 9)      # the lowest A, 27.5 Hz, on the FM row
        self.assertEqual(app.screenshot().pixel(*point), WHITE)
        app.click(*point, button=3)
        self.wait_pixel(app, point, BLACK)
        # A right click starts no sound.
        app.wait_buffers(6)
        self.assertFalse(any(self.sound(app)))
        steady = self.z_periods(app)
        self.assertLess(max(steady) / min(steady), 1.01, "FM depth 0: a steady pitch")
        panel.page(1308, "right", 1)  # FM depth 0 -> 1200: 12 semitones per unit
        wobbling = self.z_periods(app)
        # Between an octave below and an octave above, 27.5 times a second: periods from a
        # quarter to four times each other at the extremes, a little less as each period spans
        # a stretch of the modulation.
        ratio = max(wobbling) / min(wobbling)
        self.assertTrue(2.8 < ratio < 4.2, "FM depth 12: periods %.2f times each other" % ratio)
        # A second right click switches the modulator off: steady again.
        app.click(*point, button=3)
        self.wait_pixel(app, point, WHITE)
        steady = self.z_periods(app)
        self.assertLess(max(steady) / min(steady), 1.01)
        self.assertLess(abs(semitones(192000 / (sum(steady) / len(steady)), 130.8128)), 0.05)

    def test_am_key_swings_the_level_once_the_depth_is_raised(self):
        app = self.launch()
        panel = Panel(app)
        point = key_point(2, 9)      # the lowest A on the AM row
        app.click(*point, button=3)
        self.wait_pixel(app, point, BLACK)
        panel.to_end(1305, "right")  # AM depth 1: every voice times 1 + the modulator, 0 to 2
        self.hold_key(app, "z", buffers=24)
        samples = self.sound(app)
        a, b = segments(samples, 2000)[-1]
        held = samples[a + 38400:b - RELEASE]
        # Peaks of each half period of the carrier, over several cycles of the 27.5 Hz modulator:
        # up to twice the sustain level and down to almost nothing.
        peaks = peak_envelope(held, 734)
        self.assertAlmostEqual(max(peaks), 2 * SUSTAIN, delta=0.03 * SUSTAIN)
        self.assertLess(min(peaks), 0.1 * SUSTAIN)
