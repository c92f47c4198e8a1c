#!/usr/bin/python3
"""Renders the product image at the sizes of the hicolor icon theme.

    /usr/bin/python3 tools/render_icons.py icons/vantle.png OUT_DIR NAME SIZE...

writes OUT_DIR/<SIZE>x<SIZE>/apps/NAME.png for each size, scaled down from
the 1024 x 1024 image with gdk-pixbuf's best filter. Run by the build, so the
one committed image stays the only source of every icon.
Needs python3-gi and gir1.2-gdkpixbuf-2.0.
"""
import os
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    source, out_dir, name, sizes = argv[1], argv[2], argv[3], [int(s) for s in argv[4:]]
    image = GdkPixbuf.Pixbuf.new_from_file(source)
    if image.get_width() != image.get_height():
        sys.exit(f"{source} is {image.get_width()}x{image.get_height()}, not square")
    for size in sizes:
        if not 0 < size <= image.get_width():
            sys.exit(f"cannot render {size}px from a {image.get_width()}px image")
        folder = os.path.join(out_dir, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        scaled = image.scale_simple(size, size, GdkPixbuf.InterpType.HYPER)
        # Written beside the target and renamed, so an interrupted build
        # leaves no truncated icon that looks up to date.
        target = os.path.join(folder, f"{name}.png")
        scaled.savev(target + ".part", "png", [], [])
        os.replace(target + ".part", target)


if __name__ == "__main__":
    main(sys.argv)
