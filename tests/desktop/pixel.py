#!/usr/bin/python3
"""Prints the red, green and blue values (0-255) of one screen pixel:
pixel.py X Y"""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

x, y = int(sys.argv[1]), int(sys.argv[2])
pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, 1, 1)
data = pixbuf.get_pixels()
print(data[0], data[1], data[2])
