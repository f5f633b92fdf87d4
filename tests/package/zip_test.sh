#!/usr/bin/env bash
# The Windows zip as a user gets it: unpacked into an empty folder, its contents and the DLLs its
# programs import checked, and both programs started from that folder under Wine with a fresh
# prefix: the renderer writes a scale that Python's wave module reads, the guide's examples and the
# renderer's hint work in a command prompt, the synthesizer's window opens and closes.
# Usage: zip_test.sh ZIP VERSION
set -euo pipefail
zip=$(readlink -f "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)
check() { python3 "$here/check_package.py" "$@"; }

source "$here/../../tools/wine-env.sh"
source "$here/window.sh"
wine_env_start

unpacked=$DORVANE_WINE_TMP/unpacked
mkdir "$unpacked"
check zip "$zip" "$unpacked" "$version"
cd "$unpacked/dorvane-$version-win64"
check imports dorvane.exe dorvane-render.exe

said=$(wine dorvane-render.exe --version </dev/null | tr -d '\r')
if [ "$said" != "dorvane-render $version" ]; then
  echo "dorvane-render.exe --version said '$said'" >&2
  exit 1
fi
printf 't100o4l8cdefgab>c4' > scale.txt
wine dorvane-render.exe --seed 1 --tail -o scale.wav scale.txt </dev/null
check wave scale.wav 2.5
# The guide's renderer examples and those of --help as a command prompt runs them, and the hint
# for a score given as the file's name, with and without a character that the prompt would take
# for a redirection.
check guide-commands .
check help-examples .
check hint . cdefgabc
check hint . 't100o4l8cdefgab>c4'

# The factory sounds beside the programs, as the renderer reads them, by file and by name.
wine dorvane-render.exe --sound 'sounds\bells\glass-bell.json' --save-sound bell.json </dev/null
wine dorvane-render.exe --sound 'Glass Bell' --save-sound bell-by-name.json </dev/null
cmp bell.json sounds/bells/glass-bell.json
cmp bell-by-name.json sounds/bells/glass-bell.json
wine dorvane-render.exe --list-sounds </dev/null | tr -d '\r' | grep -qx '  Glass Bell  *FM from two keys.*'

expect_window . env LC_ALL=ja_JP.UTF-8 wine dorvane.exe
echo "zip test passed"
