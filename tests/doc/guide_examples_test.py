"""The guide's score examples, played by dorvane-render as the guide says.

A fenced block whose info string begins with "score" is an example:
  score [warns|refused] [steps=N]
plain: it renders with no message; warns: it renders with one warning; refused: it is an invalid
score (exit status 1). steps=N: it lasts N steps of 1/48 s, so the file holds N - 1 buffers of
4000 frames (the last step's buffer is not written). A "message" block right after it holds text
that the renderer's message must contain.

Usage: guide_examples_test.py DORVANE_RENDER GUIDE.md...
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

FENCE = re.compile(r"^```([^\n`]*)\n(.*?)^```\n", re.M | re.S)


def examples(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    blocks = [(m.group(1).split(), m.group(2), text.count("\n", 0, m.start()) + 1) for m in FENCE.finditer(text)]
    for i, (info, body, line) in enumerate(blocks):
        if not info or info[0] != "score":
            continue
        message = None
        if i + 1 < len(blocks) and blocks[i + 1][0] == ["message"]:
            message = blocks[i + 1][1].strip()
        yield "%s:%d" % (path, line), info[1:], body, message


def check(render, where, options, body, message, folder):
    kind = "plain"
    steps = None
    for o in options:
        if o in ("warns", "refused"):
            kind = o
        elif o.startswith("steps="):
            steps = int(o[6:])
        else:
            return "unknown option %r" % o
    score = os.path.join(folder, "score.txt")
    out = os.path.join(folder, "out.wav")
    with open(score, "wb") as f:
        f.write(body.encode("utf-8"))
    if os.path.exists(out):
        os.remove(out)
    r = subprocess.run([render, "--seed", "1", "-o", out, score], capture_output=True)
    err = r.stderr.decode("utf-8", "replace")
    if kind == "refused":
        if r.returncode != 1 or ": error: " not in err:
            return "not refused (exit status %d): %s" % (r.returncode, err)
    else:
        if r.returncode != 0:
            return "exit status %d: %s" % (r.returncode, err)
        warnings = err.count(": warning: ")
        if (kind == "warns") != (warnings == 1) or err.count("\n") != warnings:
            return "expected %s, the renderer said: %r" % ("one warning" if kind == "warns" else "no message", err)
    if message is not None and message not in err:
        return "the message %r is not in %r" % (message, err)
    if steps is not None:
        with wave.open(out, "rb") as w:
            frames = w.getnframes()
        if frames != 4000 * max(steps - 1, 0):
            return "%d frames, not the %d steps of the guide" % (frames, steps)
    return None


def main(argv):
    render, paths = argv[0], argv[1:]
    failures = 0
    count = 0
    with tempfile.TemporaryDirectory() as folder:
        for path in paths:
            for where, options, body, message in examples(path):
                count += 1
                problem = check(render, where, options, body, message, folder)
                if problem:
                    failures += 1
                    print("%s: %s" % (where, problem), file=sys.stderr)
    print("%d examples, %d failed" % (count, failures))
    if count == 0:
        print("no examples found", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
