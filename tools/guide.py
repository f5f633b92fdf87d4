#!/usr/bin/env python3
"""The user's guide (doc/*.md) as man pages and as HTML, from the small Markdown subset it is written
in: "#" to "###" headings, paragraphs, "-" and "1." lists (continued by indented lines), tables of
"|" rows, fenced and indented code blocks (a fence "```file NAME" holds a file the reader saves as
NAME), pictures on a line of their own (![text](file.png), put into
the HTML whole as data and left out of the man pages), and `code`, **bold**, *italic* and
[text](target) inline.

Text for one system only sits between a line "<!-- windows -->" or "<!-- linux -->" and a line
"<!-- end -->": the Windows zip's HTML page takes the first, the Debian package's man pages and the
page's Help (served from a clone on Linux) the second; every other line is in all of them.

The chapters, and which of them each man page holds, are listed once below (CHAPTERS, MAN_PAGES);
a new chapter is added there and the builds pick it up.

Usage:
  guide.py chapters                                          the chapters' paths, in order, one a line
  guide.py man-pages                                         the man pages, "NAME SECTION" a line
  guide.py man NAME VERSION OUT                              the man page NAME of its chapters
  guide.py html VERSION OUT                                  one HTML page of every chapter, for the
                                                             Windows zip
  guide.py fragment OUT                                      the same without <html> around it, for
                                                             the page's Help
  guide.py man NAME SECTION SUMMARY VERSION OUT FILE.md...   a man page of other files, in order
  guide.py html VERSION OUT FILE.md...                       an HTML page of other files
  guide.py fragment OUT FILE.md...                           a fragment of other files
"""
import base64
import html
import os
import re
import sys

DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "doc")

# The guide's chapters in reading order, as the zip's guide.html and the page's Help show them.
CHAPTERS = ("guide.md", "window.md", "midi-keyboard.md", "score.md", "midi-files.md", "sounds.md",
            "render.md", "page.md", "plugin.md", "troubleshooting.md", "recipes.md")

# The Debian package's man pages: name, section, summary, chapters.
MAN_PAGES = (
    ("dorvane", "1", "synthesizer with a score player, under Wine",
     ("guide.md", "window.md", "midi-keyboard.md", "midi-files.md", "sounds.md", "page.md", "plugin.md",
      "troubleshooting.md", "recipes.md")),
    ("dorvane-render", "1", "play a score on the synthesizer and write it to a sound file",
     ("render.md", "midi-files.md", "sounds.md", "midi-keyboard.md")),
    ("dorvane-score", "7", "the score notation of the Dorvane synthesizer", ("score.md",)),
)


def chapter_paths(names):
    return [os.path.normpath(os.path.join(DOC, n)) for n in names]


INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*|\*([^*\s][^*]*?)\*|\[([^\]]+)\]\(([^)]+)\)")


def slug(title):
    return re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-")


PICTURE = re.compile(r"!\[([^\]]*)\]\(([^)\s]+\.png)\)")

SYSTEMS = ("windows", "linux")
MARK = re.compile(r"<!-- *(\w+) *-->")


def for_system(path, system):
    """The file's text for one system: the lines marked for another one left out, and the marks."""
    kept = []
    inside = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        m = MARK.fullmatch(line.strip())
        if m is None:
            if inside in (None, system):
                kept.append(line)
            continue
        word = m.group(1)
        if word in SYSTEMS and inside is None:
            inside = word
        elif word == "end" and inside is not None:
            inside = None
        else:
            sys.exit("%s:%d: %s where %s" % (path, number, line.strip(),
                                              "a part for one system ends" if inside else "no part is open"))
    if inside is not None:
        sys.exit("%s: the part for %s is not ended by <!-- end -->" % (path, inside))
    return "\n".join(kept)


