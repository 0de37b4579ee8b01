#!/usr/bin/env python3
"""Checks every include edge the compiler follows against the layer table of the architecture
notes ("Who may include whom" in docs/architecture.md).

The edges come from the compiler itself: each command of compile_commands.json is run again as a
preprocessing step with -H, which prints every header it opens with its depth, so that each
header's includer is known. A header the unit has already read is not opened again and so not
printed; the #include lines of every file the unit opened are therefore also resolved as the
compiler does (the includer's folder for a quoted name, then the command's -iquote and -I
folders), so that a second includer of a header is seen too. An edge between two files of the source tree whose folders the table
does not allow fails the check, naming the file, the header and the rule.

The table is read from the document, so that the rules and the check cannot drift apart. A row
names its folders (backticked) in the first column; the second column names what they may
include: backticked folders or files (a text in parentheses explains and is not read), or the
word "everything". A file belongs to the longest folder of the table its path starts with; a file
may always include the files of its own folder.

A second table ("Who may include a library's header") names outside libraries' headers
(backticked, as they are spelled in an #include line) and the folders that may include them; an
#include of such a header from any other folder of the tree fails the check.

  include_layers.py --source-dir DIR --build-dir DIR --doc FILE [--jobs N]
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

TABLE_HEADING = "### Who may include whom"
LIBRARY_HEADING = "### Who may include a library's header"
EVERYTHING = "everything"


class TableError(Exception):
    pass


def backticked_outside_parentheses(text):
    depth = 0
    kept = []
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth = max(0, depth - 1)
        elif depth == 0:
            kept.append(ch)
    return re.findall(r"`([^`]+)`", "".join(kept))


def table_rows(doc_path, lines, heading):
    """The rows of the table under heading, without its head; None when there is no heading."""
    try:
        start = lines.index(heading)
    except ValueError:
        return None
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("|"):
            rows.append(line)
        elif rows:
            break
    if len(rows) < 3:
        raise TableError(f"{doc_path}: the table under '{heading}' has no rows")
    return rows[2:]


def read_rules(doc_path):
    """The table as {folder: set of allowed folders/files, or EVERYTHING}."""
    with open(doc_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    rows = table_rows(doc_path, lines, TABLE_HEADING)
    if rows is None:
        raise TableError(f"{doc_path}: no heading '{TABLE_HEADING}'")
    rules = {}
    for row in rows:
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        if len(cells) < 2:
            raise TableError(f"{doc_path}: a row without a 'may include' column: {row}")
        folders = re.findall(r"`([^`]+)`", cells[0])
        if not folders:
            raise TableError(f"{doc_path}: a row that names no folder: {row}")
        if cells[1].lower().startswith(EVERYTHING):
            allowed = EVERYTHING
        else:
            allowed = set(backticked_outside_parentheses(cells[1]))
        for folder in folders:
            if folder in rules:
                raise TableError(f"{doc_path}: folder '{folder}' has two rows")
            rules[folder] = allowed
    for folder, allowed in rules.items():
        if allowed == EVERYTHING:
            continue
        for item in allowed:
            if item not in rules and not any(item.startswith(f + "/") for f in rules):
                raise TableError(f"{doc_path}: folder '{folder}' may include '{item}', "
                                 "which is in no folder of the table")
    return rules


def read_library_rules(doc_path, rules):
    """The library table as {header name: set of folders that may include it}; {} without one."""
    with open(doc_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    rows = table_rows(doc_path, lines, LIBRARY_HEADING) or []
    libraries = {}
    for row in rows:
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        headers = backticked_outside_parentheses(cells[0])
        if len(cells) < 2 or not headers:
            raise TableError(f"{doc_path}: a library row without a header or its folders: {row}")
        folders = set(backticked_outside_parentheses(cells[1]))
        for folder in folders:
            if folder not in rules:
                raise TableError(f"{doc_path}: library header '{headers[0]}' may be included by "
                                 f"'{folder}', which is no folder of the table")
        for header in headers:
            libraries[header] = folders
    return libraries


def folder_of(relative, rules):
    parts = relative.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in rules:
            return candidate
    return None


def allowed_edge(source_folder, header, header_folder, rules):
    allowed = rules[source_folder]
    return (allowed == EVERYTHING or header_folder == source_folder or header_folder in allowed
            or header in allowed)


def preprocess_command(entry):
    """The entry's compiler command turned into a preprocessing run that lists its headers."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    out = [args[0]]
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-E", "-H", "-o", os.devnull]


