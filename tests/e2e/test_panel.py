"""The control panel: waveform list, duty, overdrive and output ceiling, heard in the capture."""
from harness import AppTest, Panel, duty_cycle, frequency, semitones

SUSTAIN = 13106.8      # 40 % of full scale
RELEASE = 38400


def sustained(note):
    """The part of a held note after attack and decay and before its release."""
    return note[38400 + 2000:-RELEASE - 2000]


class PanelTest(AppTest):

    def test_square_wave_follows_the_duty_trackbar(self):
        app = self.launch()
        panel = Panel(app)
        panel.choose_waveform(1301, 1)  # "方形波", the second item
        # Each step: what the user does, then the fraction of each cycle at +1.
        steps = [
            (lambda: None, 0.50),
            (lambda: panel.page(1201, "left", 2), 0.30),      # 50 -> 40 -> 30
            (lambda: panel.to_end(1201, "left"), 0.01),
            (lambda: panel.to_end(1201, "right"), 0.99),
            (lambda: panel.page(1201, "left", 1), 0.89),
        ]
        for action, duty in steps:
            action()
            app.wait_for_thumb(1201, round(duty * 100))
            pressed = self.hold_key(app, "z", buffers=16)
            held = sustained(self.last_note(app, pressed))
            with self.subTest(duty=duty):
                self.assertEqual(sorted(set(held)), [-13106, 13106], "a square wave at the sustain level")
                self.assertAlmostEqual(duty_cycle(held), duty, delta=0.002)
                self.assertLess(abs(semitones(frequency(held), 130.8128)), 0.05)

    def test_overdrive_and_ceiling_set_level_and_clipping(self):
        app = self.launch()
        panel = Panel(app)
        # Each step: the action and the trackbar and position it leads to, then the highest
        # sample and the share of samples at it.
        steps = [
            ("default", lambda: None, (1102, 500), int(SUSTAIN), None),
            ("overdrive 600: gain 2", lambda: panel.page(1102, "right", 10), (1102, 600),
             int(2 * SUSTAIN), None),
            ("overdrive 1000: gain 32, clipped at full scale",
             lambda: panel.to_end(1102, "right"), (1102, 1000), 32767, 0.8),
            ("level 90: ceiling 16383.5", lambda: panel.page(1302, "left", 1), (1302, 90), 16383, 0.8),
            ("level 0: ceiling 32767/1024", lambda: panel.to_end(1302, "left"), (1302, 0), 31, 0.9),
            ("level 100: ceiling full scale again", lambda: panel.to_end(1302, "right"), (1302, 100),
             32767, 0.8),
            ("overdrive 0: gain 1/32",
             lambda: panel.to_end(1102, "left"), (1102, 0), int(SUSTAIN / 32), None),
        ]
        for name, action, (trackbar, position), peak, clipped in steps:
            action()
            app.wait_for_thumb(trackbar, position)
            pressed = self.hold_key(app, "z", buffers=16)
            held = sustained(self.last_note(app, pressed))
            with self.subTest(name):
                self.assertEqual(max(held), peak)
                self.assertEqual(min(held), -peak)
                at_peak = sum(1 for s in held if abs(s) == peak) / len(held)
                if clipped is None:
                    self.assertLess(at_peak, 0.05, "a sine, not clipped")
                else:
                    self.assertGreater(at_peak, clipped, "flattened at the ceiling")
