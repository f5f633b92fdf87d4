#!/usr/bin/env bash
# The Debian package as a user installs it: apt-get install, the renderer and its man page from
# /usr, the LV2 plugin's bundle found and loaded by lilv from /usr/lib/lv2 alone, the dorvane
# launcher starting the synthesizer under Wine on a virtual display (a throw-away HOME and
# WINEPREFIX) in the current folder and in a folder named on its command line; then the
# package is removed again, also when a check fails. A dorvane already installed on the machine,
# or files of that name outside any package, are left alone: the test then fails and says why, as
# it does when it cannot install (neither root nor sudo without a password).
# Usage: deb_test.sh DEB VERSION
set -euo pipefail
deb=$(readlink -f "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)
check() { python3 "$here/check_package.py" "$@"; }
cannot_run() { echo "deb test FAILED, it cannot run here: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  cannot_run "installing $deb needs root or sudo without a password"
fi
status=$(dpkg-query -W -f='${Status}' dorvane 2>/dev/null || true)
case "$status" in
  ""|"unknown ok not-installed"|"deinstall ok not-installed") ;;
  *) cannot_run "a dorvane package is already on this machine ($status); it is left as it is: remove it to run this test" ;;
esac
for f in /usr/bin/dorvane /usr/bin/dorvane-render /usr/lib/dorvane /usr/share/man/man1/dorvane-render.1.gz \
         /usr/share/man/man1/dorvane.1.gz /usr/share/man/man7/dorvane-score.7.gz /usr/share/doc/dorvane \
         /usr/share/applications/dorvane.desktop /usr/share/dorvane /usr/lib/lv2/dorvane.lv2; do
  [ ! -e "$f" ] || cannot_run "$f is already there, outside any dorvane package; it is left as it is: remove it to run this test"
done

apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)
installed=
remove_package() {
  if [ -n "$installed" ]; then
    installed=
    "${apt[@]}" remove dorvane >/dev/null
    echo "dorvane removed again"
  fi
}

source "$here/../../tools/wine-env.sh"
source "$here/window.sh"
wine_env_start
trap 'remove_package; wine_env_stop' EXIT
trap 'exit 130' INT TERM HUP

