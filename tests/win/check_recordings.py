#!/usr/bin/env python3
"""Reads the recordings that the Windows tests left, with Python's own WAV reader.

Every line of expected.txt in a test's folder names a file and the data bytes it must hold."""
import pathlib
import struct
import sys
import wave


def check(path, data_bytes):
    raw = path.read_bytes()
    with wave.open(str(path), "rb") as recording:
        assert recording.getnchannels() == 2, "channels"
        assert recording.getsampwidth() == 2, "sample width"
        assert recording.getframerate() == 192000, "frame rate"
        assert recording.getcomptype() == "NONE"
        frames = recording.readframes(recording.getnframes())
    assert len(frames) == data_bytes, f"{len(frames)} data bytes, expected {data_bytes}"
    assert len(raw) == 44 + data_bytes, f"file of {len(raw)} bytes"
    riff_size, = struct.unpack_from("<I", raw, 4)
    assert riff_size == len(raw) - 8, "RIFF size"
    byte_rate, block_align = struct.unpack_from("<IH", raw, 28)
    assert (byte_rate, block_align) == (768000, 4), "byte rate and block alignment"
    samples = struct.unpack(f"<{data_bytes // 2}h", frames)
    assert samples[0::2] == samples[1::2], "left and right differ"
    if data_bytes:
        assert any(samples), "recorded silence"


def main(root):
    manifests = sorted(pathlib.Path(root).glob("*/expected.txt"))
    if not manifests:
        print("no recordings to check", file=sys.stderr)
        return 1
    failures = 0
    for manifest in manifests:
        for line in manifest.read_text().split("\n"):
            if not line.strip():
                continue
            name, data_bytes = line.split()
            path = manifest.parent / name
            try:
                check(path, int(data_bytes))
                print(f"ok {path}")
            except (AssertionError, wave.Error, OSError, struct.error) as error:
                print(f"FAILED {path}: {error}", file=sys.stderr)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
