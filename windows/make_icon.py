#!/usr/bin/env python3
"""Makes kuvakalastamo.ico from the show's logo (a 320x200 grey picture, one byte a pixel):
the centred square, each icon pixel the average of the picture pixels it covers, as the
window's icon is made, at the sizes Windows shows programs at.

    make_icon.py qrv1.raw kuvakalastamo.ico
"""
import struct
import sys

WIDTH, HEIGHT = 320, 200
SIZES = (16, 32, 48, 64)


def square(grey, size):
    side = min(WIDTH, HEIGHT)
    left, top = (WIDTH - side) // 2, (HEIGHT - side) // 2
    rows = []
    for iy in range(size):
        y0 = top + iy * side // size
        y1 = max(y0 + 1, top + (iy + 1) * side // size)
        row = []
        for ix in range(size):
            x0 = left + ix * side // size
            x1 = max(x0 + 1, left + (ix + 1) * side // size)
            total = sum(grey[y * WIDTH + x] for y in range(y0, y1) for x in range(x0, x1))
            row.append(total // ((y1 - y0) * (x1 - x0)))
        rows.append(row)
    return rows


def bitmap(rows, size):
    # A BMP without its file header: height doubled for the AND mask, rows bottom-up, BGRA.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((v, v, v, 255)) for row in reversed(rows) for v in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        grey = f.read()
    if len(grey) != WIDTH * HEIGHT:
        sys.exit(f"make_icon.py: \"{sys.argv[1]}\" has {len(grey)} bytes, not {WIDTH * HEIGHT}")
    images = [bitmap(square(grey, s), s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[2], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
