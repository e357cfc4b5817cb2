#!/usr/bin/env python3
"""Holds README.md and docs/*.md to the tree they describe.

  tests/DocsPathsTest.py ROOT

- A span in backticks that is a path (it holds a "/", has a file extension or
  is a dot file) names something in the tree: a file, a folder (a trailing
  "/"), a glob, or a pattern whose <placeholders> stand for any name. A bare
  file name may be anywhere in the tree. Spans with spaces are commands or
  code, not paths.
- A link's target exists, relative to the document.
- In README.md and docs/development.md, each fenced block marked "sh" names
  only programs on the path, shell built-ins, or scripts of the tree that can
  be run, and the tree files its arguments name exist. Nothing is run.
- README.md's first block is "sh" and holds ./run.sh and then ./test.sh.

Paths under build/ and generated/ exist only after a build or a run and are
not checked; files outside the tree (the save path's, a data set's) are
written in double quotes, which this leaves alone.
"""

import fnmatch
import glob
import os
import re
import shlex
import shutil
import sys
import tempfile
import unittest

EXTENSIONS = ("c", "cpp", "h", "py", "sh", "cmake", "cfg", "md", "txt", "dict", "mtr", "map", "proc", "demo",
              "manifest", "script", "def", "lang", "java", "af", "pda")
AFTER_BUILD = ("build/", "generated/")
BUILTINS = {"cd", "export", "source", ".", "set", "unset", "exit", "true", "false", "echo", "sudo"}
SH_DOCS = ("README.md", "docs/development.md")

