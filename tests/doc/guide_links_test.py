"""The links and pictures of the README and of the guide's chapters lead somewhere: every
[text](target) and ![text](picture) that is not a web address names a file that exists, and a
"#section" after it (or alone, for the same file) names a heading of that file, as tools/guide.py
turns headings into anchors. Every chapter that tools/guide.py lists exists.

Usage: guide_links_test.py SOURCE_FOLDER
"""
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def main(argv):
    top = os.path.abspath(argv[0])
    sys.path.insert(0, os.path.join(top, "tools"))
    import guide  # noqa: E402  (the chapters and the headings' anchors)

    files = [os.path.join(top, "README.md"), os.path.join(top, "DEVELOPERS.md")]
    files += guide.chapter_paths(guide.CHAPTERS)
    problems = [p + ": a chapter of tools/guide.py that is not there" for p in files if not os.path.isfile(p)]
    anchors = {}

    def anchors_of(path):
        if path not in anchors:
            with open(path, encoding="utf-8") as f:
                text = re.sub(r"^```.*?^```$", "", f.read(), flags=re.M | re.S)
            anchors[path] = {guide.slug(h) for h in re.findall(r"^#{1,3} (.+)$", text, re.M)}
        return anchors[path]

    checked = 0
    for path in files:
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"`[^`\n]*`", "", re.sub(r"^```.*?^```$", "", f.read(), flags=re.M | re.S))
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            checked += 1
            name, _, section = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
            if not os.path.exists(where):
                problems.append("%s: %s: no such file" % (os.path.relpath(path, top), target))
            elif section and where.endswith(".md") and section not in anchors_of(where):
                problems.append("%s: %s: no heading of %s gives #%s" % (os.path.relpath(path, top), target,
                                                                        os.path.relpath(where, top), section))
    for p in problems:
        print(p, file=sys.stderr)
    print("%d links checked; %d problems" % (checked, len(problems)))
    return 1 if problems or checked < 10 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
