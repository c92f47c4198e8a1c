#!/usr/bin/python3
"""Draws Vantle's product image, icons/vantle.png (1024 x 1024 RGBA).

A rounded square in deep blue with a white "V" whose point holds a keyhole.
Run once after a change to the design and commit the PNG:
    /usr/bin/python3 tools/draw_icon.py icons/vantle.png
Needs python3-cairo.
"""
import math
import sys

import cairo

SIZE = 1024


def rounded_square(cr, x, y, side, radius):
    cr.new_sub_path()
    cr.arc(x + side - radius, y + radius, radius, -math.pi / 2, 0)
    cr.arc(x + side - radius, y + side - radius, radius, 0, math.pi / 2)
    cr.arc(x + radius, y + side - radius, radius, math.pi / 2, math.pi)
    cr.arc(x + radius, y + radius, radius, math.pi, 3 * math.pi / 2)
    cr.close_path()


def draw(path):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, SIZE, SIZE)
    cr = cairo.Context(surface)

    rounded_square(cr, 64, 64, SIZE - 128, 200)
    background = cairo.LinearGradient(0, 64, 0, SIZE - 64)
    background.add_color_stop_rgb(0, 0.16, 0.36, 0.92)
    background.add_color_stop_rgb(1, 0.07, 0.16, 0.48)
    cr.set_source(background)
    cr.fill()

    # The "V": two strokes meeting low in the middle.
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_line_width(112)
    cr.set_source_rgb(1, 1, 1)
    cr.move_to(268, 270)
    cr.line_to(512, 770)
    cr.line_to(756, 270)
    cr.stroke()

    # The keyhole, cut out of the V's point.
    cr.set_source(background)
    cr.arc(512, 560, 58, 0, 2 * math.pi)
    cr.fill()
    cr.move_to(484, 580)
    cr.line_to(540, 580)
    cr.line_to(556, 700)
    cr.line_to(468, 700)
    cr.close_path()
    cr.fill()

    surface.write_to_png(path)


if __name__ == "__main__":
    draw(sys.argv[1] if len(sys.argv) > 1 else "icons/vantle.png")
