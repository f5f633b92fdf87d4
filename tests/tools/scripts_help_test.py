"""Every script of tools/ answers -h and --help with its usage and does nothing else: run from a
scratch copy of tools/, with every program the scripts start (cmake, apt-get, wine, Xvfb, ...)
replaced on PATH by a stand-in that notes the call and fails, each script must print its usage
naming itself, end with status 0, call none of them, and leave the copy's files as they were. An
unknown option is a usage error (status 2) that starts nothing either, and run.sh finds a missing
display before it sets up or builds anything.

Usage: scripts_help_test.py TOOLS-FOLDER"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

TOOLS = None
# What the scripts run to build, install, serve or start something.
STARTED = ["cmake", "ctest", "cpack", "make", "ninja", "apt-get", "sudo", "dpkg-query", "npm", "node", "python3",
           "wine", "wine64", "wineserver", "wineboot", "Xvfb", "xvfb-run", "emcmake", "emcc", "tee", "mktemp",
           "sh", "gzip", "lintian", "dpkg"]


def snapshot(top):
    found = []
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            found.append((os.path.relpath(path, top), os.path.getsize(path) if name in files else None))
    return sorted(found)


class ScriptsHelp(unittest.TestCase):
    def run_script(self, name, option, display=None):
        """Runs one script of a fresh scratch copy: (result, stand-ins called, files changed)."""
        with tempfile.TemporaryDirectory() as scratch:
            top = os.path.join(scratch, "clone")
            shutil.copytree(TOOLS, os.path.join(top, "tools"))
            calls = os.path.join(scratch, "calls")
            stubs = os.path.join(scratch, "stubs")
            os.mkdir(stubs)
            for program in STARTED:
                path = os.path.join(stubs, program)
                with open(path, "w") as f:
                    f.write('#!/bin/sh\necho "%s $*" >> "%s"\nexit 97\n' % (program, calls))
                os.chmod(path, stat.S_IRWXU)
            env = dict(os.environ, PATH=stubs + os.pathsep + "/usr/bin:/bin", HOME=os.path.join(scratch, "home"))
            if display is not None:
                env.pop("WAYLAND_DISPLAY", None)
                env.pop("DISPLAY", None)
                env.update(display)
            os.mkdir(env["HOME"])
            before = snapshot(scratch)
            path = os.path.join(top, "tools", name)
            command = [sys.executable, path] if name.endswith(".py") else ["bash", path]
            r = subprocess.run(command + option, capture_output=True, text=True, cwd=top, env=env,
                               stdin=subprocess.DEVNULL, timeout=60)
            called = ""
            if os.path.exists(calls):
                with open(calls) as f:
                    called = f.read()
                os.remove(calls)
            after = snapshot(scratch)
            changed = sorted(set(before) ^ set(after))
            return r, called, changed

    def test_help_prints_the_usage_and_starts_nothing(self):
        scripts = sorted(os.listdir(TOOLS))
        self.assertTrue({"test.sh", "run.sh", "setup.sh", "package.sh", "web.sh", "guide.py", "run-under-wine.sh",
                         "wine-env.sh"} <= set(scripts), scripts)
        for name in scripts:
            for option in ("--help", "-h"):
                with self.subTest(script=name, option=option):
                    r, called, changed = self.run_script(name, [option])
                    self.assertEqual((r.returncode, r.stderr, called, changed), (0, "", "", []))
                    self.assertIn("Usage:", r.stdout)
                    self.assertIn(name, r.stdout)
                    self.assertGreaterEqual(len(r.stdout.splitlines()), 2, r.stdout)

    def test_an_unknown_option_is_a_usage_error(self):
        for name in sorted(os.listdir(TOOLS)):
            with self.subTest(script=name):
                r, called, changed = self.run_script(name, ["--hlep"])
                self.assertEqual((r.returncode, r.stdout, called, changed), (2, "", "", []), r.stderr)
                self.assertIn("Usage:", r.stderr)

    def test_run_finds_a_missing_display_before_it_builds(self):
        for display in ({}, {"DISPLAY": ":987"}):
            with self.subTest(display=display):
                r, called, changed = self.run_script("run.sh", [], display)
                self.assertEqual((r.returncode, r.stdout, called, changed), (1, "", "", []), r.stderr)
                self.assertIn("xvfb-run -a bash tools/run.sh", r.stderr)


if __name__ == "__main__":
    TOOLS = os.path.abspath(sys.argv.pop(1))
    unittest.main()
