"""The MIDI file reader against mido, an independent reader: for a few hundred random valid files,
and a few written for the edges of the format, the tempo map, the notes with their start and end
ticks and their score steps.

Usage: midi_mido_test.py PATH-TO-midi_dump"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import midi_random  # noqa: E402


def parse_dump(text):
    files = {}
    current = None
    for line in text.splitlines():
        words = line.split(" ")
        if words[0] == "file":
            current = files.setdefault(line[5:], {"tempos": [], "notes": [], "error": None})
        elif words[0] == "tempo":
            current["tempos"].append((int(words[1]), int(words[2])))
        elif words[0] == "note":
            current["notes"].append(tuple(int(w) for w in words[1:]))
        else:
            current["error"] = line
    return files


def long_delta_file(directory):
    """Delta times that need all four bytes of the variable-length number (2^21 ticks and more): a
    note held 65 quarters at 32767 ticks per quarter, then the smallest four-byte delta, the
    largest three-byte one and the largest there is, past 600 s."""
    midi = midi_random.mido.MidiFile(type=0, ticks_per_beat=32767)
    track = midi_random.mido.MidiTrack()
    for key, on, held in ((60, 0, 65 * 32767), (62, 1 << 21, (1 << 21) - 1), (64, 0x0FFFFFFF, 1 << 21)):
        track.append(midi_random.mido.Message("note_on", note=key, velocity=100, time=on))
        track.append(midi_random.mido.Message("note_off", note=key, time=held))
    midi.tracks.append(track)
    path = os.path.join(directory, "long_deltas.mid")
    midi.save(path)
    return [(path, None)]


def main():
    dump = sys.argv[1]
    with tempfile.TemporaryDirectory() as directory:
        files = midi_random.generate(directory, 300, seed=19) + long_delta_file(directory)
        out = subprocess.run([dump] + [p for p, _ in files], capture_output=True, text=True, check=True).stdout
        ours = parse_dump(out)
        failures = 0
        total_notes = 0
        for path, smpte in files:
            tempos, notes = midi_random.expected_reading(path, smpte)
            got = ours[path]
            total_notes += len(notes)
            problem = None
            if got["error"] is not None:
                problem = "refused: " + got["error"]
            elif got["tempos"] != tempos:
                problem = "tempo map %r, mido %r" % (got["tempos"], tempos)
            elif len(got["notes"]) != len(notes):
                problem = "%d notes, mido %d" % (len(got["notes"]), len(notes))
            elif got["notes"] != notes:
                diff = [(a, b) for a, b in zip(got["notes"], notes) if a != b]
                problem = "notes differ, first (ours, mido): %r" % (diff[0],)
            if problem:
                failures += 1
                print("%s (smpte %r): %s" % (os.path.basename(path), smpte, problem))
        print("%d files, %d notes, %d differ" % (len(files), total_notes, failures))
        if total_notes < 1000:
            print("too few notes generated to mean anything")
            return 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
