#!/bin/sh
# dorvane-render ($DORVANE_RENDER) as help2man reads it: the help's two-column option lines split
# into one option a line, each option's text on the lines below it, the example's lines kept apart.
"$DORVANE_RENDER" "$@" | sed -E \
  -e 's/^(  --[a-z-]+ [A-Z]+ +[^ ].*[^ ]) {2,}(--[a-z-]+ [A-Z]+ +.*)$/\1\n  \2/' | sed -E \
  -e 's/^  (--[a-z-]+( [A-Z]+)?) +([^ ].*)$/  \1\n                       \3/' \
  -e '/^Example:$/,$ s/^  (.+)$/  \1\n/'