installed=yes
"${apt[@]}" install "$deb" >/dev/null
[ "$(dpkg-query -W -f='${Version}' dorvane)" = "$version" ]
depends=$(dpkg-query -W -f='${Depends}' dorvane)
depended=$(echo "$depends" | tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/')
for d in wine wine64 fonts-ipafont-gothic libc6 libstdc++6 libsndfile1 libsoxr0 libportaudio2; do
  echo "$depended" | grep -qxF "$d" || { echo "Depends lacks $d: $depends" >&2; exit 1; }
done
twice=$(echo "$depended" | sort | uniq -d)
[ -z "$twice" ] || { echo "Depends names $(echo $twice) more than once: $depends" >&2; exit 1; }
[ "$(command -v dorvane-render)" = /usr/bin/dorvane-render ]
[ "$(command -v dorvane)" = /usr/bin/dorvane ]
[ -f /usr/lib/dorvane/dorvane.exe ]
check imports /usr/lib/dorvane/dorvane.exe
# The guide as man pages, the copyright with the licence, the changelog, the menu entry. A stream is
# searched with grep -c, which reads it to its end: grep -q stops at the first match, and the zcat
# before it, cut off, would fail the pipeline.
for page in man1/dorvane.1 man1/dorvane-render.1 man7/dorvane-score.7; do
  zcat "/usr/share/man/$page.gz" | grep -c '^\.SH NAME' >/dev/null || { echo "$page has no NAME" >&2; exit 1; }
done
zcat /usr/share/man/man7/dorvane-score.7.gz | grep -c 'IDEOGRAPHIC SPACE' >/dev/null
zcat /usr/share/man/man1/dorvane.1.gz | grep -c 'PrepareError' >/dev/null
zcat /usr/share/man/man1/dorvane-render.1.gz | grep -c '\\-\\-markers' >/dev/null
grep -q '^License: Expat' /usr/share/doc/dorvane/copyright
grep -q 'Permission is hereby granted' /usr/share/doc/dorvane/copyright
zcat /usr/share/doc/dorvane/changelog.gz | grep -c "^dorvane ($version)" >/dev/null
# The factory sounds as files, the source tree's, and usable by the installed renderer.
check sounds /usr/share/dorvane/sounds
dorvane-render --sound /usr/share/dorvane/sounds/bells/glass-bell.json --save-sound "$DORVANE_WINE_TMP/bell.json"
dorvane-render --sound "glass bell" --save-sound "$DORVANE_WINE_TMP/bell-by-name.json"
cmp "$DORVANE_WINE_TMP/bell.json" /usr/share/dorvane/sounds/bells/glass-bell.json
cmp "$DORVANE_WINE_TMP/bell-by-name.json" /usr/share/dorvane/sounds/bells/glass-bell.json
# The menu entry opens a MIDI file or a sound file with the program; the sound files' type is
# known to the shared MIME database by their version member, whatever their name.
grep -qx 'Exec=dorvane %f' /usr/share/applications/dorvane.desktop
mime_types=$(sed -n 's/^MimeType=//p' /usr/share/applications/dorvane.desktop | tr ';' '\n')
for t in audio/midi application/x-dorvane-sound; do
  echo "$mime_types" | grep -qxF "$t" || { echo "the menu entry does not take $t" >&2; exit 1; }
done
mime=$DORVANE_WINE_TMP/mime
mkdir -p "$mime/packages"
cp /usr/share/mime/packages/dorvane.xml "$mime/packages/"
update-mime-database "$mime" >/dev/null
[ -f "$mime/application/x-dorvane-sound.xml" ] || { echo "update-mime-database made no application/x-dorvane-sound" >&2; exit 1; }
grep -aq '"dorvane-sound"' "$mime/magic" || { echo "the MIME database has no magic for sound files" >&2; exit 1; }
[ -f /usr/share/icons/hicolor/scalable/apps/dorvane.svg ]
maintainer=$(dpkg-query -W -f='${Maintainer}' dorvane)
echo "$maintainer" | grep -qE '^[^<]+ <[^@>]+@[^>]+>$' || { echo "Maintainer without an address: $maintainer" >&2; exit 1; }
grep -qF "$maintainer" "$here/../../README.md" || { echo "the README does not name $maintainer" >&2; exit 1; }

# The plugin's bundle where every LV2 host looks, found there with no LV2_PATH set: its Turtle read
# by lv2info, its library loaded, instantiated and run by lv2bench (both Debian's lilv-utils).
bundle=/usr/lib/lv2/dorvane.lv2
for f in manifest.ttl dorvane.ttl dorvane.so; do
  [ -f "$bundle/$f" ] || { echo "the package has no $bundle/$f" >&2; exit 1; }
done
for tool in lv2info lv2bench; do
  command -v $tool >/dev/null || { echo "deb test FAILED: $tool not found: install the Debian package lilv-utils (bash tools/setup.sh installs it)" >&2; exit 1; }
done
info=$(env -u LV2_PATH HOME="$DORVANE_WINE_TMP" lv2info urn:dorvane:synth 2>&1) || { echo "lv2info does not find urn:dorvane:synth: $info" >&2; exit 1; }
for said in "Bundle: *file://$bundle/\$" "Binary: *file://$bundle/dorvane.so\$" "Name: *Dorvane\$"; do
  echo "$info" | grep -qE "^[[:space:]]*$said" || { echo "lv2info does not say $said: $info" >&2; exit 1; }
done
ran=$(env -u LV2_PATH HOME="$DORVANE_WINE_TMP" lv2bench -b 512 -n 48000 urn:dorvane:synth 2>&1) || { echo "lv2bench failed: $ran" >&2; exit 1; }
if echo "$ran" | grep -q 'Failed' || ! echo "$ran" | grep -qE '^[0-9].*urn:dorvane:synth$'; then
  echo "lv2bench did not load and run urn:dorvane:synth from $bundle: $ran" >&2
  exit 1
fi

said=$(/usr/bin/dorvane-render --version)
if [ "$said" != "dorvane-render $version" ]; then
  echo "dorvane-render --version said '$said'" >&2
  exit 1
fi
work=$DORVANE_WINE_TMP/work
mkdir "$work"
cd "$work"
printf 't100o4l8cdefgab>c4' > scale.txt
/usr/bin/dorvane-render --seed 1 --tail -o scale.wav scale.txt
check wave scale.wav 2.5
# The packaged renderer's other formats, with the libraries the package depends on.
/usr/bin/dorvane-render --seed 1 --tail -o scale.flac scale.txt
flac -t -s scale.flac
/usr/bin/dorvane-render --seed 1 --tail -o scale.mp3 scale.txt
mpg123 -q -t scale.mp3

/usr/bin/dorvane --help | grep -c '^Usage: dorvane \[FOLDER\] \[FILE\]$' >/dev/null
for args in "one two" "--nope" "a.mid b.json"; do
  status=0
  /usr/bin/dorvane $args 2>/dev/null || status=$?
  [ "$status" -eq 2 ] || { echo "dorvane $args: exit code $status, not 2" >&2; exit 1; }
done
if [ -e one ] || [ -e two ]; then
  echo "dorvane made a folder for a refused command line" >&2
  exit 1
fi
expect_window . /usr/bin/dorvane
expect_window "$work/named/recordings" /usr/bin/dorvane named/recordings
# A MIDI file with a folder, started from a terminal: the file is handed to the program, and the
# terminal shows none of Wine's and ALSA's start-up messages, which go to the log.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\r\0\220\105\144\203\140\200\105\0\0\377\57\0' > tune.mid
EXPECT_ARGUMENT="$work/tune.mid" expect_window "$work/named/midi" \
  script -qec "/usr/bin/dorvane named/midi tune.mid" "$work/terminal.txt" </dev/null
if grep -aE 'ALSA lib|XGetInputFocus|fixme:|err:' "$work/terminal.txt"; then
  echo "Wine's or ALSA's messages reached the terminal" >&2
  exit 1
fi
[ -f "$HOME/.local/state/dorvane/wine.log" ] || { echo "no log at $HOME/.local/state/dorvane/wine.log" >&2; exit 1; }
echo "the terminal showed $(wc -c < "$work/terminal.txt") bytes; the log holds $(wc -c < "$HOME/.local/state/dorvane/wine.log")"
# A start that fails still says so on the terminal, with the program's words and the log's place.
status=0
script -qec "env -u DISPLAY /usr/bin/dorvane" "$work/failed.txt" </dev/null >/dev/null || status=$?
[ "$status" -eq 1 ] || { echo "dorvane without a display: exit code $status, not 1" >&2; exit 1; }
for said in "Dorvane cannot start: the window could not be created" \
            "Wine's messages are in $HOME/.local/state/dorvane/wine.log"; do
  grep -aqF "$said" "$work/failed.txt" || { echo "the terminal did not show: $said" >&2; cat "$work/failed.txt" >&2; exit 1; }
done

remove_package
for f in /usr/bin/dorvane /usr/bin/dorvane-render /usr/lib/dorvane /usr/share/doc/dorvane \
         /usr/share/applications/dorvane.desktop /usr/share/dorvane /usr/lib/lv2/dorvane.lv2; do
  [ ! -e "$f" ] || { echo "$f is still there after the package was removed" >&2; exit 1; }
done
echo "deb test passed"
