#!/usr/bin/env bash
# The Debian package checked by lintian, Debian's own package checker: no error and no warning,
# and every tag below them (information, pedantic) one of those explained here.
# Usage: lintian_test.sh DEB
set -euo pipefail
deb=$(readlink -f "$1")
command -v lintian >/dev/null || { echo "lintian test FAILED: lintian not found: install the Debian package lintian (bash tools/setup.sh installs it)" >&2; exit 1; }

# Tags that stay, and why.
explained() {
  case "$1" in
    # The native programs are built as the project builds them (RelWithDebInfo, the flags in the
    # top CMakeLists.txt) and stripped by CPack; Debian's hardening flags are not added to them,
    # and strip keeps the compiler's .comment note.
    "hardening-no-bindnow [usr/bin/dorvane-render]") echo "built with the project's own flags, not Debian's hardening set" ;;
    "hardening-no-fortify-functions [usr/bin/dorvane-render]") echo "built with the project's own flags, not Debian's hardening set" ;;
    "binary-has-unneeded-section .comment [usr/bin/dorvane-render]") echo "CPack's strip leaves the compiler's note" ;;
    # The plugin's library, built and stripped as the renderer is.
    "hardening-no-bindnow [usr/lib/lv2/dorvane.lv2/dorvane.so]") echo "built with the project's own flags, not Debian's hardening set" ;;
    "hardening-no-fortify-functions [usr/lib/lv2/dorvane.lv2/dorvane.so]") echo "built with the project's own flags, not Debian's hardening set" ;;
    "binary-has-unneeded-section .comment [usr/lib/lv2/dorvane.lv2/dorvane.so]") echo "CPack's strip leaves the compiler's note" ;;
    # The phrase the factory sounds are heard with is a score for dorvane-render to play, beside the
    # sounds, not documentation.
    "package-contains-documentation-outside-usr-share-doc [usr/share/dorvane/sounds/phrase.txt]") echo "a score to play with the sounds, not documentation" ;;
    *) return 1 ;;
  esac
}

out=$(lintian --display-info --pedantic "$deb" 2>/dev/null) || status=$?
status=${status:-0}
echo "$out"
failed=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  case "$line" in
    E:*|W:*) echo "lintian test FAILED: $line" >&2; failed=1 ;;
    *)
      tag=${line#*: dorvane: }
      if why=$(explained "$tag"); then
        echo "  explained: $tag: $why"
      else
        echo "lintian test FAILED: a tag not explained here: $line" >&2
        failed=1
      fi ;;
  esac
done <<< "$out"
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  echo "lintian test FAILED: lintian exited with $status" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "lintian test passed"
exit "$failed"
