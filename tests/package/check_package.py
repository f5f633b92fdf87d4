"""Checks on the release packages' contents, shared by the zip and the Debian package tests.

  check_package.py imports EXE...       each Windows program imports only Windows system DLLs
  check_package.py wave FILE MIN_SECONDS a WAV file of the renderer: Python's wave module reads it,
                                         16-bit stereo at 192000 Hz, whole buffers, not silent
  check_package.py zip ZIP DIR VERSION  unpacks ZIP into the empty DIR and checks what it holds
"""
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


def check_zip(path, folder, version):
    if os.listdir(folder):
        fail("%s is not empty" % folder)
    top = "dorvane-%s-win64" % version
    if os.path.basename(path) != top + ".zip":
        fail("%s is not named %s.zip" % (path, top))
    with zipfile.ZipFile(path) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        expected = sorted(top + "/" + n for n in ("README.txt", "dorvane-render.exe", "dorvane.exe", "guide.html"))
        if files != expected:
            fail("%s holds %s, not %s" % (path, files, expected))
        z.extractall(folder)
    with open(os.path.join(folder, top, "README.txt"), "rb") as f:
        readme = f.read()
    if readme.count(b"\n") != readme.count(b"\r\n") or readme.count(b"\n") < 10:
        fail("README.txt: not CRLF text")
    for text in (b"Dorvane " + version.encode(), b"dorvane.exe", b"dorvane-render.exe --help", b"guide.html"):
        if text not in readme:
            fail("README.txt does not mention %r" % text)
    with open(os.path.join(folder, top, "guide.html"), encoding="utf-8") as f:
        guide = f.read()
    for text in ("<h1 id=\"the-score-notation\">", "<h1 id=\"the-window\">", "<h1 id=\"the-renderer\">",
                 "<h1 id=\"troubleshooting\">", "Dorvane " + version, "IDEOGRAPHIC SPACE"):
        if text not in guide:
            fail("guide.html lacks %r" % text)


def main(argv):
    if len(argv) >= 2 and argv[0] == "imports":
        imports(argv[1:])
    elif len(argv) == 3 and argv[0] == "wave":
        check_wave(argv[1], float(argv[2]))
    elif len(argv) == 4 and argv[0] == "zip":
        check_zip(argv[1], argv[2], argv[3])
    else:
        fail("usage: check_package.py imports EXE... | wave FILE MIN_SECONDS | zip ZIP DIR VERSION")


if __name__ == "__main__":
    main(sys.argv[1:])
