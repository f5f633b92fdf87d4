#!/usr/bin/env python3
"""The table of which folder may include which (DEVELOPERS.md, "Every arrow between two folders")
against every #include "..." of the product: each include is allowed by its row, every folder of
the product has a row, the arrows run one way, and no Windows-side file but the window's includes
the Windows-side header of another folder.

Usage: include_table_test.py SOURCE-ROOT"""
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_tree  # noqa: E402

TABLE_TITLE = 'Every arrow between two folders'
# The window: the one folder whose Windows side wires the others' Windows sides together.
WINDOW_FOLDER = 'app'
FOLDER_CELL = re.compile(r'^`([a-z0-9_]+)/`')
HEADER_NAME = re.compile(r'`([^`]+)`')


class TableError(Exception):
    pass


def read_table(root):
    """{row folder: {column folder: None (no arrow), True (any header) or a set of headers}}."""
    with open(os.path.join(root, 'DEVELOPERS.md'), encoding='utf-8') as f:
        text = f.read()
    at = text.find(TABLE_TITLE)
    if at < 0:
        raise TableError(f'DEVELOPERS.md has no paragraph starting "{TABLE_TITLE}"')
    lines = [line.strip() for line in text[at:].split('\n')]
    start = next((i for i, line in enumerate(lines) if line.startswith('|')), None)
    if start is None:
        raise TableError(f'no table after "{TABLE_TITLE}" in DEVELOPERS.md')
    rows = []
    for line in lines[start:]:
        if not line.startswith('|'):
            break
        rows.append([cell.strip() for cell in line.strip('|').split('|')])
    header, rule, body = rows[0], rows[1], rows[2:]
    if not all(set(cell) <= set('-:') and cell for cell in rule):
        raise TableError('the arrows table has no |---| line under its header')
    columns = []
    for cell in header[1:]:
        match = FOLDER_CELL.match(cell)
        if not match:
            raise TableError(f'column heading {cell!r} is not a folder in backticks')
        columns.append(match.group(1))
    table = {}
    for row in body:
        match = FOLDER_CELL.match(row[0])
        if not match or len(row) != len(header):
            raise TableError(f'malformed row {row!r}')
        folder = match.group(1)
        if folder in table:
            raise TableError(f'{folder}/ has two rows')
        arrows = {}
        for column, cell in zip(columns, row[1:]):
            if not cell:
                arrows[column] = None
            elif cell.startswith('yes'):
                arrows[column] = True
            else:
                names = set(HEADER_NAME.findall(cell))
                if not names:
                    raise TableError(f'{folder}/ to {column}/: {cell!r} is neither "yes" nor headers')
                arrows[column] = names
        table[folder] = arrows
    return table


def cycle_in(table):
    """A circle of "yes" arrows between folders, as a list, or None. An arrow to listed headers
    alone points at the bottom of the tree (see shared_header_problems), not at their folder."""
    def visit(folder, path):
        if folder in path:
            return path[path.index(folder):] + [folder]
        for target, allowed in table.get(folder, {}).items():
            if allowed is True and target != folder:
                found = visit(target, path + [folder])
                if found:
                    return found
        return None
    for folder in table:
        found = visit(folder, [])
        if found:
            return found
    return None


def shared_header_problems(root, table):
    """The headers that rows list by name are the bottom of the tree: they include nothing outside
    their own folder."""
    found = []
    for row in table.values():
        for target, allowed in row.items():
            for header in sorted(allowed) if isinstance(allowed, set) else ():
                path = f'{target}/{header}'
                if not os.path.isfile(os.path.join(root, path)):
                    found.append(f'{path}: listed in the table, but no such file')
                    continue
                for number, kind, name in source_tree.includes(root, path):
                    if kind == '"' and name.split('/')[0] != target:
                        found.append(f'{path}:{number}: "{name}": a header that the table lists by '
                                     f'name includes outside {target}/')
    return sorted(set(found))


def problems(root):
    try:
        table = read_table(root)
    except TableError as error:
        return [f'DEVELOPERS.md: {error}']
    found = []
    folders = source_tree.product_folders(root)
    for folder in folders:
        if folder not in table:
            found.append(f'{folder}/: a folder of the product without a row in the table')
    for folder in table:
        if folder not in folders:
            found.append(f'{folder}/: a row of the table, but no folder of the product')
    found += shared_header_problems(root, table)
    circle = cycle_in(table)
    if circle:
        found.append('the table has a circle: ' + ' -> '.join(f'{f}/' for f in circle))
    for path in source_tree.source_files(root, folders):
        own = path.split('/')[0]
        for number, kind, name in source_tree.includes(root, path):
            if kind != '"':
                continue
            where = f'{path}:{number}: "{name}"'
            if '/' not in name:
                # Beside the file, or generated from cmake/ into the build's include folder.
                here = os.path.join(root, os.path.dirname(path), name)
                if not (os.path.isfile(here) or os.path.isfile(os.path.join(root, 'cmake', name + '.in'))):
                    found.append(f'{where}: neither beside the file nor generated from cmake/')
                continue
            target, header = name.split('/', 1)
            if not os.path.isfile(os.path.join(root, name)):
                found.append(f'{where}: no such file')
                continue
            if target != own:
                allowed = table.get(own, {}).get(target)
                if allowed is None:
                    found.append(f'{where}: no arrow {own}/ -> {target}/ in the table')
                elif allowed is not True and header not in allowed:
                    found.append(f'{where}: the table allows {own}/ only '
                                 f'{", ".join(sorted(allowed))} of {target}/')
                if (own != WINDOW_FOLDER and source_tree.is_platform_file(path)
                        and source_tree.is_platform_file(name)):
                    found.append(f'{where}: a Windows-side file including another folder\'s '
                                 f'Windows side; the window ({WINDOW_FOLDER}/) wires them')
    return found


