#!/usr/bin/env python3
"""Fails when a file under src/ includes from a folder it may not use.

Usage: check_layers.py SRC_DIR FOLDER=LOWER,LOWER ... [main=LOWER,...]

Each argument names a folder of SRC_DIR and the folders it links directly
(CMakeLists.txt passes its `vantle_layer` list). A folder may include from
itself and from every folder it reaches through those links; nothing else.
A name without a folder stands for the file of that name directly in
SRC_DIR ("main" for SRC_DIR/main.cpp); FOLDER/NAME for one file of a folder
that is built apart from the folder's library (gtk/desktop_main). A folder
missing from the list, or a folder that reaches itself, is an error too.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.MULTILINE)


def reachable(links, folder, seen=None):
    seen = set() if seen is None else seen
    for lower in links.get(folder, ()):
        if lower not in seen:
            seen.add(lower)
            reachable(links, lower, seen)
    return seen


def main(argv):
    src = pathlib.Path(argv[1])
    links = {}
    for spec in argv[2:]:
        folder, _, lower = spec.partition("=")
        links[folder] = [name for name in lower.split(",") if name]

    faults = []
    for folder in links:
        if folder in reachable(links, folder):
            faults.append(f"{folder}: links back to itself")
    allowed = {folder: reachable(links, folder) | {folder} for folder in links}

    def layer_of(path):
        own = f"{path.parent.name}/{path.stem}"
        return own if own in links else path.parent.name

    files = [(layer_of(path), path) for path in src.glob("*/*") if path.suffix in {".h", ".cpp", ".in"}]
    files += [(path.stem, path) for path in src.glob("*.cpp")]
    folders = {path.parent.name for _, path in files if path.parent != src}
    for folder in sorted(folders - set(links)):
        faults.append(f"src/{folder}/: not in the layer list")

    for folder, path in sorted(files):
        if folder not in allowed:
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if included in folders and included not in allowed[folder]:
                faults.append(f"{path.relative_to(src.parent)}: includes from {included}/, "
                              f"which {folder} does not link")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
