"""Makes a Windows icon (.ico) from a pixel drawing in text (see plotnix-icon.txt).

Usage: make_icon.py DRAWING.txt OUTPUT.ico [PREVIEW.png]

Each drawn size goes in as a 32-bit bitmap; 48 is the 16 drawing three times enlarged and 256
the 32 drawing eight times, without smoothing, the large one as PNG as Windows expects it. The
optional preview is the 256 image alone, to look at.
"""
import struct
import sys
import zlib

ENLARGED = {48: (16, 3), 256: (32, 8)}


def read_drawing(path):
    """{size: rows of RGBA tuples} from the drawing's palette and sizes."""
    palette, sizes, section, rows = {}, {}, None, None
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line == "palette":
                section = "palette"
            elif line.startswith("size "):
                section, rows = "size", []
                sizes[int(line.split()[1])] = rows
            elif section == "palette":
                letter, colour = line.split()
                palette[letter] = (0, 0, 0, 0) if colour == "transparent" else \
                    tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)) + (255,)
            elif section == "size":
                rows.append([palette[letter] for letter in line])
    for size, pixels in sizes.items():
        if len(pixels) != size or any(len(row) != size for row in pixels):
            raise SystemExit(f"{path}: size {size} is not {size} by {size}")
    return sizes


def enlarged(pixels, factor):
    return [[pixel for pixel in row for _ in range(factor)] for row in pixels for _ in range(factor)]


def bitmap(pixels):
    """An icon image as a bottom-up 32-bit bitmap with its mask of transparent pixels."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for r, g, b, a in row)
    mask_row_bytes = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(pixels):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (mask_row_bytes * 8 - 1 - x)
        mask += bits.to_bytes(mask_row_bytes, "big")
    return header + colours + mask


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(images):
    """The .ico file of {size: image bytes}, smallest first."""
    count = len(images)
    directory, data = b"", b""
    offset = 6 + 16 * count
    for size in sorted(images):
        image = images[size]
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return struct.pack("<HHH", 0, 1, count) + directory + data


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    drawn = read_drawing(sys.argv[1])
    pixels = dict(drawn)
    for size, (source, factor) in ENLARGED.items():
        pixels[size] = enlarged(drawn[source], factor)
    images = {size: png(image) if size == 256 else bitmap(image) for size, image in pixels.items()}
    with open(sys.argv[2], "wb") as out:
        out.write(icon(images))
    if len(sys.argv) == 4:
        with open(sys.argv[3], "wb") as out:
            out.write(png(pixels[256]))


if __name__ == "__main__":
    main()
