#!/usr/bin/env bash
# Every Turtle file of the built bundle through lv2_validate, which checks them against the LV2
# vocabularies installed on the machine (/usr/lib/lv2): the test fails on any line that says "error:", and
# does not go by lv2_validate's exit status, which alone is not reliable. A fixture with a broken
# port is checked first, so that a validator that finds nothing fails the test too. A missing tool
# fails it with its package.
# Usage: lv2_validate_test.sh BUNDLE BROKEN-FIXTURE
set -euo pipefail
bundle=$1
broken=$2
fail() { echo "lv2_validate test FAILED: $*" >&2; exit 1; }

command -v lv2_validate >/dev/null || fail "lv2_validate not found: install the Debian package lv2-dev (bash tools/setup.sh installs it)"
command -v sord_validate >/dev/null || fail "sord_validate (which lv2_validate runs) not found: install the Debian package sordi (bash tools/setup.sh installs it)"

shopt -s nullglob
files=("$bundle"/*.ttl)
[ ${#files[@]} -gt 0 ] || fail "no Turtle file in $bundle"
[ -f "$bundle/manifest.ttl" ] || fail "the bundle $bundle has no manifest.ttl"

# The validator's report, its "Skipping ..." lines about the vocabularies' own files left out.
validate() { lv2_validate "$@" 2>&1 | grep -v '^Skipping ' || true; }

said=$(validate "$broken")
echo "$said" | grep -q 'error:' || fail "lv2_validate finds no error in $broken, which has a port without a symbol: $said"

said=$(validate "${files[@]}")
echo "$said"
if echo "$said" | grep -q 'error:'; then
  fail "lv2_validate reports errors in $bundle"
fi
echo "lv2_validate test passed: ${files[*]##*/}"
