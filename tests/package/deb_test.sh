#!/usr/bin/env bash
# The Debian package as a user installs it: apt-get install, the renderer and its man page from
# /usr, the dorvane launcher starting the synthesizer under Wine on a virtual display (a throw-away
# HOME and WINEPREFIX) in the current folder and in a folder named on its command line; then the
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
         /usr/share/applications/dorvane.desktop; do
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
for d in wine wine64 fonts-ipafont-gothic libc6 libstdc++6; do
  echo "$depends" | tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/' | grep -qxF "$d" ||
    { echo "Depends lacks $d: $depends" >&2; exit 1; }
done
[ "$(command -v dorvane-render)" = /usr/bin/dorvane-render ]
[ "$(command -v dorvane)" = /usr/bin/dorvane ]
[ -f /usr/lib/dorvane/dorvane.exe ]
check imports /usr/lib/dorvane/dorvane.exe
# The guide as man pages, the copyright with the licence, the changelog, the menu entry.
for page in man1/dorvane.1 man1/dorvane-render.1 man7/dorvane-score.7; do
  zcat "/usr/share/man/$page.gz" | grep -q '^\.SH NAME' || { echo "$page has no NAME" >&2; exit 1; }
done
zcat /usr/share/man/man7/dorvane-score.7.gz | grep -q 'IDEOGRAPHIC SPACE'
zcat /usr/share/man/man1/dorvane.1.gz | grep -q 'PrepareError'
zcat /usr/share/man/man1/dorvane-render.1.gz | grep -q '\\-\\-markers'
grep -q '^License: Expat' /usr/share/doc/dorvane/copyright
grep -q 'Permission is hereby granted' /usr/share/doc/dorvane/copyright
zcat /usr/share/doc/dorvane/changelog.gz | grep -q "^dorvane ($version)"
grep -qx 'Exec=dorvane' /usr/share/applications/dorvane.desktop
[ -f /usr/share/icons/hicolor/scalable/apps/dorvane.svg ]
maintainer=$(dpkg-query -W -f='${Maintainer}' dorvane)
echo "$maintainer" | grep -qE '^[^<]+ <[^@>]+@[^>]+>$' || { echo "Maintainer without an address: $maintainer" >&2; exit 1; }
grep -qF "$maintainer" "$here/../../README.md" || { echo "the README does not name $maintainer" >&2; exit 1; }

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

/usr/bin/dorvane --help | grep -q '^Usage: dorvane \[FOLDER\] \[SOUND.json\]$'
for args in "one two" "--nope"; do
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

remove_package
for f in /usr/bin/dorvane /usr/bin/dorvane-render /usr/lib/dorvane /usr/share/doc/dorvane \
         /usr/share/applications/dorvane.desktop; do
  [ ! -e "$f" ] || { echo "$f is still there after the package was removed" >&2; exit 1; }
done
echo "deb test passed"