TABLE = """# Developers

Every arrow between two folders, from the row's to the column's:

| | `app/` | `ui/` | `synth/` |
|---|---|---|---|
| `app/` (the window) | | yes | yes (the seed) |
| `ui/` | `synth_state.h` | | |
| `synth/` | `synth_state.h` | | |

After the table.
"""

CLEAN = {
    'DEVELOPERS.md': TABLE,
    'app/main_win.cpp': '#include "app/synth_state.h"\n#include "ui/keys_win.h"\n#include "version.h"\n',
    'app/synth_state.h': '#pragma once\n',
    'cmake/version.h.in': '',
    'ui/keys_win.h': '#include <windows.h>\n#include "app/synth_state.h"\n',
    'ui/keys.h': '#include "keys_win.h"\n',
    'synth/random.h': '#include "app/synth_state.h"\n#include "synth/random.h"\n',
    'tests/ui/keys_test.cpp': '#include "web/nothing.h"\n',
}


class FixtureTrees(unittest.TestCase):
    """The check itself, on small trees with one fault each."""

    def check(self, changes, expected):
        found = source_tree.problems_of_fixture(problems, {**CLEAN, **changes})
        self.assertEqual(len(found), len(expected), found)
        for text, part in zip(found, expected):
            self.assertIn(part, text)

    def test_clean_tree_passes(self):
        self.check({}, [])

    def test_include_without_arrow_fails(self):
        self.check({'ui/keys.cpp': '#include "synth/random.h"\n'},
                   ['ui/keys.cpp:1: "synth/random.h": no arrow ui/ -> synth/'])

    def test_header_outside_the_listed_ones_fails(self):
        self.check({'app/control_ids.h': '', 'synth/osc.cpp': '\n#include "app/control_ids.h"\n'},
                   ['synth/osc.cpp:2: "app/control_ids.h": the table allows synth/ only synth_state.h'])

    def test_missing_and_unresolved_includes_fail(self):
        self.check({'ui/keys.cpp': '#include "ui/gone.h"\n#include "gone.h"\n'},
                   ['"ui/gone.h": no such file', '"gone.h": neither beside'])

    def test_folder_without_row_fails(self):
        self.check({'web/page_web.cpp': '#include "app/synth_state.h"\n'},
                   ['web/: a folder of the product without a row',
                    'web/page_web.cpp:1: "app/synth_state.h": no arrow web/ -> app/'])

    def test_row_without_folder_fails(self):
        self.check({'DEVELOPERS.md': TABLE.replace('| `synth/` | `synth_state.h` | | |\n',
                                                   '| `synth/` | `synth_state.h` | | |\n'
                                                   '| `bench/` | | | |\n')},
                   ['bench/: a row of the table, but no folder'])

    def test_circle_fails(self):
        self.check({'DEVELOPERS.md': TABLE.replace('| `ui/` | `synth_state.h` | | |',
                                                   '| `ui/` | yes | | |')},
                   ['the table has a circle'])

    def test_windows_side_including_another_folders_windows_side_fails(self):
        self.check({'synth/wave_win.cpp': '#include <windows.h>\n#include "app/synth_state.h"\n'
                                          '#include "ui/keys_win.h"\n'},
                   ['no arrow synth/ -> ui/', 'Windows-side file including another folder'])

    def test_listed_header_including_another_folder_fails(self):
        self.check({'app/synth_state.h': '#include "ui/keys.h"\n'},
                   ['app/synth_state.h:1: "ui/keys.h": a header that the table lists by name'])
        self.check({'DEVELOPERS.md': TABLE.replace('| `ui/` | `synth_state.h`', '| `ui/` | `gone.h`')},
                   ['app/gone.h: listed in the table, but no such file',
                    'the table allows ui/ only gone.h'])

    def test_malformed_table_fails(self):
        self.check({'DEVELOPERS.md': TABLE.replace('`synth_state.h` | | |\n| `synth/`',
                                                   'maybe | | |\n| `synth/`')},
                   ['neither "yes" nor headers'])
        self.check({'DEVELOPERS.md': '# Developers\n'}, ['no paragraph'])


class ProductTree(unittest.TestCase):
    def test_every_include_follows_the_table(self):
        found = problems(ROOT)
        self.assertEqual(found, [], '\n' + '\n'.join(found))

    def test_the_table_has_the_named_folders(self):
        table = read_table(ROOT)
        for folder in ('app', 'audio', 'record', 'render', 'score', 'synth', 'ui', 'web', 'bench'):
            self.assertIn(folder, table)


if __name__ == '__main__':
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(__doc__)
    ROOT = sys.argv.pop(1)
    unittest.main()
