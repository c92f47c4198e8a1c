#!/usr/bin/env python3
"""Fails when the command table of docs/architecture.md and the sources disagree.

Usage: check_command_table.py ROOT

Every row of the table ("| `name` | runs on | `src/...cpp` |") must name a
file that holds the command's name as a string literal, and every command
declared under src/ with a literal name (`command("name", RunsOn::...` or
`Command{"name", RunsOn::...`) must have a row naming that file.
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`([a-z_]+)`\s*\|[^|]*\|\s*`(src/[^`]+)`\s*\|\s*$", re.MULTILINE)
DECLARED = re.compile(r'\b(?:command\(|Command\{)\s*"([a-z_]+)"\s*,\s*RunsOn::')
NAMED = re.compile(r'constexpr const char\* [A-Z_]+_COMMAND = "([a-z_]+)";')


def main(argv):
    root = pathlib.Path(argv[1])
    rows = {name: path for name, path in ROW.findall((root / "docs/architecture.md").read_text(encoding="utf-8"))}
    faults = []
    for name, path in sorted(rows.items()):
        file = root / path
        if not file.is_file():
            faults.append(f"{name}: {path} does not exist")
        elif f'"{name}"' not in file.read_text(encoding="utf-8"):
            faults.append(f"{name}: {path} does not declare it")
    for file in sorted((root / "src").rglob("*.cpp")):
        text = file.read_text(encoding="utf-8")
        # A name given through a *_COMMAND constant is declared where the constant is.
        for name in DECLARED.findall(text) + NAMED.findall(text):
            path = str(file.relative_to(root))
            if rows.get(name) != path:
                faults.append(f"{name}: declared in {path}, not in the table with that file")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
