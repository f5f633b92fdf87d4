"""Every command example of the guide, run as a reader on Linux types it: each chapter that
tools/guide.py lists, as the man pages and the page's Help show it, in a folder of its own, its
commands in order, so that a file one command writes is there for the next.

A command is a line of a code block that begins with "dorvane-render", "echo" or "printf" (a
pipeline or a redirection included); the lines after it, up to the next command, are what it
prints, each of them a line of its output. A command that prints a line "dorvane-render: ..." or
"...: error: ..." must fail, any other must succeed. A fenced block "```file NAME" is a file the
reader saves: it is written to NAME. A synopsis ("dorvane-render [OPTIONS] SCORE") is not run,
and said so. The folder holds song.mid, a small MIDI file of two parts and drums, for the
examples that play "your" MIDI file.

Every file a command writes (-o, --save-sound, a shell redirection, sox's output) must exist and
decode with a decoder of its own: sox for WAV, flac, mpg123, oggdec and opusdec; a sound file must
be JSON of the sound format, a text must not be empty. A decoder that is missing fails the test
with the name of its Debian package.

Usage: guide_commands_test.py DORVANE_RENDER
"""
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools"))
import guide  # noqa: E402  (tools/guide.py: the chapters and their text for one system)

COMMAND = re.compile(r"(dorvane-render|echo|printf)( |$)")
SYNOPSIS = re.compile(r"\[OPTIONS\]|\bSCORE\b|\bFILE\b")
REFUSED = re.compile(r"^dorvane-render: |: error: ")
# Per extension: the decoder's command line (its output on standard output), its Debian package.
DECODERS = {
    ".wav": (["sox", "{}", "-t", "s16", "-"], "sox"),
    ".flac": (["flac", "-d", "-s", "-c", "{}"], "flac"),
    ".mp3": (["mpg123", "-q", "-s", "{}"], "mpg123"),
    ".ogg": (["oggdec", "-Q", "-R", "-o", "-", "{}"], "vorbis-tools"),
    ".opus": (["opusdec", "--quiet", "{}", "-"], "opus-tools"),
}
# At least 1000 frames of 16-bit stereo: no render the guide shows is shorter.
LEAST_DECODED = 4000


def code_blocks(text):
    """The text's code blocks in order: (file name or None, body)."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            info = line[3:].split()
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            name = info[1] if len(info) == 2 and info[0] == "file" else None
            yield name, "\n".join(lines[i + 1:j]) + ("\n" if name else "")
            i = j + 1
        elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
                j += 1
            yield None, "\n".join(l[4:] for l in lines[i:j]).strip("\n")
            i = j
        else:
            i += 1


def commands(body):
    """The block's commands, each with the lines the guide shows it printing."""
    lines = body.split("\n")
    for i, line in enumerate(lines):
        if COMMAND.match(line):
            shown = []
            for after in lines[i + 1:]:
                if COMMAND.match(after):
                    break
                if after.strip():
                    shown.append(after)
            yield line, shown


def outputs(line):
    """The files the command line writes."""
    lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    tokens = list(lexer)
    found = []
    words = []
    for n, token in enumerate(tokens):
        if n > 0 and tokens[n - 1] in (">", ">>"):
            found.append(token)
        elif token not in (">", ">>"):
            words.append(token)
    segment = []
    for word in words + ["|"]:
        if word not in ("|", ";", "&&"):
            segment.append(word)
            continue
        if segment[:1] == ["dorvane-render"]:
            found += [segment[k + 1] for k in range(len(segment) - 1)
                      if segment[k] in ("-o", "--output", "--save-sound")]
        elif segment[:1] == ["sox"]:
            found.append(segment[-1])
        segment = []
    return [f for f in found if f not in ("-", "/dev/null")]


def decoded(path):
    """What is wrong with the file, or None."""
    if not os.path.isfile(path) or os.path.getsize(path) == 0:
        return "not written, or empty"
    ext = os.path.splitext(path)[1]
    if ext in DECODERS:
        command, package = DECODERS[ext]
        if shutil.which(command[0]) is None:
            sys.exit("%s is needed to decode %s files (Debian package %s; bash tools/setup.sh installs it)"
                     % (command[0], ext, package))
        r = subprocess.run([path if word == "{}" else word for word in command], capture_output=True)
        if r.returncode != 0 or len(r.stdout) < LEAST_DECODED:
            return "%s: exit status %d, %d bytes decoded: %s" % (command[0], r.returncode, len(r.stdout),
                                                                 r.stderr.decode("utf-8", "replace").strip())
        return None
    if ext == ".json":
        try:
            with open(path, encoding="utf-8") as f:
                sound = json.load(f)
        except ValueError as e:
            return "not JSON: %s" % e
        return None if isinstance(sound, dict) and sound.get("dorvane-sound") in (1, 2) else "not a sound file"
    return None


