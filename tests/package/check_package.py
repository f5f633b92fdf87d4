"""Checks on the release packages' contents, shared by the zip and the Debian package tests.

  check_package.py imports EXE...       each Windows program imports only Windows system DLLs
  check_package.py wave FILE MIN_SECONDS a WAV file of the renderer: Python's wave module reads it,
                                         16-bit stereo at 192000 Hz, whole buffers, not silent
  check_package.py zip ZIP DIR VERSION  unpacks ZIP into the empty DIR and checks what it holds
  check_package.py guide-commands DIR   in DIR, the unpacked zip, runs the renderer's command lines
                                         of every chapter of guide.html in cmd.exe under Wine
  check_package.py help-examples DIR    runs the examples of dorvane-render.exe --help in DIR that
                                         need no other file, in cmd.exe under Wine
  check_package.py man DIR              the man pages made in DIR keep the Linux instructions
  check_package.py hint DIR TEXT        gives dorvane-render.exe in DIR the score TEXT for a file
                                         name, and runs the command its hint names in cmd.exe
"""
import gzip
import html
import os
import re
import struct
import subprocess
import sys
import wave
import zipfile

# DLLs that every Windows installation has. A MinGW runtime DLL (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) would have to be shipped beside the program, and is refused.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "winmm.dll", "msvcrt.dll",
               "advapi32.dll", "shell32.dll", "ole32.dll", "ucrtbase.dll", "comdlg32.dll"}
SYSTEM_DLL_PATTERN = re.compile(r"api-ms-win-[a-z0-9-]+\.dll")
OBJDUMP = "x86_64-w64-mingw32-objdump"


def fail(message):
    print("check_package: " + message, file=sys.stderr)
    sys.exit(1)


def imports(paths):
    for path in paths:
        out = subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True, check=True).stdout
        if "file format pei-x86-64" not in out:
            fail("%s is not a 64-bit Windows program" % path)
        dlls = sorted(set(re.findall(r"^\s*DLL Name: (\S+)", out, re.M)))
        print("%s imports %s" % (os.path.basename(path), ", ".join(dlls)))
        if "KERNEL32.dll".lower() not in [d.lower() for d in dlls]:
            fail("%s: no KERNEL32.dll among the imports read" % path)
        foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS and not SYSTEM_DLL_PATTERN.fullmatch(d.lower())]
        if foreign:
            fail("%s needs DLLs a bare Windows does not have: %s" % (path, ", ".join(foreign)))