INLINE_CODE = re.compile(r"(`+)(.+?)\1")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*```(\S*)\s*$")
PLACEHOLDER = re.compile(r"<[^<>/]+>")
ENV_ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")


def doc_files(root):
    names = ["README.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        names += sorted("docs/" + n for n in os.listdir(docs) if n.endswith(".md"))
    return names


def split_blocks(text):
    """The prose lines (with their numbers) outside fences, and the fenced blocks as (language, first line,
    lines)."""
    prose, blocks = [], []
    block = None
    for number, line in enumerate(text.split("\n"), 1):
        fence = FENCE.match(line)
        if block is None and fence:
            block = (fence.group(1), number + 1, [])
        elif block is not None and fence and not fence.group(1):
            blocks.append(block)
            block = None
        elif block is not None:
            block[2].append(line)
        else:
            prose.append((number, line))
    if block is not None:
        blocks.append(block)
    return prose, blocks


def looks_like_path(span):
    if any(c.isspace() for c in span) or span[0] in "-+$~\"'":
        return False
    if "/" in span or re.match(r"^\.[A-Za-z]", span):
        return True
    return re.search(r"\.(%s)$" % "|".join(EXTENSIONS), span) is not None


class Tree:
    def __init__(self, root):
        self.root = root
        self.names = None

    def basenames(self):
        if self.names is None:
            self.names = set()
            for folder, dirs, files in os.walk(self.root):
                dirs[:] = [d for d in dirs if d not in ("build", ".git")]
                self.names.update(files)
        return self.names

    def has(self, path):
        """Whether the tree holds the path, a glob or a <placeholder> pattern."""
        pattern = PLACEHOLDER.sub("*", path)
        if "/" not in pattern.rstrip("/"):
            if pattern.endswith("/"):
                return os.path.isdir(os.path.join(self.root, pattern))
            return any(fnmatch.fnmatchcase(n, pattern) for n in self.basenames()) or \
                os.path.exists(os.path.join(self.root, pattern))
        if pattern.endswith("/"):
            return any(os.path.isdir(p) for p in glob.glob(os.path.join(self.root, pattern.rstrip("/"))))
        return len(glob.glob(os.path.join(self.root, pattern), include_hidden=True)) > 0


def after_build(path):
    path = path[2:] if path.startswith("./") else path
    return path.startswith(AFTER_BUILD)


def command_lines(lines):
    """The block's commands: continued lines joined, comments and blank lines left out."""
    joined, current = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            current += line.rstrip()[:-1] + " "
            continue
        current += line
        if current.strip() and not current.strip().startswith("#"):
            joined.append(current.strip())
        current = ""
    if current.strip():
        joined.append(current.strip())
    return joined


def check_command(tree, command):
    """The problems of one shell command line."""
    problems = []
    for part in re.split(r"&&|\|\||;|\|", command):
        try:
            words = shlex.split(part, comments=True)
        except ValueError as error:
            problems.append("cannot read %r: %s" % (part.strip(), error))
            continue
        while words and (ENV_ASSIGNMENT.match(words[0]) or words[0] == "sudo"):
            words.pop(0)
        if not words:
            continue
        program, args = words[0], words[1:]
        if after_build(program):
            pass
        elif "/" in program:
            path = os.path.join(tree.root, program)
            if not os.path.isfile(path):
                problems.append("no script %s" % program)
            elif not os.access(path, os.X_OK):
                problems.append("%s cannot be run" % program)
        elif program not in BUILTINS and shutil.which(program) is None:
            problems.append("no program %s on the path" % program)
        for arg in args:
            if arg.startswith("-") or after_build(arg) or "=" in arg:
                continue
            if (arg.endswith("/") or re.search(r"\.(%s)$" % "|".join(EXTENSIONS), arg)) and not tree.has(arg):
                problems.append("%s names %s, which is not in the tree" % (program, arg))
    return problems


def check(root):
    """Every problem of the documents under root, as "file:line: what"."""
    tree = Tree(root)
    problems = []
    for name in doc_files(root):
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            problems.append("%s: missing" % name)
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        prose, blocks = split_blocks(text)
        for number, line in prose:
            for match in INLINE_CODE.finditer(line):
                span = match.group(2).strip()
                if span and looks_like_path(span) and not after_build(span) and not tree.has(span):
                    problems.append("%s:%d: `%s` is not in the tree" % (name, number, span))
            for match in LINK.finditer(line):
                target = match.group(1).split("#", 1)[0]
                if not target or re.match(r"^[a-z]+:", target):
                    continue
                if not os.path.exists(os.path.normpath(os.path.join(os.path.dirname(path), target))):
                    problems.append("%s:%d: the link to %s leads nowhere" % (name, number, target))
        if name in SH_DOCS:
            for language, first, lines in blocks:
                if language != "sh":
                    continue
                for command in command_lines(lines):
                    problems += ["%s:%d: %s" % (name, first, p) for p in check_command(tree, command)]
        if name == "README.md":
            commands = command_lines(blocks[0][2]) if blocks and blocks[0][0] == "sh" else []
            if commands[:2] != ["./run.sh", "./test.sh"]:
                problems.append("README.md: the first block is not sh with ./run.sh and then ./test.sh")
    return problems


class TreeDocs(unittest.TestCase):
    def test_documents_name_only_what_exists(self):
        problems = check(ROOT)
        self.assertFalse(problems, "\n" + "\n".join(problems))


class Fixture(unittest.TestCase):
    """A small tree whose documents hold each kind of fault once, beside what must pass."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        for path, mode in (("run.sh", 0o755), ("test.sh", 0o755), ("tools/gen.py", 0o644),
                           ("tools/ok.sh", 0o755), ("src/tests/ATest.cpp", 0o644), ("src/Thing.h", 0o644)):
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write("")
            os.chmod(full, mode)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        full = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def test_paths_links_and_blocks(self):
        readme = "\n".join([
            "```sh", "./run.sh", "./test.sh", "```",
            "`src/Thing.h` `Thing.h` `src/` `<folder>/tests/<Name>Test.cpp` `src/*.h` `build/x/y.cpp`",
            "`generated/maps/a.bproc` `kuThing` `+map game/rooms` \"base/wads/DATA.WAD\"",
            "`src/Gone.h` `Gone.cpp` `lost/` [ok](docs/development.md) [bad](docs/none.md)",
        ])
        development = "\n".join([
            "```sh", "./setup.sh", "tools/ok.sh src/ && FOO=1 tools/ok.sh \\", "  tools/gone.py",
            "tools/gen.py", "build/dev/vork3 +map game/rooms", "no-such-program-here --version", "cd src", "```",
            "```", "not a shell block: ./nothing.sh", "```", "[back](../README.md)",
        ])
        self.write("README.md", readme)
        self.write("docs/development.md", development)
        self.assertEqual(check(self.root), [
            "README.md:7: `src/Gone.h` is not in the tree",
            "README.md:7: `Gone.cpp` is not in the tree",
            "README.md:7: `lost/` is not in the tree",
            "README.md:7: the link to docs/none.md leads nowhere",
            "docs/development.md:2: no script ./setup.sh",
            "docs/development.md:2: tools/ok.sh names tools/gone.py, which is not in the tree",
            "docs/development.md:2: tools/gen.py cannot be run",
            "docs/development.md:2: no program no-such-program-here on the path",
        ])

    def test_readme_must_open_with_the_two_commands(self):
        for first in ("```sh\n./test.sh\n./run.sh\n```\n", "```\n./run.sh\n./test.sh\n```\n", "no block\n"):
            with self.subTest(first=first):
                self.write("README.md", first)
                self.assertIn("README.md: the first block is not sh with ./run.sh and then ./test.sh",
                              check(self.root))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: DocsPathsTest.py ROOT")
    ROOT = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=1)
