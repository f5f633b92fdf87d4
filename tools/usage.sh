# Usage: source "$(dirname "$0")/usage.sh" "$@"
# Sourced first thing by the scripts of tools/, with their arguments, before they do anything.
# -h or --help prints the script's opening comment, its usage, and ends it with status 0; another
# option (none of these scripts takes one) is a usage error, status 2.
dorvane_usage() {
  sed -n '/^#!/d; /^#/!q; s/^# \{0,1\}//p' "$0"
}
case "${1-}" in
  -h|--help) dorvane_usage; exit 0 ;;
  -*) echo "$(basename "$0"): unknown option '$1'" >&2; dorvane_usage >&2; exit 2 ;;
esac
