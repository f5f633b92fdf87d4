#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages; skips what is already there.
set -euo pipefail

packages=(
  cmake g++ make ninja-build python3 googletest libbenchmark-dev clang libclang-rt-dev
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 xvfb xdotool imagemagick sox alsa-utils fonts-ipafont-gothic x11-utils
  emscripten chromium nodejs
  help2man
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm comes with some builds of nodejs and is a package of its own with Debian's.
if ! command -v npm >/dev/null 2>&1; then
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
if [ ! -d "$web_tests/node_modules/puppeteer-core" ]; then
  echo "setup: installing the browser tests' npm packages" >&2
  (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error) >&2
fi
