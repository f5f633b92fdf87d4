#!/usr/bin/env bash
# Usage: bash bench/lighthouse.sh
# Lighthouse's scores of the built page (build/web/site), served on this machine, with its desktop
# and its mobile presets: one line each of performance, accessibility, best practices and SEO, and
# the reports as build/web/lighthouse-{desktop,mobile}.json. A measurement, not a test. Lighthouse
# is pinned in bench/lighthouse/package-lock.json; Chromium is the Debian package's.
set -euo pipefail
source "$(dirname "$0")/../tools/usage.sh" "$@"
cd "$(dirname "$0")/.."

command -v chromium >/dev/null || { echo "lighthouse.sh: chromium is missing (Debian package chromium)" >&2; exit 1; }
cmake --preset web >/dev/null
cmake --build --preset web -j 3 --target dorvane-web dorvane-web-offline
[ -d bench/lighthouse/node_modules/lighthouse ] || (cd bench/lighthouse && npm ci --no-audit --no-fund --loglevel=error)

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 1

for preset in desktop mobile; do
  report=build/web/lighthouse-$preset.json
  flags=()
  [ "$preset" = desktop ] && flags+=(--preset=desktop)
  CHROME_PATH=$(command -v chromium) node bench/lighthouse/node_modules/lighthouse/cli/index.js \
    "http://127.0.0.1:$port/" "${flags[@]}" --quiet --output=json --output-path="$report" \
    --only-categories=performance,accessibility,best-practices,seo \
    --chrome-flags="--headless=new --no-sandbox --disable-gpu"
  node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const c = r.categories;
    const s = (k) => Math.round(c[k].score * 100);
    console.log(`${process.argv[2]}: performance ${s("performance")}, accessibility ${s("accessibility")}, best practices ${s("best-practices")}, SEO ${s("seo")}`);
    for (const [k, v] of Object.entries(c))
      for (const ref of v.auditRefs) {
        const a = r.audits[ref.id];
        if (ref.weight > 0 && a.score !== null && a.score < 1) console.log(`  ${k}: ${a.id} ${a.score} ${a.displayValue ?? ""}`);
      }' "$report" "$preset"
done
