#!/usr/bin/env python3
"""The factory sounds measured from outside: each one rendered by dorvane-render playing the
bank's phrase (sounds/phrase.txt, a melody and then a chord), read back as a WAV file and measured
here, with nothing of the program's own code:

- peak and RMS level, in dB below full scale (32767);
- brightness: the spectral centroid of the whole render, in Hz;
- decay: from the start of the chord (the phrase's marker #1) until the sound stays 60 dB below
  the chord's loudest 10 ms;
- and a fingerprint for telling sounds apart: the level in third-octave bands, 50 Hz to 20 kHz, at
  24 moments spread over the phrase (each the mean of 4 windows of 2048 samples in a row), in dB relative to the sound's own mean level (floored 60 dB
  below it). The distance of two sounds is the RMS difference of their fingerprints, in dB.

Checked: no sound is silent (RMS above -45 dBFS); no sound reaches its ceiling (the level
control's 32767 x 2^((level - 100) / 10)) unless its overdrive control is above 500, the gain
above 1 that marks an overdrive sound; no two sounds lie closer than DISTANCE_THRESHOLD; every sound
has a name and a description; the guide shows the phrase; and the guide's table of the bank (between the two marker comments
in the guide file given) is the one these figures make.

    bank_figures.py DORVANE_RENDER SOUNDS_DIR GUIDE_FILE [--write]

With --write, the guide's table is written instead of checked.
"""
import array
import cmath
import json
import math
import os
import subprocess
import sys
import tempfile
import wave

RATE = 192000
FULL_SCALE = 32767.0
SILENT_RMS_DB = -45.0
DISTANCE_THRESHOLD = 4.0  # dB, RMS over bands and moments
FFT_SIZE = 2048
MOMENTS = 24
FRAMES_PER_MOMENT = 4
LOWEST_HEARD = 20.0  # Hz: below it (a pulse's offset among it) nothing counts toward brightness
TABLE_BEGIN = "<!-- factory sounds: made by tests/bank/bank_figures.py --write -->"
TABLE_END = "<!-- end of the factory sounds -->"

CATEGORY_TITLES = {
    "basses": "Basses", "leads": "Leads", "keys": "Keys and organs", "pads": "Pads",
    "bells": "Bells and FM tones", "plucks": "Plucks", "chip": "Chip sounds",
    "percussion": "Noise and percussion", "effects": "Effects",
}
CATEGORY_ORDER = list(CATEGORY_TITLES)


