"""The renderer chapter against the renderer's own --help: the chapter's table of options lists
every option the usage text shows and no other, and every option the chapter's text names in `code`
is one the renderer has.

The usage text's options are its synopses: a line "  -o, --output PATH    ..." or, two to a line,
"  --attack P           0..100, default 10        --decay P ...". The chapter's table is the one
under its "## Options" heading; its first column holds the options, each in `code`. Code blocks are
left out of the text, since they show mistyped options on purpose.

Usage: guide_options_test.py DORVANE_RENDER RENDER_CHAPTER.md
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")
# A synopsis: at the start of the line, or after a gap of two spaces or more.
SYNOPSIS = re.compile(r"(?:^  |\s{2,})(-{1,2}[a-z][a-z0-9-]*(?:, --[a-z][a-z0-9-]*)?)")


def help_options(render):
    r = subprocess.run([render, "--help"], capture_output=True)
    if r.returncode != 0:
        sys.exit("dorvane-render --help: exit status %d: %s" % (r.returncode, r.stderr.decode("utf-8", "replace")))
    found = set()
    for line in r.stdout.decode("utf-8").split("\n"):
        # Help lines stand under the help column; only a synopsis starts at column 2.
        if not line.startswith("  -"):
            continue
        for m in SYNOPSIS.finditer(line):
            found.update(OPTION.findall(m.group(1)))
    return found


def prose(text):
    """The text without its fenced and indented code blocks."""
    text = re.sub(r"^```.*?^```$", "", text, flags=re.M | re.S)
    return "\n".join(line for line in text.split("\n") if not line.startswith("    "))


def table_options(text):
    """The options in the first column of the table under "## Options"."""
    m = re.search(r"^## Options\n(.*?)(?=^#)", text, re.M | re.S)
    if m is None:
        sys.exit("the renderer chapter has no \"## Options\" section")
    rows = [line for line in m.group(1).split("\n") if line.startswith("|")]
    found = set()
    for row in rows[2:]:  # past the header and its rule
        first = row.split("|")[1]
        for span in re.findall(r"`([^`]+)`", first):
            found.update(OPTION.findall(span.split()[0]))
    return found


def main(argv):
    render, chapter = argv
    with open(chapter, encoding="utf-8") as f:
        text = prose(f.read())
    program = help_options(render)
    if len(program) < 2:
        print("no options found in dorvane-render --help", file=sys.stderr)
        return 1
    listed = table_options(text)
    named = set()
    for span in re.findall(r"`([^`\n]+)`", text):
        named.update(OPTION.findall(span))
    problems = []
    for o in sorted(program - listed):
        problems.append("%s: %s is in dorvane-render --help but not in the table of options" % (chapter, o))
    for o in sorted((listed | named) - program):
        problems.append("%s: %s is named but is not an option of dorvane-render" % (chapter, o))
    for p in problems:
        print(p, file=sys.stderr)
    print("%d options in --help, %d in the table, %d named in the text; %d problems"
          % (len(program), len(listed), len(named), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
