#!/usr/bin/env python3
"""Draws the hand cursor of Varnolt's links and writes it to res/cursors/hand.cur.

A 32 x 32 monochrome cursor: a hand pointing up, its hot spot (6, 0) at the tip of the index
finger. In the drawing 'B' is black, 'W' white and '.' transparent.
Run it from anywhere: python3 scripts/make-cursor.py
"""
import os
import struct

HOT_SPOT = (6, 0)
SIZE = 32

HAND = [
    "......BB",
    ".....BWWB",
    ".....BWWB",
    ".....BWWB",
    ".....BWWB",
    ".....BWWBBB",
    ".....BWWBWWBBB",
    ".....BWWBWWBWWBB",
    ".....BWWBWWBWWBWB",
    ".BB..BWWBWWBWWBWWB",
    "BWWB.BWWWWWWWWWWWB",
    "BWWWBBWWWWWWWWWWWB",
    ".BWWWBWWWWWWWWWWWB",
    "..BWWWWWWWWWWWWWWB",
    "..BWWWWWWWWWWWWWWB",
    "...BWWWWWWWWWWWWWB",
    "...BWWWWWWWWWWWWB",
    "....BWWWWWWWWWWWB",
    "....BWWWWWWWWWWB",
    ".....BWWWWWWWWWB",
    ".....BWWWWWWWWWB",
    ".....BBBBBBBBBBB",
]


def pixel(x, y):
    row = HAND[y] if y < len(HAND) else ""
    return row[x] if x < len(row) else "."


def mask_rows(bit_of):
    """The 32 rows of a 1-bit mask, bottom row first, each padded to 4 bytes."""
    rows = []
    for y in reversed(range(SIZE)):
        value = 0
        for x in range(SIZE):
            value = value << 1 | bit_of(pixel(x, y))
        rows.append(struct.pack(">I", value))
    return b"".join(rows)


def cursor_file():
    # Monochrome cursor: AND 1 is transparent; AND 0 shows the XOR bit (0 black, 1 white).
    xor_mask = mask_rows(lambda p: 1 if p == "W" else 0)
    and_mask = mask_rows(lambda p: 1 if p == "." else 0)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor_mask) + len(and_mask), 0, 0, 2, 2)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + xor_mask + and_mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, HOT_SPOT[0], HOT_SPOT[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    assert pixel(*HOT_SPOT) == "B", "the hot spot must lie on the finger tip"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "res", "cursors", "hand.cur")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(cursor_file())


if __name__ == "__main__":
    main()
