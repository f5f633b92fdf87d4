"""The product's source files and their #include lines, for the checks of the tree.

The product is every top-level folder with C or C++ sources but tests/ and the build folders."""
import os
import re
import tempfile

SOURCE_ENDINGS = ('.c', '.cc', '.cpp', '.h', '.hpp')
NOT_PRODUCT = {'tests', 'build', 'node_modules'}

# A file for one platform says so at the end of its name (before the extension).
PLATFORM_SUFFIXES = ('_win', '_posix', '_node', '_web')

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def product_folders(root):
    """The top-level folders of the product, sorted."""
    folders = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if name.startswith('.') or name in NOT_PRODUCT or name.startswith('build'):
            continue
        if os.path.isdir(path) and any(True for _ in source_files(root, [name])):
            folders.append(name)
    return folders


def source_files(root, folders):
    """Every source file under the folders, as paths relative to root with '/'."""
    for folder in folders:
        for directory, subdirs, files in os.walk(os.path.join(root, folder)):
            subdirs[:] = sorted(d for d in subdirs if d not in NOT_PRODUCT and not d.startswith('.'))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, root).replace(os.sep, '/')


def is_platform_file(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return stem.endswith(PLATFORM_SUFFIXES)


def lines_of(root, path):
    with open(os.path.join(root, path), encoding='utf-8') as f:
        return f.read().split('\n')


def includes(root, path):
    """(line number, '<' or '"', name) of every #include of the file."""
    found = []
    for number, line in enumerate(lines_of(root, path), 1):
        match = INCLUDE.match(line)
        if match:
            found.append((number, match.group(1), match.group(2)))
    return found


def write_tree(root, files):
    """A fixture tree under root: each path of files with its text."""
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(text)


def problems_of_fixture(problems, files):
    """What problems(root) finds in a fixture tree of files, written to a folder of its own."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        return problems(root)
