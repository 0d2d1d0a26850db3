#!/usr/bin/env python3
"""Draws Varnolt's icons and writes them to res/icons/*.ico (256-colour icons with a mask).

Each icon is a list of filled shapes painted in order on a grid of its pixel size; every pixel is
sampled 4 x 4 times, a pixel more than half covered is opaque, and its colour is the average of the
shapes that cover its samples. Run it from anywhere: python3 scripts/make-icons.py
"""
import math
import os
import struct

SAMPLES = 4

# The program's colours.
INK = (58, 70, 86)
PAPER = (255, 255, 255)
PAPER_BACK = (214, 222, 232)
PAPER_SHADE = (236, 240, 245)
TEXT = (47, 111, 208)
TEXT_LIGHT = (132, 170, 226)
FOLDER = (242, 193, 78)
FOLDER_LIGHT = (250, 218, 130)
FOLDER_DARK = (176, 128, 32)
ARROW = (46, 150, 80)
ARROW_DARK = (28, 104, 54)
GLASS = (196, 226, 250)
HANDLE = (120, 74, 40)


def rect(x0, y0, x1, y1, colour):
    return ("poly", [(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour)


def poly(points, colour):
    return ("poly", points, colour)


def circle(cx, cy, r, colour):
    return ("circle", (cx, cy, r), colour)


def line(x0, y0, x1, y1, width, colour):
    """A straight stroke of the given width as a quadrilateral."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)


def inside(shape, x, y):
    kind, data, _ = shape
    if kind == "circle":
        cx, cy, r = data
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    crossings = 0
    points = data
    for i in range(len(points)):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            crossings += 1
    return crossings % 2 == 1


def scaled(shapes, factor):
    out = []
    for kind, data, colour in shapes:
        if kind == "circle":
            cx, cy, r = data
            out.append((kind, (cx * factor, cy * factor, r * factor), colour))
        else:
            out.append((kind, [(x * factor, y * factor) for x, y in data], colour))
    return out


def render(shapes, width, height):
    """Rows of pixels, top row first: an (r, g, b) colour or None where transparent."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            covered, total = 0, [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape in shapes:
                        if inside(shape, x, y):
                            colour = shape[2]
                    if colour is not None:
                        covered += 1
                        for c in range(3):
                            total[c] += colour[c]
            if covered * 2 > SAMPLES * SAMPLES:
                row.append(tuple(round(t / covered) for t in total))
            else:
                row.append(None)
        rows.append(row)
    return rows


def palette_of(images):
    """At most 255 colours for the images, coarsened until they fit; index 0 stays black."""
    step = 1
    while True:
        colours = set()
        for rows in images:
            for row in rows:
                for pixel in row:
                    if pixel is not None:
                        colours.add(tuple(min(255, (c + step // 2) // step * step) for c in pixel))
        if len(colours) <= 255:
            return step, [(0, 0, 0)] + sorted(colours)
        step *= 2


def icon_image(rows, step, palette):
    height, width = len(rows), len(rows[0])
    index = {colour: i for i, colour in enumerate(palette)}
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette + [(0, 0, 0)] * (256 - len(palette)))
    colour_rows, mask_rows = [], []
    for row in reversed(rows):  # bitmaps are stored bottom row first
        indices = bytearray()
        for pixel in row:
            if pixel is None:
                indices.append(0)
            else:
                indices.append(index[tuple(min(255, (c + step // 2) // step * step) for c in pixel)])
        indices += bytes(-len(indices) % 4)
        colour_rows.append(bytes(indices))
        mask = bytearray((width + 31) // 32 * 4)
        for x, pixel in enumerate(row):
            if pixel is None:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(mask))
    return header + colours + b"".join(colour_rows) + b"".join(mask_rows)


def write_icon(path, images):
    step, palette = palette_of(images)
    blobs = [icon_image(rows, step, palette) for rows in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for rows, blob in zip(images, blobs):
        width, height = len(rows[0]), len(rows)
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 8, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def page(x0, y0, x1, y1, fill=PAPER, fold=0.0):
    """A sheet of paper with an outline one pixel wide and an optional folded top-right corner."""
    if fold:
        outer = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
        inner = [(x0 + 1, y0 + 1), (x1 - fold - 0.4, y0 + 1), (x1 - 1, y0 + fold + 0.4), (x1 - 1, y1 - 1),
                 (x0 + 1, y1 - 1)]
        flap = [(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]
        return [poly(outer, INK), poly(inner, fill), poly(flap, PAPER_BACK)]
    return [rect(x0, y0, x1, y1, INK), rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)]


def text_lines(x0, x1, ys, colour=TEXT, height=1.0):
    return [rect(x0, y, x1, y + height, colour) for y in ys]


def arrow_right(x0, x1, cy, colour=ARROW):
    """A bold arrow pointing right, its head 3 pixels long."""
    return [rect(x0, cy - 1, x1 - 3, cy + 1, colour), poly([(x1 - 3.5, cy - 3), (x1, cy), (x1 - 3.5, cy + 3)], colour)]


def browse():  # an open folder, 16 x 14
    return [
        poly([(0.5, 1.5), (5.5, 1.5), (7, 3), (14.5, 3), (14.5, 13.5), (0.5, 13.5)], FOLDER_DARK),
        poly([(1.5, 2.5), (5, 2.5), (6.5, 4), (13.5, 4), (13.5, 12.5), (1.5, 12.5)], FOLDER),
        poly([(3.5, 6), (15.8, 6), (13.5, 13.5), (0.5, 13.5)], FOLDER_DARK),
        poly([(4.2, 7), (14.5, 7), (12.8, 12.5), (1.8, 12.5)], FOLDER_LIGHT),
    ]


def view():  # a magnifying glass, 16 x 16
    return [
        line(9.5, 9.5, 14.8, 14.8, 3.2, HANDLE),
        circle(6.5, 6.5, 5.8, INK),
        circle(6.5, 6.5, 4.4, GLASS),
        poly([(4, 3.4), (6.5, 2.6), (5.6, 4.2), (3.6, 5.6)], PAPER),
    ]


def merge():  # two sheets joined into one, 16 x 16
    return (page(0, 0, 6, 7) + page(0, 9, 6, 16) + arrow_right(5.5, 10.5, 8)
            + page(10, 1, 16, 15, fill=PAPER) + text_lines(11.5, 14.5, [4, 7, 10]))


def split():  # one sheet parted into two, 16 x 16
    return (page(0, 1, 6, 15) + text_lines(1.5, 4.5, [4, 7, 10]) + arrow_right(5.5, 10.5, 8)
            + page(10, 0, 16, 7) + page(10, 9, 16, 16))


def dump():  # a sheet listing its structure, 16 x 16
    return page(2, 0, 14, 16, fold=4) + [
        rect(4, 3, 9, 4, TEXT), rect(5, 6, 12, 7, TEXT_LIGHT), rect(5, 8.5, 11, 9.5, TEXT_LIGHT),
        rect(4, 11, 9, 12, TEXT), rect(5, 13, 12, 14, TEXT_LIGHT)]


def application():  # a stack of scanned pages, drawn on a 32 grid
    back = page(9, 1, 30, 24, fill=PAPER_BACK)
    middle = page(5.5, 4.5, 26.5, 27.5, fill=PAPER_SHADE)
    front = page(2, 8, 23, 31, fold=5)
    picture = [rect(5, 12, 14, 19, TEXT_LIGHT), poly([(5, 19), (8.5, 14.5), (11, 17), (12.5, 15.5), (14, 19)], TEXT)]
    lines = text_lines(15.5, 19.5, [12, 14.5, 17]) + text_lines(5, 20, [22, 24.5, 27], height=1.2)
    badge = [circle(25, 25, 6.5, ARROW_DARK), circle(25, 25, 5.3, ARROW)] + [
        rect(22, 24, 26.5, 26, PAPER), poly([(26, 21.5), (29.3, 25), (26, 28.5)], PAPER)]
    return back + middle + front + picture + lines + badge


ICONS = {
    "app.ico": [(application, 64, 64, 2.0), (application, 48, 48, 1.5), (application, 32, 32, 1.0)],
    "browse.ico": [(browse, 16, 14, 1.0)],
    "view.ico": [(view, 16, 16, 1.0)],
    "merge.ico": [(merge, 16, 16, 1.0)],
    "split.ico": [(split, 16, 16, 1.0)],
    "dump.ico": [(dump, 16, 16, 1.0)],
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "icons")
    os.makedirs(folder, exist_ok=True)
    for name, sizes in ICONS.items():
        images = [render(scaled(draw(), factor), width, height) for draw, width, height, factor in sizes]
        write_icon(os.path.join(folder, name), images)


if __name__ == "__main__":
    main()
