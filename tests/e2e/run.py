"""Runs one group of the end-to-end checks:
run.py MODULE DORVANE_EXE RENDER_EXE PROBE_EXE MIDI_POST_EXE."""
import os
import sys
import unittest

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

module, dorvane, render, probe, midi = sys.argv[1:6]
harness.PROGRAMS.update(dorvane=os.path.abspath(dorvane), render=os.path.abspath(render),
                        probe=os.path.abspath(probe), midi=os.path.abspath(midi))
suite = unittest.defaultTestLoader.loadTestsFromName(module)
result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
sys.exit(0 if result.wasSuccessful() else 1)
