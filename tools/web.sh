#!/usr/bin/env bash
# Usage: bash tools/web.sh
# Sets up what is missing, builds the web preset and serves the page on this machine only.
# PORT picks the port (default 8048).
set -euo pipefail
source "$(dirname "$0")/usage.sh" "$@"
cd "$(dirname "$0")/.."

bash tools/setup.sh web
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc 2>/dev/null || echo 2)" --target dorvane-web dorvane-web-offline

port=${PORT:-8048}
echo "Dorvane in the browser: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
