#!/usr/bin/env python3
"""A file is for one platform exactly when its name ends in _win, _posix, _node or _web: no other
file of the product includes a platform header or asks with #if which system it is built for, and
every file so named includes a platform header or another platform file's header.

Usage: platform_files_test.py SOURCE-ROOT"""
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_tree  # noqa: E402

# The headers of one system. <sys/stat.h> and <sys/types.h> are left out: both C libraries of the
# builds (glibc and MinGW's) have them with stat() and its types.
PLATFORM_HEADER = re.compile(
    r'^(windows|windowsx|winsock2|ws2tcpip|mmsystem|mmreg|commctrl|commdlg|shellapi|shlobj|'
    r'objbase|io|direct|process|conio|unistd|fcntl|termios|poll|dirent|pthread|dlfcn|pwd|'
    r'emscripten)\.h$|^emscripten/|^sys/(?!stat\.h$|types\.h$)', re.IGNORECASE)

# The macros that tell one system (or its compiler) from another.
PLATFORM_MACRO = re.compile(
    r'\b(_WIN32|_WIN64|WIN32|_WINDOWS|__MINGW32__|__MINGW64__|_MSC_VER|__CYGWIN__|__EMSCRIPTEN__|'
    r'__linux__|__linux|__unix__|__unix|__APPLE__|__MACH__|_POSIX_VERSION|__ANDROID__)\b')
CONDITION = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b(.*)')

def problems(root):
    """What breaks the rule in the product under root, one text each."""
    found = []
    files = list(source_tree.source_files(root, source_tree.product_folders(root)))
    for path in files:
        platform = source_tree.is_platform_file(path)
        says_platform = False
        for number, kind, name in source_tree.includes(root, path):
            if kind == '<' and PLATFORM_HEADER.search(name):
                says_platform = True
                if not platform:
                    found.append((path, f'{path}:{number}: includes <{name}> but its name does '
                                        f'not end in {", ".join(source_tree.PLATFORM_SUFFIXES)}'))
            elif kind == '"' and source_tree.is_platform_file(name):
                says_platform = True
        if not platform:
            for number, line in enumerate(source_tree.lines_of(root, path), 1):
                condition = CONDITION.match(line)
                macro = condition and PLATFORM_MACRO.search(condition.group(2))
                if macro:
                    found.append((path, f'{path}:{number}: asks #{condition.group(1)} '
                                        f'{macro.group(1)} in a portable file'))
        elif not says_platform:
            found.append((path, f'{path}: named for one platform but includes no platform header '
                                f'and no other platform file'))
    return [text for _, text in found]


class FixtureTrees(unittest.TestCase):
    """The check itself, on small trees with one fault each."""

    CLEAN = {
        'app/main_win.cpp': '#include <windows.h>\n',
        'app/synth_state.h': '#pragma once\n#include <cstdint>\n#include <sys/stat.h>\n',
        'ui/keys_win.cpp': '#include "ui/keys_win.h"\n',
        'ui/keys_win.h': '#include <windows.h>\n#ifdef _WIN32\n#endif\n',
        'web/page_web.cpp': '#include <emscripten/emscripten.h>\n',
        'platform/files_posix.cpp': '#include <unistd.h>\n#if defined(__linux__)\n#endif\n',
        'synth/kernels.h': '#if defined(__AVX2__)\n#endif\n// _WIN32 in a comment\n',
        'tests/ui/keys_test.cpp': '#include <windows.h>\n',
    }

    def check(self, changes, expected):
        found = source_tree.problems_of_fixture(problems, {**self.CLEAN, **changes})
        self.assertEqual(len(found), len(expected), found)
        for text, part in zip(found, expected):
            self.assertIn(part, text)

    def test_clean_tree_passes(self):
        self.check({}, [])

    def test_portable_file_including_a_platform_header_fails(self):
        for header in ('windows.h', 'Windows.h', 'unistd.h', 'io.h', 'emscripten.h',
                       'emscripten/html5.h', 'sys/mman.h', 'fcntl.h'):
            with self.subTest(header=header):
                self.check({'audio/audio_out.cpp': f'#include <{header}>\n'},
                           [f'audio/audio_out.cpp:1: includes <{header}>'])

    def test_platform_if_in_portable_file_fails(self):
        for line in ('#ifdef _WIN32', '#if defined(__EMSCRIPTEN__)', '#ifndef _WIN32',
                     '#if X\n#elif __linux__', '  #  if defined(_MSC_VER) && 1'):
            with self.subTest(line=line):
                self.check({'render/main.cpp': f'{line}\n#endif\n'}, ['asks #'])

    def test_platform_name_without_platform_code_fails(self):
        self.check({'ui/sound_win.cpp': '#include "sound/sound.h"\n'},
                   ['ui/sound_win.cpp: named for one platform'])


class ProductTree(unittest.TestCase):
    def test_every_file_keeps_the_rule(self):
        found = problems(ROOT)
        self.assertEqual(found, [], '\n' + '\n'.join(found))

    def test_the_named_folders_are_seen(self):
        folders = source_tree.product_folders(ROOT)
        for folder in ('app', 'audio', 'record', 'render', 'score', 'synth', 'ui', 'web'):
            self.assertIn(folder, folders)


if __name__ == '__main__':
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(__doc__)
    ROOT = sys.argv.pop(1)
    unittest.main()