def search_folders(command, directory):
    """The quoted-include search folders of a command, in the compiler's order."""
    quote, plain = [], []
    i = 1
    while i < len(command):
        a = command[i]
        for flag, into in (("-iquote", quote), ("-I", plain)):
            if a == flag and i + 1 < len(command):
                into.append(command[i + 1])
                i += 1
            elif a.startswith(flag) and a != flag:
                into.append(a[len(flag):])
        i += 1
    return [os.path.join(directory, d) for d in quote + plain]


INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def spelled_includes(path):
    """The header names of a file's own #include lines, as written."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [name for _, name in INCLUDE_LINE.findall(f.read())]
    except OSError:
        return []


def written_edges(path, folders):
    """The edges of a file's own #include lines that resolve to a file."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    edges = []
    for kind, name in INCLUDE_LINE.findall(text):
        candidates = ([os.path.dirname(path)] if kind == '"' else []) + folders
        for folder in candidates:
            header = os.path.join(folder, name)
            if os.path.isfile(header):
                edges.append((path, os.path.realpath(header)))
                break
    return edges


def include_edges(entry):
    """(includer, header) pairs of one translation unit, as real paths, the (file, header name)
    pairs of every #include line of the files it opened, and an error text."""
    directory = entry["directory"]
    source = os.path.realpath(os.path.join(directory, entry["file"]))
    command = preprocess_command(entry)
    run = subprocess.run(command, cwd=directory, capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        return source, [], [], f"preprocessing {source} failed:\n{run.stderr.strip()}"
    stack = [source]
    edges = []
    for line in run.stderr.splitlines():
        m = re.match(r"^(\.+) (.+)$", line)
        if not m:
            continue
        depth = len(m.group(1))
        header = os.path.realpath(os.path.join(directory, m.group(2)))
        del stack[depth:]
        if len(stack) == depth:
            edges.append((stack[-1], header))
        stack.append(header)
    folders = search_folders(command, directory)
    opened = {source} | {header for _, header in edges}
    spelled = []
    for path in sorted(opened):
        edges.extend(written_edges(path, folders))
        spelled.extend((path, name) for name in spelled_includes(path))
    return source, sorted(set(edges)), spelled, None


def inside(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--doc", required=True)
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    source_dir = os.path.realpath(options.source_dir)
    build_dir = os.path.realpath(options.build_dir)

    try:
        rules = read_rules(options.doc)
        libraries = read_library_rules(options.doc, rules)
    except TableError as e:
        print(e, file=sys.stderr)
        return 2
    database = os.path.join(build_dir, "compile_commands.json")
    try:
        with open(database, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print(f"cannot read {database}: {e}", file=sys.stderr)
        return 2

    def ours(path):
        return inside(path, source_dir) and not inside(path, build_dir)

    units = [e for e in entries if ours(os.path.realpath(os.path.join(e["directory"], e["file"])))]
    if not units:
        print(f"{database}: no translation unit of {source_dir}", file=sys.stderr)
        return 2

    problems = set()
    checked = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for source, edges, spelled, error in pool.map(include_edges, units):
            if error:
                problems.add(error)
                continue
            for includer, name in spelled:
                if name not in libraries or not ours(includer):
                    continue
                rel_includer = os.path.relpath(includer, source_dir)
                includer_folder = folder_of(rel_includer, rules)
                if includer_folder not in libraries[name]:
                    problems.add(f"{rel_includer} includes {name}: only "
                                 f"{', '.join(sorted(libraries[name]))} may include it")
            for includer, header in edges:
                if not ours(includer) or not ours(header):
                    continue  # the system's headers and the build's generated ones
                checked += 1
                rel_includer = os.path.relpath(includer, source_dir)
                rel_header = os.path.relpath(header, source_dir)
                includer_folder = folder_of(rel_includer, rules)
                header_folder = folder_of(rel_header, rules)
                if includer_folder is None:
                    problems.add(f"{rel_includer}: its folder has no row in the table "
                                 f"(it includes {rel_header})")
                elif header_folder is None:
                    problems.add(f"{rel_header}: its folder has no row in the table "
                                 f"(included by {rel_includer})")
                elif not allowed_edge(includer_folder, rel_header, header_folder, rules):
                    may = rules[includer_folder]
                    problems.add(f"{rel_includer} includes {rel_header}: folder "
                                 f"'{includer_folder}' may include only its own files and "
                                 f"{', '.join(sorted(may)) or 'nothing else'}; "
                                 f"'{header_folder}' is not one of them")
    for p in sorted(problems):
        print(p, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include edge(s) break the table in {options.doc}", file=sys.stderr)
        return 1
    if checked == 0:
        print("no include edge between the project's files was found", file=sys.stderr)
        return 2
    print(f"{checked} include edges of {len(units)} translation units keep the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
