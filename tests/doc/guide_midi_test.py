"""The guide's chapter "Playing from a MIDI keyboard" against the MIDI rule that the window, the page and
the renderer share: every kind of message the rule tells apart, and every controller it acts on,
is in the chapter's tables.

Read from the rule's source: the message kinds are its status constants ("constexpr uint8_t NoteOn
= 0x90;"), named in the guide by their words ("note-on", "program change"); the controllers are
the rows of its table midiControllers ("{74, 2, {...}}") and its named controllers
("SustainPedalController = 64"), each in the first column of a table row of the chapter as "CC74".

Usage: guide_midi_test.py MIDI_RULE.h MIDI_RULE.cpp GUIDE.md...
"""
import re
import sys

HEADING = "# Playing from a MIDI keyboard"


def words(name):
    """NoteOn -> "note on", as the guide writes it without the hyphen."""
    return " ".join(w.lower() for w in re.findall(r"[A-Z][a-z]*", name))


def plain(text):
    return re.sub(r"[-\s]+", " ", text.lower())


def rule(header, source):
    with open(header, encoding="utf-8") as f:
        h = f.read()
    with open(source, encoding="utf-8") as f:
        c = f.read()
    kinds = {words(n): int(v, 16) for n, v in re.findall(r"constexpr uint8_t (\w+) = 0x([0-9A-Fa-f]{2});", c)
             if int(v, 16) >= 0x80}
    table = re.search(r"midiControllers\[MidiControllerCount\] = \{(.*?)\n\};", c, re.S)
    if table is None:
        sys.exit("%s: the table midiControllers is not found" % source)
    controllers = {int(n) for n in re.findall(r"^\s*\{(\d+),", table.group(1), re.M)}
    controllers |= {int(n) for n in re.findall(r"constexpr uint8_t \w+Controller = (\d+);", h)}
    return kinds, controllers


def chapter(paths):
    """The chapter's text, from its heading to the next chapter's."""
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        m = re.search("^" + re.escape(HEADING) + "\n", text, re.M)
        if m:
            end = re.search(r"^# ", text[m.end():], re.M)
            return path, text[m.start():m.end() + end.start()] if end else text[m.start():]
    sys.exit("no guide file holds the chapter \"%s\"" % HEADING)


def main(argv):
    header, source, guides = argv[0], argv[1], argv[2:]
    kinds, controllers = rule(header, source)
    if len(kinds) < 5 or len(controllers) < 3:
        print("%s: only %d message kinds and %d controllers found" % (source, len(kinds), len(controllers)),
              file=sys.stderr)
        return 1
    path, text = chapter(guides)
    rows = [line.split("|")[1] for line in text.split("\n") if line.startswith("|") and not line.startswith("|---")]
    first = plain(" | ".join(rows))
    named = {int(n) for n in re.findall(r"\bCC(\d+)\b", " ".join(rows))}
    problems = []
    for kind, status in sorted(kinds.items(), key=lambda k: k[1]):
        # A control change is named by its controllers, "CC64"; the word stands in the text.
        where = plain(text) if status == 0xB0 else first
        if kind not in where:
            problems.append("%s: the message %s (status %02X) is not in the chapter" % (path, kind, status))
    for n in sorted(controllers - named):
        problems.append("%s: CC%d is not in the chapter's tables" % (path, n))
    for n in sorted(named - controllers):
        problems.append("%s: CC%d is in the chapter but the MIDI rule ignores it" % (path, n))
    for p in problems:
        print(p, file=sys.stderr)
    print("%d message kinds, %d controllers; %d problems" % (len(kinds), len(controllers), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
