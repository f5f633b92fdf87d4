#!/usr/bin/env bash
# Usage: bash tools/setup.sh [run|web]
# Installs what is needed from Debian's packages; skips what is already there.
#   setup.sh        everything the builds and the tests need, the browser tests' npm packages too
#   setup.sh run    only what building and starting the window needs (tools/run.sh)
#   setup.sh web    only what building and serving the page needs (tools/web.sh)
set -euo pipefail
source "$(dirname "$0")/usage.sh" "$@"

# Building dorvane.exe (the windows preset configures its tests too, hence googletest) and
# starting it under Wine with Japanese labels; python3 makes the guide. The native renderer beside
# it: the host's compiler, the JSON headers and the libraries of its formats, rates and --play.
run_packages=(
  cmake make python3 googletest g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 fonts-ipafont-gothic
  g++ pkgconf nlohmann-json3-dev libsndfile1-dev libsoxr-dev portaudio19-dev
)
web_packages=(cmake make python3 emscripten nodejs)
test_packages=(
  ninja-build libbenchmark-dev clang libclang-rt-dev libtsan2
  xvfb xdotool imagemagick sox alsa-utils x11-utils chromium
  python3-mido
  flac vorbis-tools opus-tools mpg123 lintian linux-perf shared-mime-info
)

case "${1-}" in
  run) packages=("${run_packages[@]}") ;;
  web) packages=("${web_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${web_packages[@]}" "${test_packages[@]}") ;;
  *) echo "setup.sh: no part named '$1'" >&2; dorvane_usage >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm comes with some builds of nodejs and is a package of its own with Debian's; only the
# browser tests need it.
if [ -z "${1-}" ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
fi

# The browser tests' driver, from npm at the versions of the lock file.
web_tests="$(dirname "$0")/../tests/web"
if [ -z "${1-}" ] && [ ! -d "$web_tests/node_modules/puppeteer-core" ]; then
  echo "setup: installing the browser tests' npm packages" >&2
  (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error) >&2
fi
