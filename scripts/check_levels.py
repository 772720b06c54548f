#!/usr/bin/env python3
"""Fails when a source folder includes a folder its README does not allow, or when the allowed
includes of the folders form a cycle (two folders that may include each other, directly or
through others).

Every folder holding .h or .cpp files has a README.md with one sentence beginning "May include:";
the folders named in it in backticks (`core/`, `shell/ui/`, or a file such as `canvas/history.h`
for its folder) are those its files may include with #include "...". A folder may always include
its own files. Usage: check_levels.py [ROOT] (default: the repository holding this script).
"""
import os
import re
import sys

SKIP = {"build", ".git", ".ci", "cmake", "scripts", "resources/icons"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
TOKEN = re.compile(r"`([A-Za-z0-9_./-]+)`")


def source_folders(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if os.path.normpath(os.path.join(rel, d)) not in SKIP]
        if rel != "." and any(f.endswith((".h", ".cpp")) for f in filenames):
            yield rel.replace(os.sep, "/")


def allowed_folders(root, folder, folders):
    """The folders named in the README's "May include:" sentence, or None without one."""
    try:
        with open(os.path.join(root, folder, "README.md"), encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    start = text.find("May include:")
    if start < 0:
        return None
    # The sentence ends at a full stop followed by a space or a line end.
    end = re.search(r"\.(\s|$)", text[start:])
    sentence = text[start : start + end.start() if end else len(text)]
    allowed = set()
    for token in TOKEN.findall(sentence):
        path = token.rstrip("/")
        if path not in folders:
            path = os.path.dirname(path)
        if path in folders:
            allowed.add(path)
    return allowed


def find_cycle(edges):
    """A list of folders forming a cycle in `edges` (folder -> set of folders), or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt) :] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def levels(edges):
    """Each folder's level: 0 for folders that include no other, else one above the highest it may include."""
    level = {}

    def of(node):
        if node not in level:
            level[node] = 0
            level[node] = 1 + max((of(n) for n in edges[node]), default=-1)
        return level[node]

    for node in edges:
        of(node)
    return level


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    folders = set(source_folders(root))
    problems = []
    edges = {}
    for folder in sorted(folders):
        allowed = allowed_folders(root, folder, folders)
        if allowed is None:
            problems.append(f"{folder}/README.md: no \"May include:\" sentence")
            allowed = set()
        allowed.discard(folder)
        edges[folder] = allowed
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(root, folder, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = os.path.dirname(included)
                if target == "" or target == folder or target not in folders:
                    continue  # the folder's own files, or generated files
                if target not in allowed:
                    problems.append(f"{folder}/{name} includes {included}: {folder}/README.md does not allow {target}/")
    cycle = find_cycle(edges)
    if cycle:
        problems.append("folders that may include each other: " + " -> ".join(cycle))
    if problems:
        print("Include levels broken:")
        print("\n".join("  " + p for p in problems))
        return 1
    by_level = {}
    for folder, lvl in levels(edges).items():
        by_level.setdefault(lvl, []).append(folder)
    print("include levels hold, from the ground up:")
    for lvl in sorted(by_level):
        print(f"  {lvl}: " + ", ".join(sorted(by_level[lvl])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