def blocks(text):
    """The file as a list of (kind, payload): heading (level, text), para text, list (ordered,
    items), table rows, code text."""
    lines = text.split("\n")
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("```"):
            info = line[3:].split()
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            body = "\n".join(lines[i + 1:j])
            kind = info[0] if info else ""
            if kind == "file" and len(info) == 2:
                # A file the reader saves under that name, for the commands after it.
                out.append(("file", (info[1], body)))
            else:
                out.append(("code", body if body else "(an empty score)"))
            if kind == "score" and "refused" in info:
                out.append(("para", "(refused)"))
            i = j + 1
        elif line.startswith("    "):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
                j += 1
            while lines[j - 1].strip() == "":
                j -= 1
            out.append(("code", "\n".join(l[4:] for l in lines[i:j])))
            i = j
        elif PICTURE.fullmatch(line.strip()):
            out.append(("picture", PICTURE.fullmatch(line.strip()).groups()))
            i += 1
        elif re.match(r"#{1,3} ", line):
            level = len(line) - len(line.lstrip("#"))
            out.append(("heading", (level, line[level + 1:].strip())))
            i += 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in re.split(r"(?<!\\)\|", lines[i].strip()[1:-1])]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            out.append(("table", rows))
        elif re.match(r"(- |\d+\. )", line):
            ordered = not line.startswith("- ")
            items = []
            while i < len(lines) and (re.match(r"(- |\d+\. )", lines[i]) or lines[i].startswith("  ")):
                if lines[i].startswith("  "):
                    items[-1] += " " + lines[i].strip()
                else:
                    items.append(re.sub(r"^(- |\d+\. )", "", lines[i]))
                i += 1
            out.append(("list", (ordered, items)))
        else:
            j = i
            while j < len(lines) and lines[j].strip() and not re.match(r"(```|#{1,3} |\||- |\d+\. |    |!\[)", lines[j]):
                j += 1
            out.append(("para", " ".join(l.strip() for l in lines[i:j])))
            i = j
    return out


# ---- roff

def roff_text(s):
    s = s.replace("\\", "\\e")
    return s.replace("-", "\\-")


def roff_inline(s):
    parts = []
    pos = 0
    for m in INLINE.finditer(s):
        parts.append(roff_text(s[pos:m.start()]))
        code, bold, italic, label, _target = m.groups()
        if code is not None:
            parts.append("\\fB" + roff_text(code) + "\\fR")
        elif bold is not None:
            parts.append("\\fB" + roff_text(bold) + "\\fR")
        elif italic is not None:
            parts.append("\\fI" + roff_text(italic) + "\\fR")
        else:
            parts.append(roff_text(label))
        pos = m.end()
    parts.append(roff_text(s[pos:]))
    return "".join(parts)


def roff_line(s):
    # A line beginning with "." or "'" would be a request.
    return "\\&" + s if s[:1] in (".", "'") else s


def man(name, section, summary, version, files):
    out = ["'\\\" t", '.TH "%s" "%s" "" "Dorvane %s" "Dorvane"' % (name.upper(), section, version),
           ".SH NAME", "%s \\- %s" % (roff_text(name), roff_text(summary))]
    for path in files:
        for kind, payload in blocks(for_system(path, "linux")):
            if kind == "heading":
                level, title = payload
                request = ".SH" if level == 1 else ".SS" if level == 2 else ".TP\n.B"
                out.append('%s "%s"' % (request, roff_inline(title.upper() if level == 1 else title)))
            elif kind == "para":
                out += [".PP", roff_line(roff_inline(payload))]
            elif kind in ("code", "file"):
                text = payload if kind == "code" else payload[1]
                out += [".PP", ".RS 4", ".nf"]
                out += [roff_line(roff_text(l)) for l in text.split("\n")]
                out += [".fi", ".RE"]
            elif kind == "list":
                ordered, items = payload
                for n, item in enumerate(items, 1):
                    out += ['.IP "%s" 4' % ("%d." % n if ordered else "\\(bu"), roff_line(roff_inline(item))]
            elif kind == "table":
                columns = len(payload[0])
                out += [".PP", ".na", ".TS", "allbox tab(\t);", " ".join(["lx"] * columns) + "."]
                for r, row in enumerate(payload):
                    cells = ["T{\n%s\nT}" % roff_line(roff_inline(c.replace("\\|", "|"))) for c in row]
                    out.append("\t".join(cells))
                    if r == 0:
                        out += [".T&", " ".join(["lx"] * columns) + "."]
                out += [".TE", ".ad"]
    return "\n".join(out) + "\n"


# ---- HTML