def check_wave(path, min_seconds):
    with wave.open(path, "rb") as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        frames = w.getnframes()
        data = w.readframes(frames)
    if params != (2, 2, 192000):
        fail("%s: %r, not 16-bit stereo at 192000 Hz" % (path, params))
    if frames % 4000 != 0 or frames < min_seconds * 192000:
        fail("%s: %d frames, not whole buffers of 4000 lasting %s s or more" % (path, frames, min_seconds))
    if os.path.getsize(path) != 44 + 4 * frames:
        fail("%s: %d bytes for %d frames" % (path, os.path.getsize(path), frames))
    values = struct.unpack("<%dh" % (len(data) // 2), data)
    if values[0::2] != values[1::2]:
        fail("%s: the channels differ" % path)
    peak = max(abs(v) for v in values)
    if peak < 1000:
        fail("%s: peak %d, next to silent" % (path, peak))
    print("%s: %d frames, peak %d" % (os.path.basename(path), frames, peak))


SOUNDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sounds")


def factory_sounds():
    """The files of the source tree's sounds/, relative to it, with / between folders."""
    found = []
    for root, _dirs, names in os.walk(SOUNDS):
        for name in names:
            found.append(os.path.relpath(os.path.join(root, name), SOUNDS).replace(os.sep, "/"))
    return sorted(found)


def same_sounds(folder):
    """The installed factory sounds: the source tree's files, byte for byte."""
    installed = []
    for root, _dirs, names in os.walk(folder):
        for name in names:
            installed.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    if sorted(installed) != factory_sounds() or len(installed) < 33:
        fail("%s holds %s, not the factory sounds %s" % (folder, sorted(installed), factory_sounds()))
    for name in installed:
        with open(os.path.join(folder, name), "rb") as a, open(os.path.join(SOUNDS, name), "rb") as b:
            if a.read() != b.read():
                fail("%s/%s is not the source tree's file" % (folder, name))
    print("factory sounds: %d files in %s" % (len(installed), folder))


def check_zip(path, folder, version):
    if os.listdir(folder):
        fail("%s is not empty" % folder)
    top = "dorvane-%s-win64" % version
    if os.path.basename(path) != top + ".zip":
        fail("%s is not named %s.zip" % (path, top))
    with zipfile.ZipFile(path) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        expected = sorted([top + "/" + n for n in ("README.txt", "dorvane-render.exe", "dorvane.exe", "guide.html")] +
                          [top + "/sounds/" + n for n in factory_sounds()])
        if files != expected:
            fail("%s holds %s, not %s" % (path, files, expected))
        z.extractall(folder)
    same_sounds(os.path.join(folder, top, "sounds"))
    with open(os.path.join(folder, top, "README.txt"), "rb") as f:
        readme = f.read()
    if readme.count(b"\n") != readme.count(b"\r\n") or readme.count(b"\n") < 10:
        fail("README.txt: not CRLF text")
    for text in (b"Dorvane " + version.encode(), b"dorvane.exe", b"dorvane-render.exe --help", b"guide.html"):
        if text not in readme:
            fail("README.txt does not mention %r" % text)
    with open(os.path.join(folder, top, "guide.html"), encoding="utf-8") as f:
        guide = f.read()
    for text in ["<h1 id=\"the-score-notation\">", "<h1 id=\"the-window\">", "<h1 id=\"the-renderer\">",
                 "<h1 id=\"troubleshooting\">", "Dorvane " + version, "IDEOGRAPHIC SPACE"] + COVERED_HTML:
        if text not in guide:
            fail("guide.html lacks %r" % text)
    check_guide(os.path.join(folder, top, "guide.html"))


# What only Linux users are told: the clone's scripts, the man pages, the Debian package.
LINUX_ONLY = ["bash tools/", "man dorvane", "apt-get", "dpkg", "Debian", "wine "]
# The words a command line of the guide begins with; the other lines of a block are what it prints.
COMMAND = re.compile(r"(>\S+ )?(dorvane-render\.exe|dorvane\.exe|echo)( |$)")


def guide_blocks(text):
    return [body for _name, body in guide_files_and_blocks(text)]


def guide_files_and_blocks(text):
    """The code blocks in order, each as (the file name a block of a file to save has, or None; text)."""
    return [(html.unescape(name) if name else None, html.unescape(body))
            for name, body in re.findall(r'<pre(?: data-file="([^"]*)")?>(.*?)</pre>', text, re.S)]


def check_guide(path):
    """The zip's guide speaks to Windows users: none of the Linux instructions, and command lines
    that a command prompt runs as they are written."""
    with open(path, encoding="utf-8") as f:
        guide = f.read()
    text = html.unescape(re.sub(r"<[^>]+>", "", guide))
    for words in LINUX_ONLY:
        if words in text:
            fail("guide.html tells Windows users %r" % words)
    commands = [l for b in guide_blocks(guide) for l in b.split("\n") if COMMAND.match(l)]
    if len(commands) < 8:
        fail("guide.html: only %d command lines" % len(commands))
    for line in commands:
        # cmd.exe keeps quotes, and echo writes the space before a "|" into the score.
        if "'" in line or "/dev/" in line or re.match(r"echo .* \|", line):
            fail("guide.html: %r is no command for a command prompt" % line)


# What the zip's guide, the page's Help and the man pages of the window and the renderer all
# cover: MIDI keyboards, MIDI files, sounds and sharing them.
COVERED_HTML = ['<h1 id="playing-from-a-midi-keyboard">', '<h1 id="midi-files">', '<h1 id="sounds">',
                '<h2 id="sharing-a-sound-and-a-score">']
COVERED_MAN = ['.SH "PLAYING FROM A MIDI KEYBOARD"', '.SH "MIDI FILES"', '.SH "SOUNDS"',
               '.SS "Sharing a sound and a score"']


# Per man page, lines of the Linux instructions it keeps (roff's "-" is "\-"), and of the
# Windows ones that only the zip's guide has.
MAN_PAGES = {
    "dorvane.1": (["bash tools/run.sh", "LC_ALL=ja_JP.UTF\\-8 wine dorvane.exe", 'slave.pcm "null"'] + COVERED_MAN,
                  ["prompt's folder"]),
    "dorvane-render.1": (["echo 't100o4l8cdefgab>c4' > scale.txt", "\\-o /dev/null \\-"] + COVERED_MAN,
                         [">scale.txt echo"]),
    "dorvane-score.7": (["bash tools/web.sh", "dorvane\\-render \\-o /dev/null score.txt"], ["\\-o NUL"]),
}


def check_man(folder):
    for name, (kept, left_out) in MAN_PAGES.items():
        with gzip.open(os.path.join(folder, name + ".gz"), "rt", encoding="utf-8") as f:
            page = f.read()
        for text in kept:
            if text not in page:
                fail("%s lacks %r" % (name, text))
        for text in left_out + ["<!--"]:
            if text in page:
                fail("%s has %r, which is not for Linux" % (name, text))
    print("man pages: " + ", ".join(sorted(MAN_PAGES)))


def cmd(folder, line):
    """One command line in cmd.exe under Wine, in folder: (status, what it printed). The line goes
    in a batch file, as it is typed: handed to wine as an argument, its quotes would come to cmd.exe
    escaped."""
    batch = os.path.join(folder, "guide-line.bat")
    with open(batch, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("@echo off\n" + line + "\n")
    try:
        r = subprocess.run(["wine", "cmd", "/c", "guide-line.bat"], cwd=folder, stdin=subprocess.DEVNULL,
                           capture_output=True)
    finally:
        os.remove(batch)
    return r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace").replace("\r", "")


def guide_commands(folder):
    """The renderer's examples of every chapter of the zip's guide, run in order as a user in a
    command prompt runs them, each printing the lines the guide shows after it; a file the guide
    gives to save is saved first, and song.mid stands for the reader's own MIDI file. Not run: pipes
    into other programs, and the window (dorvane.exe)."""
    with open(os.path.join(folder, "guide.html"), encoding="utf-8") as f:
        guide = f.read()
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "doc"))
    from guide_commands_test import song_mid
    with open(os.path.join(folder, "song.mid"), "wb") as f:
        f.write(song_mid())
    ran = 0
    for name, block in guide_files_and_blocks(guide):
        if name is not None:
            with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\r\n") as f:
                f.write(block + "\n")
            continue
        lines = block.split("\n")
        for i, line in enumerate(lines):
            if not COMMAND.match(line):
                continue
            shown = []
            for after in lines[i + 1:]:
                if COMMAND.match(after):
                    break
                shown.append(after)
            if re.search(r"\| (?!dorvane-render\.exe)", line):
                print("not run (another program): " + line)
                continue
            if line.startswith("dorvane.exe"):
                print("not run (the window): " + line)
                continue
            status, said = cmd(folder, line)
            refused = any(l.startswith("dorvane-render: ") or ": error: " in l for l in shown)
            if (status != 0) != refused:
                fail("%s: status %d in cmd.exe: %s" % (line, status, said))
            for expected in shown:
                if expected not in said.split("\n"):
                    fail("%s: printed %r, not the guide's %r" % (line, said, expected))
            m = re.search(r" -o (\S+\.wav)( |$)", line)
            if status == 0 and m:
                check_wave(os.path.join(folder, m.group(1)), 0.01)
            print("ran: " + line)
            ran += 1
    if ran < 20:
        fail("only %d of the guide's renderer examples ran" % ran)


def help_examples(folder):
    """The Windows build's --help shows command lines for a command prompt: no quotes, and the
    scale it writes with echo renders."""
    r = subprocess.run(["wine", "dorvane-render.exe", "--help"], cwd=folder, stdin=subprocess.DEVNULL,
                       capture_output=True)
    text = r.stdout.decode("utf-8", "replace").replace("\r", "")
    examples = [l.strip() for l in text[text.index("\nExample"):].split("\n")[2:] if l.strip()]
    if r.returncode != 0 or len(examples) < 4:
        fail("dorvane-render.exe --help: status %d, examples %r" % (r.returncode, examples))
    for line in examples:
        if "'" in line or not COMMAND.match(line):
            fail("dorvane-render.exe --help: %r is no command for a command prompt" % line)
    for name in ("scale.txt", "scale.wav"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    for line in examples[:2]:
        status, said = cmd(folder, line)
        if status != 0:
            fail("%s: status %d in cmd.exe: %s" % (line, status, said))
        print("ran: " + line)
    check_wave(os.path.join(folder, "scale.wav"), 2.5)


def hint(folder, text):
    """A score's text given for its file name: the command of the hint writes the scale in cmd.exe."""
    r = subprocess.run(["wine", "dorvane-render.exe", text], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True)
    said = r.stderr.decode("utf-8", "replace").replace("\r", "")
    m = re.search(r"SCORE is a file; to render the text '(.*)' itself, [^:]*: (.*)$", said, re.M)
    if r.returncode != 3 or m is None or m.group(1) != text:
        fail("dorvane-render.exe %s: status %d, no hint: %r" % (text, r.returncode, said))
    command = m.group(2)
    out = os.path.join(folder, "out.wav")
    if os.path.exists(out):
        os.remove(out)
    status, printed = cmd(folder, command)
    if status != 0 or printed:
        fail("the hint %r: status %d in cmd.exe: %r" % (command, status, printed))
    print("hint: " + command)
    check_wave(out, 2.5)


def main(argv):
    if len(argv) >= 2 and argv[0] == "imports":
        imports(argv[1:])
    elif len(argv) == 3 and argv[0] == "wave":
        check_wave(argv[1], float(argv[2]))
    elif len(argv) == 4 and argv[0] == "zip":
        check_zip(argv[1], argv[2], argv[3])
    elif len(argv) == 2 and argv[0] == "guide-commands":
        guide_commands(argv[1])
    elif len(argv) == 2 and argv[0] == "help-examples":
        help_examples(argv[1])
    elif len(argv) == 2 and argv[0] == "man":
        check_man(argv[1])
    elif len(argv) == 3 and argv[0] == "hint":
        hint(argv[1], argv[2])
    elif len(argv) == 2 and argv[0] == "sounds":
        same_sounds(argv[1])
    else:
        fail("usage: check_package.py imports EXE... | wave FILE MIN_SECONDS | zip ZIP DIR VERSION | "
             "guide-commands DIR | help-examples DIR | man DIR | hint DIR TEXT | sounds DIR")


if __name__ == "__main__":
    main(sys.argv[1:])
