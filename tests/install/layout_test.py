#!/usr/bin/python3
"""Checks the trees that stage.sh installed: exactly the expected files, icons
of the size their folder names, a launcher entry whose Exec starts the
installed program (also under a prefix with a blank and quotes), and metainfo
that names the entry, the program and this version.

Usage: layout_test.py OUT_DIR   (VANTLE_VERSION and VANTLE_ICON_SIZES set)
       layout_test.py OUT_DIR --screenshots
The second form checks only that each screenshot of the metainfo is a file in
docs/screenshots/, and exits 77 (skipped) while that folder does not exist.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parents[2]
ENTRY = "share/applications/app.vantle.desktop"
METAINFO = "share/metainfo/app.vantle.metainfo.xml"
ICON_NAME = "app.vantle"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def expected_files(sizes):
    files = {"bin/vantle", "lib/vantle/vantle-desktop.so", ENTRY, METAINFO}
    files |= {f"share/icons/hicolor/{s}x{s}/apps/{ICON_NAME}.png" for s in sizes}
    return files


def installed_files(prefix):
    return {str(p.relative_to(prefix)) for p in prefix.rglob("*") if not p.is_dir()}


def png_header(path):
    """(width, height, colour type) from the IHDR chunk."""
    data = path.read_bytes()[:26]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    width, height = struct.unpack(">II", data[16:24])
    return width, height, data[25]


def entry_exec_argv(entry_path, group="Desktop Entry"):
    keys = GLib.KeyFile()
    keys.load_from_file(str(entry_path), GLib.KeyFileFlags.NONE)
    # get_string undoes the value escaping; the shell-like quoting is what a
    # launcher parses next.
    _, argv = GLib.shell_parse_argv(keys.get_string(group, "Exec"))
    return argv, keys.get_string("Desktop Entry", "Icon")


def check_prefix(prefix, exec_program, sizes):
    name = f"[{prefix}]"
    files = installed_files(prefix)
    expected = expected_files(sizes)
    check(files == expected,
          f"{name} unexpected files {sorted(files - expected)}, missing {sorted(expected - files)}")
    program = prefix / "bin/vantle"
    check(program.is_file() and os.access(program, os.X_OK), f"{name} bin/vantle is not an executable file")

    for size in sizes:
        icon = prefix / f"share/icons/hicolor/{size}x{size}/apps/{ICON_NAME}.png"
        if icon.is_file():
            header = png_header(icon)
            check(header == (size, size, 6), f"{name} {icon.name} at {size}: header {header}, want RGBA {size}x{size}")

    if (prefix / ENTRY).is_file():
        argv, icon = entry_exec_argv(prefix / ENTRY)
        check(argv == [exec_program], f"{name} Exec parses to {argv}, want [{exec_program!r}]")
        check(icon == ICON_NAME, f"{name} Icon={icon}, want {ICON_NAME}")
        # The launcher's actions hand their request to the running program.
        for action, option in (("Toggle", "--toggle"), ("Settings", "--settings")):
            argv, _ = entry_exec_argv(prefix / ENTRY, f"Desktop Action {action}")
            check(argv == [exec_program, option], f"{name} action {action} parses to {argv}")


def check_metainfo(path, version):
    root = ElementTree.parse(path).getroot()
    launchable = root.find("launchable[@type='desktop-id']")
    check(launchable is not None and launchable.text == Path(ENTRY).name,
          f"metainfo launchable {None if launchable is None else launchable.text}")
    binaries = [b.text for b in root.findall("provides/binary")]
    check(binaries == ["vantle"], f"metainfo provides binaries {binaries}")
    releases = [r.get("version") for r in root.findall("releases/release")]
    check(releases[:1] == [version], f"metainfo newest release {releases[:1]}, want {version}")
    rating = root.find("content_rating")
    check(rating is not None and rating.get("type", "").startswith("oars-"), "metainfo has no OARS content rating")


def check_screenshots(path):
    """Each screenshot is published from docs/screenshots/ under its own name."""
    root = ElementTree.parse(path).getroot()
    shots = [image.text.strip() for image in root.findall("screenshots/screenshot/image")]
    check(len(shots) > 0, "metainfo lists no screenshots")
    for url in shots:
        check(url.startswith("https://"), f"screenshot {url} is not an https address")
        check((SOURCE_DIR / "docs/screenshots" / url.rsplit("/", 1)[-1]).is_file(),
              f"screenshot {url} has no file in docs/screenshots/")


def main():
    out = Path(sys.argv[1]).resolve()
    metainfo = out / "root/usr" / METAINFO
    if sys.argv[2:] == ["--screenshots"]:
        if not (SOURCE_DIR / "docs/screenshots").is_dir():
            print("docs/screenshots/ does not exist yet: screenshots not checked")
            sys.exit(77)
        check_screenshots(metainfo)
    else:
        sizes = [int(s) for s in os.environ["VANTLE_ICON_SIZES"].split()]
        check_prefix(out / "root/usr", "/usr/bin/vantle", sizes)
        odd = out / "odd prefix/it's \"here\""
        check_prefix(odd, str(odd / "bin/vantle"), sizes)
        if metainfo.is_file():
            check_metainfo(metainfo, os.environ["VANTLE_VERSION"])
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print("install layout: passed")


if __name__ == "__main__":
    main()