def html_inline(s, anchors):
    parts = []
    pos = 0
    for m in INLINE.finditer(s):
        parts.append(html.escape(s[pos:m.start()], quote=False))
        code, bold, italic, label, target = m.groups()
        if code is not None:
            parts.append("<code>" + html.escape(code, quote=False) + "</code>")
        elif bold is not None:
            parts.append("<strong>" + html.escape(bold, quote=False) + "</strong>")
        elif italic is not None:
            parts.append("<em>" + html.escape(italic, quote=False) + "</em>")
        else:
            href = anchors.get(target, target)
            parts.append('<a href="%s">%s</a>' % (html.escape(href), html.escape(label, quote=False)))
        pos = m.end()
    parts.append(html.escape(s[pos:], quote=False))
    return "".join(parts)


def fragment(files, system):
    parsed = []
    anchors = {}
    for path in files:
        b = blocks(for_system(path, system))
        parsed.append(b)
        titles = [p[1] for k, p in b if k == "heading" and p[0] == 1]
        if titles:
            anchors[os.path.basename(path)] = "#" + slug(titles[0])
        # A link into another chapter's section is a link into the one page.
        for k, p in b:
            if k == "heading":
                anchors[os.path.basename(path) + "#" + slug(p[1])] = "#" + slug(p[1])
    out = []
    for path, b in zip(files, parsed):
        for kind, payload in b:
            if kind == "heading":
                level, title = payload
                out.append('<h%d id="%s">%s</h%d>' % (level, slug(title), html_inline(title, anchors), level))
            elif kind == "para":
                out.append("<p>%s</p>" % html_inline(payload, anchors))
            elif kind == "code":
                out.append("<pre>%s</pre>" % html.escape(payload, quote=False))
            elif kind == "file":
                out.append('<pre data-file="%s">%s</pre>' % (html.escape(payload[0]), html.escape(payload[1], quote=False)))
            elif kind == "picture":
                alt, target = payload
                with open(os.path.join(os.path.dirname(path), target), "rb") as f:
                    data = base64.b64encode(f.read()).decode("ascii")
                out.append('<p><img src="data:image/png;base64,%s" alt="%s" style="max-width: 100%%"></p>'
                           % (data, html.escape(alt)))
            elif kind == "list":
                ordered, items = payload
                tag = "ol" if ordered else "ul"
                out.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % html_inline(i, anchors) for i in items), tag))
            elif kind == "table":
                head, rows = payload[0], payload[1:]
                out.append("<table><tr>%s</tr>%s</table>" % (
                    "".join("<th>%s</th>" % html_inline(c.replace("\\|", "|"), anchors) for c in head),
                    "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % html_inline(c.replace("\\|", "|"), anchors)
                                                    for c in row) for row in rows)))
    return "\n".join(out) + "\n"


STYLE = """body { font: 15px/1.45 sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; }
table { border-collapse: collapse; } td, th { border: 1px solid #aaa; padding: 2px 6px; vertical-align: top; }
pre { background: #f4f4f4; padding: 4px 8px; overflow-x: auto; } code { background: #f4f4f4; }"""


def page(version, files, system):
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            "<title>Dorvane %s: user's guide</title>\n<style>\n%s\n</style>\n</head>\n<body>\n%s</body>\n</html>\n"
            % (html.escape(version), STYLE, fragment(files, system)))


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    pages = {p[0]: p for p in MAN_PAGES}
    if argv[:1] in (["-h"], ["--help"]):
        print(__doc__.strip("\n"))
    elif argv == ["chapters"]:
        print("\n".join(chapter_paths(CHAPTERS)))
    elif argv == ["man-pages"]:
        print("\n".join("%s %s" % (p[0], p[1]) for p in MAN_PAGES))
    elif len(argv) == 4 and argv[0] == "man" and argv[1] in pages:
        name, section, summary, chapters = pages[argv[1]]
        write(argv[3], man(name, section, summary, argv[2], chapter_paths(chapters)))
    elif len(argv) == 3 and argv[0] == "html":
        write(argv[2], page(argv[1], chapter_paths(CHAPTERS), "windows"))
    elif len(argv) == 2 and argv[0] == "fragment":
        write(argv[1], fragment(chapter_paths(CHAPTERS), "linux"))
    elif len(argv) >= 7 and argv[0] == "man":
        _, name, section, summary, version, out = argv[:6]
        write(out, man(name, section, summary, version, argv[6:]))
    elif len(argv) >= 4 and argv[0] == "html":
        write(argv[2], page(argv[1], argv[3:], "windows"))
    elif len(argv) >= 3 and argv[0] == "fragment":
        write(argv[1], fragment(argv[2:], "linux"))
    else:
        print(__doc__.strip("\n"), file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
