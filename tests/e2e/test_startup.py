"""Start-up and shut-down of the program as a user meets them."""
import time

from harness import AppTest, BUFFER_FRAMES, CLIENT_HEIGHT, CLIENT_WIDTH, key_point, segments


class StartupTest(AppTest):

    def test_window_caption_and_size(self):
        app = self.launch()
        self.assertEqual(self.session.windows_named("Dorvane"), [app.window])
        self.assertEqual(self.session.xdotool("getwindowname", app.window).strip(), "Dorvane")
        # Managed, the X window is the client area; unmanaged, it is the whole 932 x 640 window.
        self.assertIn(app.x_size, [(CLIENT_WIDTH, CLIENT_HEIGHT), (932, 640)])

    def test_silent_until_the_first_key_press(self):
        app = self.launch()
        app.wait_buffers(30)
        # Pointer moves over the keyboards and the panel sound nothing.
        for point in [key_point(0, 57), key_point(1, 40), (300, 100), (600, 250)]:
            app.move(*point)
        app.wait_buffers(10)
        before = app.capture_frames()
        samples = self.sound(app, 0, before)
        self.assertGreaterEqual(len(samples), 40 * BUFFER_FRAMES)
        self.assertEqual([i for i, s in enumerate(samples) if s != 0][:1], [], "sound before any key")
        app.key_down("z")
        app.wait_buffers(12)
        app.key_up("z")
        app.wait_buffers(4)
        after = self.sound(app, before)
        self.assertTrue(any(after), "no sound after Z")


class ShutdownTest(AppTest):

    def assert_capture_stopped(self, app):
        size = app.capture_bytes()
        time.sleep(0.5)
        self.assertEqual(app.capture_bytes(), size, "the capture grew after the program ended")

    def test_close_when_idle(self):
        app = self.launch()
        self.assertEqual(app.close(), 0)
        self.assert_capture_stopped(app)

    def test_close_while_a_note_sounds(self):
        app = self.launch()
        app.key_down("z")
        app.wait_buffers(20)
        self.assertEqual(app.close(), 0)
        self.assert_capture_stopped(app)
        # The note was cut off, not faded: the last stretch of sound runs to the end of the capture.
        samples = self.sound(app)
        a, b = segments(samples, 2000)[-1]
        self.assertGreater(b, len(samples) - 2000)