def song_mid():
    """A format 1 MIDI file: a tempo and a time signature, a tune and a bass, and a drum beat."""
    def track(events):
        data = b"".join(events) + b"\x00\xff\x2f\x00"
        return b"MTrk" + struct.pack(">I", len(data)) + data

    def notes(channel, pitches, ticks):
        out = []
        for p in pitches:
            out += [b"\x00" + bytes([0x90 | channel, p, 96]), delta(ticks) + bytes([0x80 | channel, p, 0])]
        return out

    def delta(n):
        b = [n & 0x7F]
        while n > 0x7F:
            n >>= 7
            b.insert(0, 0x80 | (n & 0x7F))
        return bytes(b)

    tempo = [b"\x00\xff\x51\x03" + (500000).to_bytes(3, "big"), b"\x00\xff\x58\x04\x04\x02\x18\x08"]
    tune = notes(0, [60, 60, 67, 67, 69, 69, 67], 480)
    bass = notes(1, [48, 53, 48, 43], 960)
    drums = notes(9, [36, 42, 38, 42] * 2, 480)
    return (b"MThd" + struct.pack(">IHHH", 6, 1, 4, 480)
            + track(tempo) + track(tune) + track(bass) + track(drums))


def main(argv):
    render = os.path.abspath(argv[0])
    work = tempfile.mkdtemp(prefix="dorvane-guide-commands-")
    bin_dir = os.path.join(work, "bin")
    home = os.path.join(work, "home")
    os.makedirs(bin_dir)
    os.makedirs(home)
    os.symlink(render, os.path.join(bin_dir, "dorvane-render"))
    # --play: an ALSA default device that plays nothing, as a machine without a sound card has.
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type plug; slave.pcm "null" }\n')
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""), HOME=home)
    # Under AddressSanitizer: ALSA's device plugins, which PortAudio loads and unloads while it
    # looks for devices, leave allocations behind that can only be named as unknown modules once
    # unloaded. Every other error is still reported.
    asan = os.environ.get("ASAN_OPTIONS", "")
    play_env = dict(env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
    problems = []
    ran = 0
    for path in guide.chapter_paths(guide.CHAPTERS):
        chapter = os.path.basename(path)
        folder = os.path.join(work, os.path.splitext(chapter)[0])
        os.makedirs(folder)
        with open(os.path.join(folder, "song.mid"), "wb") as f:
            f.write(song_mid())
        for name, body in code_blocks(guide.for_system(path, "linux")):
            if name is not None:
                with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                    f.write(body)
                continue
            for line, shown in commands(body):
                where = "%s: %s" % (chapter, line)
                if SYNOPSIS.search(line):
                    print("not run (a synopsis): " + where)
                    continue
                r = subprocess.run(["bash", "-c", "set -o pipefail; " + line], cwd=folder,
                                   env=play_env if "--play" in line else env,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
                said = (r.stdout + r.stderr).decode("utf-8", "replace")
                ran += 1
                refused = any(REFUSED.search(l) for l in shown)
                if (r.returncode != 0) != refused:
                    problems.append("%s: exit status %d%s: %s" % (where, r.returncode,
                                                                  " where the guide shows a refusal" if refused else "",
                                                                  said.strip()))
                    continue
                for expected in shown:
                    if expected not in said.split("\n"):
                        problems.append("%s: printed %r, not the guide's %r" % (where, said, expected))
                if r.returncode == 0:
                    for out in outputs(line):
                        wrong = decoded(os.path.join(folder, out))
                        if wrong:
                            problems.append("%s: %s: %s" % (where, out, wrong))
                print("ran: " + where)
    for p in problems:
        print(p, file=sys.stderr)
    print("%d commands run; %d problems" % (ran, len(problems)))
    if ran < 20:
        print("only %d commands found in the guide" % ran, file=sys.stderr)
        return 1
    if not problems:
        shutil.rmtree(work)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
