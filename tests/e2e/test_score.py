"""The score box with "Play" and "Stop", and the markers in the status bar."""
import time

from harness import (AppTest, BUFFER_FRAMES, SCORE_BOX, Panel, TimedOut, frequency,
                     region_difference,
                     release_length, save_region, segments, semitones, status_reference,
                     status_text_region, wait_until)

SUSTAIN = 13106
SCORE_BOX_ID = 1501
RELEASE = 38400


class ScoreTest(AppTest):

    def play_score(self, app, text):
        panel = Panel(app)
        panel.set_score(text)
        panel.play()
        return panel

    def test_half_note_a_sounds_440_hz_for_its_length(self):
        app = self.launch()
        self.play_score(app, "t120o4a2")
        app.wait_buffers(48 + 30)
        samples = self.sound(app)
        heard = segments(samples, 2000)
        self.assertEqual(len(heard), 1, "one note")
        a, b = heard[0]
        # 48 steps of 4000 frames: started at the first, released at the start of the last, then
        # the release.
        self.assertAlmostEqual(b - a, 47 * BUFFER_FRAMES + RELEASE, delta=50)
        f = frequency(samples[a:b - RELEASE])
        self.assertLess(abs(semitones(f, 440.0)), 0.02, "%.3f Hz" % f)
        self.assertFalse(any(samples[b:]), "sound after the score ended")

    def test_stop_releases_the_playing_notes(self):
        app = self.launch()
        panel = self.play_score(app, "t120o4a1a1a1")
        wait_until(lambda: any(self.sound(app, max(0, app.capture_frames() - 8000))), 30,
                   what="the score to sound")
        app.wait_buffers(30)
        panel.stop()
        app.wait_buffers(40)
        samples = self.sound(app)
        heard = segments(samples, 2000)
        self.assertEqual(len(heard), 1)
        a, b = heard[0]
        note = samples[a:b]
        self.assertLess(len(note), 95 * BUFFER_FRAMES, "the first whole note was cut short")
        length, _, _ = release_length(note, SUSTAIN)
        self.assertLess(abs(length - RELEASE), 1600, "released over %d frames" % length)

    def test_ctrl_a_selects_the_whole_score_so_typing_replaces_it(self):
        app = self.launch()
        panel = Panel(app)
        panel.set_score("t120o4cdef")
        wait_until(lambda: app.midi_post("text", SCORE_BOX_ID) == "t120o4cdef", 10, 0.1,
                   "the typed score in the box")
        app.click(*SCORE_BOX)  # the caret at the end, or wherever the click put it
        app.key("ctrl+a")
        app.type_text("gab")
        seen = []

        def replaced():
            seen.append(app.midi_post("text", SCORE_BOX_ID))
            return seen[-1] == "gab"
        try:
            wait_until(replaced, 10, 0.1, "the new score alone in the box")
        except TimedOut:
            self.fail("the box holds %r" % seen[-1])

    def test_a_midi_note_let_go_while_the_score_plays_it_leaves_nothing_after_the_score(self):
        app = self.launch()
        # A first note, from a fresh start in slot 0, leaves the next one to slot 15, above the
        # score's track 0: the first sounding voice of note 60 is then the score's.
        app.midi_post("send", "903064")
        app.wait_buffers(4)
        app.midi_post("send", "803000")
        app.wait_buffers(12)
        self.play_score(app, "t120o5c1")  # two seconds of note 60
        wait_until(lambda: any(self.sound(app, max(0, app.capture_frames() - 8000))), 30,
                   what="the score to sound")
        app.midi_post("send", "904864")  # MIDI 72, note 60
        app.wait_buffers(8)
        app.midi_post("send", "804800")
        app.wait_buffers(96 + 20)
        samples = self.sound(app)
        self.assertFalse(any(samples[-4 * BUFFER_FRAMES:]), "a note sounds on after the score")

    def test_invalid_scores_do_nothing(self):
        app = self.launch()
        panel = Panel(app)
        for text in ["t120 o4a2", "C", "c0", "o4a+z", "[c4e8]", "c]", "t"]:
            with self.subTest(score=text):
                start = app.capture_frames()
                panel.set_score(text)
                panel.play()
                app.wait_buffers(12)
                self.assertFalse(any(self.sound(app, start)), "a sound after an invalid score")
        # The same steps with a valid score do sound.
        panel.set_score("o4a8")
        panel.play()
        app.wait_buffers(20)
        self.assertTrue(any(self.sound(app)))

    def test_invalid_score_leaves_the_playing_score_alone(self):
        app = self.launch()
        panel = self.play_score(app, "t120o4a2")
        app.wait_buffers(8)
        panel.set_score("C")
        panel.play()
        app.wait_buffers(48 + 20)
        samples = self.sound(app)
        heard = segments(samples, 2000)
        self.assertEqual(len(heard), 1)
        a, b = heard[0]
        self.assertAlmostEqual(b - a, 47 * BUFFER_FRAMES + RELEASE, delta=50)

    def test_markers_show_in_the_status_bar(self):
        texts = {t: status_reference(self.session, t) for t in ["OK", "#5", "#7"]}
        self.assertGreater(region_difference(texts["#5"], texts["#7"]), 10)
        app = self.launch()

        def shows(text):
            return region_difference(status_text_region(app), texts[text]) == 0

        def check(text):
            # Painting follows the change by a moment: give it up to five seconds.
            try:
                wait_until(lambda: shows(text), 5, 0.05, "the status bar")
            except TimedOut:
                path = "%s/status-%s.ppm" % (app.root, text.strip("#"))
                save_region(status_text_region(app), path)
                self.fail("the status bar does not show %r (see %s)" % (text, path))

        check("OK")
        # The second marker is two whole notes later: 192 steps of the first marker.
        self.play_score(app, "#5t120o4l1cc#7d8")
        wait_until(lambda: shows("#5") or shows("#7"), 30, 0.05, "a marker in the status bar")
        check("#5")
        app.wait_buffers(192 + 6 + 12)
        check("#7")
        time.sleep(0.2)
        check("#7")
