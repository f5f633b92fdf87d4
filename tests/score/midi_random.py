"""Random valid Standard MIDI Files written with mido, and what an independent reading of them
with mido gives: the tempo map, the notes paired as the file plays them, and their score steps.

Shared by the reader's cross-check and the renderer's round trip."""
import random
import sys
from fractions import Fraction

try:
    import mido
except ImportError:
    sys.exit("mido is missing: install the Debian package python3-mido (run with /usr/bin/python3)")

SMPTE_RATES = {24: Fraction(24), 25: Fraction(25), 29: Fraction(30000, 1001), 30: Fraction(30)}
TIME_CAP = 601  # seconds; the reader counts every later time as this one


def random_track(rng, seconds_hint, ticks_per_beat, tempos, meters, drums):
    track = mido.MidiTrack()
    sounding = []
    events = rng.randint(0, 40)
    for _ in range(events):
        delta = rng.choice([0, 0, 1, rng.randint(1, ticks_per_beat), rng.randint(1, 4 * ticks_per_beat)])
        delta = min(delta, max(1, seconds_hint * ticks_per_beat // 8))
        kind = rng.random()
        channel = 9 if drums and rng.random() < 0.5 else rng.randint(0, 15)
        if kind < 0.40 or not sounding:
            note = rng.choice([rng.randint(0, 127), rng.randint(48, 84), rng.randint(0, 14)])
            track.append(mido.Message("note_on", channel=channel, note=note, velocity=rng.randint(1, 127), time=delta))
            sounding.append((channel, note))
        elif kind < 0.75:
            channel, note = sounding.pop(rng.randrange(len(sounding)))
            if rng.random() < 0.5:
                track.append(mido.Message("note_off", channel=channel, note=note, velocity=rng.randint(0, 127), time=delta))
            else:
                track.append(mido.Message("note_on", channel=channel, note=note, velocity=0, time=delta))
        elif kind < 0.80 and tempos:
            track.append(mido.MetaMessage("set_tempo", tempo=rng.choice([rng.randint(1, 0xFFFFFF), rng.randint(250000, 1500000)]), time=delta))
        elif kind < 0.83 and meters:
            track.append(mido.MetaMessage("time_signature", numerator=rng.randint(1, 12), denominator=rng.choice([2, 4, 8, 16]), time=delta))
        elif kind < 0.87:
            track.append(mido.Message("sysex", data=[rng.randint(0, 127) for _ in range(rng.randint(0, 5))], time=delta))
        elif kind < 0.90:
            track.append(mido.MetaMessage("text", text="x" * rng.randint(0, 4), time=delta))
        elif kind < 0.94:
            track.append(mido.Message("control_change", channel=rng.randint(0, 15), control=rng.randint(0, 127), value=rng.randint(0, 127), time=delta))
        elif kind < 0.97:
            track.append(mido.Message("program_change", channel=rng.randint(0, 15), program=rng.randint(0, 127), time=delta))
        else:
            track.append(mido.Message("pitchwheel", channel=rng.randint(0, 15), pitch=rng.randint(-8192, 8191), time=delta))
    # Most notes end, some never do.
    for channel, note in sounding:
        if rng.random() < 0.8:
            track.append(mido.Message("note_off", channel=channel, note=note, time=rng.randint(0, ticks_per_beat)))
    track.append(mido.MetaMessage("end_of_track", time=rng.choice([0, 0, rng.randint(0, 2 * ticks_per_beat)])))
    return track


def write_random_file(rng, path):
    """Writes one random file; returns its SMPTE division (frames per second, ticks per frame) or
    None for ticks per quarter note."""
    ticks_per_beat = rng.choice([1, 24, 96, 120, 384, 480, 960, 1000, 32767])
    fmt = rng.choice([0, 1, 1])
    count = 1 if fmt == 0 else rng.randint(1, 4)
    midi = mido.MidiFile(type=fmt, ticks_per_beat=ticks_per_beat)
    for i in range(count):
        midi.tracks.append(random_track(rng, 20, ticks_per_beat, tempos=rng.random() < 0.7,
                                        meters=rng.random() < 0.5, drums=rng.random() < 0.3))
    midi.save(path)
    if rng.random() < 0.2:
        fps = rng.choice(sorted(SMPTE_RATES))
        tpf = rng.choice([1, 4, 40, 80, 100, 255])
        with open(path, "r+b") as f:
            f.seek(12)
            f.write(bytes([256 - fps, tpf]))
        return fps, tpf
    return None


def step_of(seconds):
    """round(t x 48), halves up; the reader counts times past TIME_CAP as TIME_CAP."""
    seconds = min(seconds, Fraction(TIME_CAP))
    value = seconds * 48 + Fraction(1, 2)
    return value.numerator // value.denominator


def expected_reading(path, smpte):
    """What the file holds, read by mido: (tempo map [(tick, tempo)], notes [(channel, key, start
    tick, end tick, start step, end step)] in note-on order)."""
    midi = mido.MidiFile(path)
    merged = []
    last_tick = 0
    for index, track in enumerate(midi.tracks):
        tick = 0
        for order, msg in enumerate(track):
            tick += msg.time
            merged.append((tick, index, order, msg))
        last_tick = max(last_tick, tick)
    merged.sort(key=lambda e: e[:3])
    tempos = [(tick, msg.tempo) for tick, _, _, msg in merged if msg.type == "set_tempo"]

    if smpte is None:
        ticks_per_beat = midi.ticks_per_beat
        points = [(0, Fraction(0), 500000)]
        for tick, tempo in tempos:
            t0, s0, tempo0 = points[-1]
            if tick == t0:
                points[-1] = (t0, s0, tempo)
            else:
                points.append((tick, s0 + Fraction((tick - t0) * tempo0, ticks_per_beat * 1000000), tempo))

        def seconds(tick):
            t0, s0, tempo0 = [p for p in points if p[0] <= tick][-1]
            return s0 + Fraction((tick - t0) * tempo0, ticks_per_beat * 1000000)
    else:
        fps, tpf = smpte

        def seconds(tick):
            return Fraction(tick) / (SMPTE_RATES[fps] * tpf)

    open_notes = {}
    notes = []
    for tick, _, _, msg in merged:
        if msg.type == "note_on" and msg.velocity > 0:
            notes.append([msg.channel, msg.note, tick, None])
            open_notes.setdefault((msg.channel, msg.note), []).append(notes[-1])
        elif msg.type in ("note_on", "note_off"):
            queue = open_notes.get((msg.channel, msg.note))
            if queue:
                queue.pop(0)[3] = tick
    result = []
    for channel, key, start, end in notes:
        end = last_tick if end is None else end
        result.append((channel, key, start, end, step_of(seconds(start)), step_of(seconds(end))))
    return tempos, result


def generate(directory, count, seed):
    """count random files in directory: [(path, smpte)]."""
    rng = random.Random(seed)
    files = []
    for i in range(count):
        path = "%s/random%03d.mid" % (directory, i)
        files.append((path, write_random_file(rng, path)))
    return files
