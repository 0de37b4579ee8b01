#!/usr/bin/env python3
"""The include-layer check on a small tree of its own: it finds a forbidden edge, a file of a
folder without a row, a table that names an unknown folder and a library header included outside
the folders its table names, and passes a tree that keeps its tables. Run with the C compiler as the environment's CC."""

import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_layers.py")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(textwrap.dedent(text))


class IncludeLayers(unittest.TestCase):
    def run_check(self, table_rows, files, units, library_rows=()):
        """Runs the check on a tree of files with the given tables; answers (status, stderr).
        The outside library's header "libx.h" lies in the build folder, outside the tree."""
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                write(os.path.join(root, name), text)
            libraries = ("\n### Who may include a library's header\n\n| header | who |\n"
                         "|---|---|\n" + "".join(r + "\n" for r in library_rows)
                         if library_rows else "")
            write(os.path.join(root, "docs", "architecture.md"),
                  "# Notes\n\n### Who may include whom\n\n| folder | may include | never |\n"
                  "|---|---|---|\n" + "".join(r + "\n" for r in table_rows) + "\nAfter.\n" +
                  libraries)
            build = os.path.join(root, "build")
            write(os.path.join(build, "include", "libx.h"), "#pragma once\nint libx(void);\n")
            compiler = os.environ.get("CC", "cc")
            entries = [{"directory": build, "file": os.path.join(root, u),
                        "command": f"{compiler} -I{root} -I{root}/low -I{build}/include "
                                   f"-o x.o -c {root}/{u}"}
                       for u in units]
            with open(os.path.join(build, "compile_commands.json"), "w") as f:
                json.dump(entries, f)
            run = subprocess.run([sys.executable, CHECK, "--source-dir", root, "--build-dir",
                                  build, "--doc", os.path.join(root, "docs", "architecture.md")],
                                 capture_output=True, text=True, timeout=120)
            return run.returncode, run.stderr

    TREE = {
        "low/low.h": "#pragma once\nint low(void);\n",
        "low/low.c": '#include "low.h"\nint low(void) { return 1; }\n',
        "high/high.h": '#pragma once\n#include "low.h"\nint high(void);\n',
        "high/high.c": '#include "high/high.h"\nint high(void) { return low(); }\n',
    }

    def test_a_tree_that_keeps_its_table_passes(self):
        status, err = self.run_check(["| `low` | the C library | |", "| `high` | `low` | |"],
                                     self.TREE, ["low/low.c", "high/high.c"])
        self.assertEqual(status, 0, err)

    def test_findings(self):
        upward = dict(self.TREE)
        upward["low/low.c"] = '#include "high/high.h"\nint low(void) { return 1; }\n'
        nested = dict(self.TREE)
        # The forbidden edge is one level down: low.h, included through an allowed header.
        nested["low/low.h"] = '#pragma once\n#include "high/high.h"\nint low(void);\n'
        nested["low/low.c"] = '#include "low.h"\nint low(void) { return 1; }\n'
        nested["high/high.h"] = "#pragma once\nint high(void);\n"
        # The forbidden edge is to a header the unit has already read, which the compiler does
        # not open again.
        again = dict(self.TREE)
        again["low/again.h"] = '#pragma once\n#include "high/high.h"\n'
        again["high/high.c"] = '#include "high/high.h"\n#include "low/again.h"\n'
        stray = dict(self.TREE)
        stray["other/other.c"] = '#include "low.h"\n'
        cases = [
            ("an edge the table forbids", ["| `low` | the C library | |", "| `high` | `low` |"],
             upward, ["low/low.c"], 1,
             "low/low.c includes high/high.h: folder 'low' may include only its own files"),
            ("a forbidden edge in a header", ["| `low` | | |", "| `high` | `low` |"],
             nested, ["low/low.c"], 1, "low/low.h includes high/high.h"),
            ("a forbidden edge to a header read before", ["| `low` | | |", "| `high` | `low` |"],
             again, ["high/high.c"], 1, "low/again.h includes high/high.h"),
            ("a file allowed by name only", ["| `low` | `high/other.h` | |", "| `high` | `low` |"],
             upward, ["low/low.c"], 1, "'high' is not one of them"),
            ("a folder without a row", ["| `low` | | |", "| `high` | `low` |"],
             stray, ["other/other.c"], 1, "other/other.c: its folder has no row in the table"),
            ("a rule naming no folder of the table", ["| `low` | `nowhere` | |"],
             self.TREE, ["low/low.c"], 2, "'nowhere', which is in no folder of the table"),
            ("a table without rows", [], self.TREE, ["low/low.c"], 2, "has no rows"),
        ]
        for name, rows, files, units, want_status, want_text in cases:
            with self.subTest(name):
                status, err = self.run_check(rows, files, units)
                self.assertEqual(status, want_status, err)
                self.assertIn(want_text, err)

    def test_a_library_header_only_where_its_table_allows(self):
        tree = dict(self.TREE)
        tree["low/low.c"] = '#include <libx.h>\n#include "low.h"\nint low(void) { return 1; }\n'
        # The second include of the header is not opened again by the compiler.
        tree["high/high.c"] = ('#include "high/high.h"\n#include "low/low.c"\n'
                               '#include <libx.h>\n')
        layers = ["| `low` | the C library | |", "| `high` | `low` | |"]
        cases = [
            ("included by the folder allowed", ["| `libx.h` (the x library) | `low` |"],
             ["low/low.c"], 0, ""),
            ("included elsewhere", ["| `libx.h` | `low` |"], ["high/high.c"], 1,
             "high/high.c includes libx.h: only low may include it"),
            ("a row naming no folder of the table", ["| `libx.h` | `nowhere` |"], ["low/low.c"],
             2, "'nowhere', which is no folder of the table"),
        ]
        for name, rows, units, want_status, want_text in cases:
            with self.subTest(name):
                status, err = self.run_check(layers, tree, units, rows)
                self.assertEqual(status, want_status, err)
                self.assertIn(want_text, err)

    def test_the_word_everything_allows_every_folder(self):
        upward = dict(self.TREE)
        upward["low/low.c"] = '#include "high/high.h"\nint low(void) { return 1; }\n'
        status, err = self.run_check(["| `low` | everything | |", "| `high` | `low` | |"],
                                     upward, ["low/low.c"])
        self.assertEqual(status, 0, err)


if __name__ == "__main__":
    unittest.main()