def fft(values):
    """Iterative radix-2 FFT of a list of complex numbers whose length is a power of two."""
    n = len(values)
    out = list(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            out[i], out[j] = out[j], out[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        twiddles = [step ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                a = out[start + k]
                b = out[start + k + half] * twiddles[k]
                out[start + k] = a + b
                out[start + k + half] = a - b
        size *= 2
    return out


HANN = [0.5 - 0.5 * math.cos(2 * math.pi * i / FFT_SIZE) for i in range(FFT_SIZE)]


def power_spectrum(samples, start):
    """The mean power spectrum of FRAMES_PER_MOMENT windows in a row from start (Welch's method,
    steadier than one window for noise)."""
    power = [0.0] * (FFT_SIZE // 2 + 1)
    for w in range(FRAMES_PER_MOMENT):
        frame = samples[start + w * FFT_SIZE:start + (w + 1) * FFT_SIZE]
        frame = list(frame) + [0] * (FFT_SIZE - len(frame))
        spectrum = fft([frame[i] * HANN[i] for i in range(FFT_SIZE)])
        for k in range(len(power)):
            power[k] += abs(spectrum[k]) ** 2
    return power


def band_edges():
    edges = []
    f = 50.0
    while f < 20000.0:
        edges.append(f)
        f *= 2 ** (1 / 3)
    return edges


BANDS = band_edges()


def db(value, floor=1e-12):
    return 10 * math.log10(max(value, floor))


def render(program, sound_path, phrase_path, wav_path):
    result = subprocess.run([program, "--sound", sound_path, "--seed", "1", "--tail", "--markers", "-o", wav_path,
                             phrase_path], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{sound_path}: dorvane-render failed: {result.stderr}")
    chord_step = None
    for line in result.stdout.splitlines():
        step, marker = line.split()
        if marker == "#1":
            chord_step = int(step)
    if chord_step is None:
        raise SystemExit("the phrase has no marker #1 before its chord")
    with wave.open(wav_path, "rb") as w:
        assert w.getframerate() == RATE and w.getnchannels() == 2 and w.getsampwidth() == 2
        frames = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        frames.byteswap()
    return frames[0::2], chord_step * 4000


def measure(samples, chord_frame, controls):
    count = len(samples)
    peak = max(abs(s) for s in samples)
    rms = math.sqrt(sum(s * s for s in samples) / count)
    ceiling = math.floor(FULL_SCALE * 2 ** ((controls["level"] - 100) / 10))
    clipped = sum(1 for s in samples if abs(s) >= ceiling)

    window = RATE // 100  # 10 ms
    envelope = []
    for start in range(chord_frame, count, window):
        part = samples[start:start + window]
        envelope.append(math.sqrt(sum(s * s for s in part) / len(part)) if part else 0.0)
    loudest = max(envelope) if envelope else 0.0
    last = -1
    for i, level in enumerate(envelope):
        if loudest > 0 and level > loudest * 10 ** (-60 / 20):
            last = i
    decay = (last + 1) * window / RATE

    bins = [k * RATE / FFT_SIZE for k in range(FFT_SIZE // 2 + 1)]
    summed = [0.0] * len(bins)
    fingerprint = []
    for m in range(MOMENTS):
        start = int((count - FFT_SIZE * FRAMES_PER_MOMENT) * (m + 0.5) / MOMENTS)
        power = power_spectrum(samples, start)
        for k, p in enumerate(power):
            summed[k] += p
        for b, low in enumerate(BANDS):
            high = low * 2 ** (1 / 3)
            fingerprint.append(sum(p for f, p in zip(bins, power) if low <= f < high))
    heard = [(f, p) for f, p in zip(bins, summed) if f >= LOWEST_HEARD]
    total = sum(p for _, p in heard)
    centroid = sum(f * p for f, p in heard) / total if total > 0 else 0.0
    mean = sum(fingerprint) / len(fingerprint)
    reference = db(mean)
    fingerprint = [max(db(v) - reference, -60.0) for v in fingerprint]
    return {
        "peak": db((peak / FULL_SCALE) ** 2) if peak else -120.0,
        "rms": db((rms / FULL_SCALE) ** 2) if rms else -120.0,
        "centroid": centroid,
        "decay": decay,
        "clipped": clipped,
        "fingerprint": fingerprint,
    }


def distance(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)) / len(a))


def table(sounds):
    # Four columns, so that the man pages' table fits a terminal of 80 columns.
    lines = [TABLE_BEGIN, "", "| Category | Name | Description | Peak, RMS, brightness, decay |",
             "|---|---|---|---|"]
    for s in sounds:
        f = s["figures"]
        lines.append(f"| {CATEGORY_TITLES[s['category']]} | {s['name']} | {s['description']} | {f['peak']:.1f} dB, "
                     f"{f['rms']:.1f} dB, {f['centroid']:.0f} Hz, {f['decay']:.2f} s"
                     f"{'; overdriven' if s['overdrive'] else ''} |")
    lines += ["", TABLE_END]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    program, sounds_dir, guide_path = sys.argv[1:4]
    write = "--write" in sys.argv[4:]
    failures = []
    sounds = []
    phrase = os.path.join(sounds_dir, "phrase.txt")
    folders = sorted(d for d in os.listdir(sounds_dir) if os.path.isdir(os.path.join(sounds_dir, d)))
    for folder in folders:
        if folder not in CATEGORY_TITLES:
            failures.append(f"{folder}: not a category of the bank")
    with tempfile.TemporaryDirectory() as scratch:
        wav_path = os.path.join(scratch, "phrase.wav")
        for folder in sorted(folders, key=lambda d: CATEGORY_ORDER.index(d) if d in CATEGORY_ORDER else 99):
            for file in sorted(os.listdir(os.path.join(sounds_dir, folder))):
                path = os.path.join(sounds_dir, folder, file)
                document = json.load(open(path, encoding="utf-8"))
                name = document.get("name", "")
                description = document.get("description", "")
                if not name or not description:
                    failures.append(f"{path}: a factory sound needs a name and a description")
                controls = {"level": 100, "overdrive": 500}
                controls.update(document.get("controls", {}))
                samples, chord_frame = render(program, path, phrase, wav_path)
                figures = measure(samples, chord_frame, controls)
                overdrive = controls["overdrive"] > 500
                sounds.append({"category": folder, "name": name, "description": description, "figures": figures,
                               "overdrive": overdrive, "path": path})
                print(f"{path}: peak {figures['peak']:.1f} dB, RMS {figures['rms']:.1f} dB, "
                      f"{figures['centroid']:.0f} Hz, decay {figures['decay']:.2f} s, "
                      f"{figures['clipped']} samples at the ceiling", flush=True)
                if figures["rms"] < SILENT_RMS_DB:
                    failures.append(f"{path}: silent (RMS {figures['rms']:.1f} dB)")
                if figures["clipped"] and not overdrive:
                    failures.append(f"{path}: {figures['clipped']} samples at the ceiling, and not an overdrive sound")
    names = [s["name"].lower() for s in sounds]
    for n in set(names):
        if names.count(n) > 1:
            failures.append(f"the name {n!r} is given to {names.count(n)} sounds")
    nearest = None
    for i in range(len(sounds)):
        for j in range(i + 1, len(sounds)):
            d = distance(sounds[i]["figures"]["fingerprint"], sounds[j]["figures"]["fingerprint"])
            if nearest is None or d < nearest[0]:
                nearest = (d, sounds[i]["name"], sounds[j]["name"])
            if d < DISTANCE_THRESHOLD:
                failures.append(f"{sounds[i]['name']} and {sounds[j]['name']} are nearly alike "
                                f"(distance {d:.2f} dB, less than {DISTANCE_THRESHOLD})")
    if nearest:
        print(f"nearest pair: {nearest[1]} and {nearest[2]}, {nearest[0]:.2f} dB apart")
    if len(sounds) < 32:
        failures.append(f"the bank holds {len(sounds)} sounds, fewer than 32")

    made = table(sounds)
    guide = open(guide_path, encoding="utf-8").read()
    phrase_text = open(phrase, encoding="utf-8").read().strip()
    if "\n" + phrase_text + "\n" not in guide:
        failures.append(f"{guide_path}: the phrase {phrase_text!r} of {phrase} is not shown")
    begin, end = guide.find(TABLE_BEGIN), guide.find(TABLE_END)
    if begin < 0 or end < 0:
        failures.append(f"{guide_path}: no table of the factory sounds between its marker comments")
    elif write:
        open(guide_path, "w", encoding="utf-8").write(guide[:begin] + made + guide[end + len(TABLE_END):])
    elif guide[begin:end + len(TABLE_END)] != made:
        failures.append(f"{guide_path}: the table of the factory sounds is not the one the sounds give; "
                        f"write it again with: {sys.argv[0]} {program} {sounds_dir} {guide_path} --write")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
