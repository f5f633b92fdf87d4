#!/usr/bin/env bash
# Usage: bash tools/test.sh
# Sets up what is missing, builds the native, sanitizer, Windows and WebAssembly presets and the
# release packages, and runs every test: the native tests, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, the engine records' test under ThreadSanitizer, the WebAssembly
# build (its page in headless Chromium and its dorvane-render under Node, against the native one),
# the Debian package installed and removed again, and the Windows build's tests under Wine on a
# virtual display, the Windows zip among them.
set -euo pipefail
source "$(dirname "$0")/usage.sh" "$@"
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in native native-sanitize windows web; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
packages=$(bash tools/package.sh)
echo "$packages"

ctest --preset native -j "$jobs"
ctest --preset native-sanitize -j "$jobs"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs"
ctest --preset native-tsan
ctest --preset web

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)
bash tests/package/lintian_test.sh "$(echo "$packages" | grep '\.deb$')"
bash tests/package/deb_test.sh "$(echo "$packages" | grep '\.deb$')" "$version"

source tools/wine-env.sh
wine_env_start
ctest --preset windows
