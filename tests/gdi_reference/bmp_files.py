"""Plain BMP files for the Windows tests: written from stored pixel values, and read back as
stored values and as colours, so that two pictures can be compared pixel by pixel exactly as
they are stored."""

import struct

BI_RGB = 0
BI_BITFIELDS = 3

DEFAULT_MASKS = {16: (0x7C00, 0x03E0, 0x001F), 32: (0x00FF0000, 0x0000FF00, 0x000000FF)}


def row_bytes(width, bit_count):
    return (width * bit_count + 31) // 32 * 4


def pack_row(values, bit_count):
    """Packs stored values into one padded row: sub-byte pixels from the high bits down,
    multi-byte pixels little-endian."""
    out = bytearray(row_bytes(len(values), bit_count))
    for x, value in enumerate(values):
        if bit_count < 8:
            per_byte = 8 // bit_count
            shift = 8 - bit_count * (x % per_byte + 1)
            out[x // per_byte] |= (value & ((1 << bit_count) - 1)) << shift
        else:
            size = bit_count // 8
            out[x * size:(x + 1) * size] = value.to_bytes(size, "little")
    return bytes(out)


def write_bmp(path, rows, bit_count, palette=None, masks=None, top_down=False):
    """Writes a BMP file, bottom-up unless told otherwise. `rows` are lists of stored values,
    top row first; `palette` is a list of (r, g, b); `masks` (red, green, blue) makes a
    bit-field file."""
    height = len(rows)
    width = len(rows[0])
    palette = palette or []
    compression = BI_BITFIELDS if masks else BI_RGB
    extra = struct.pack("<3I", *masks) if masks else b""
    colours = b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in palette)
    pixels = b"".join(pack_row(row, bit_count) for row in (rows if top_down else reversed(rows)))
    offset = 14 + 40 + len(extra) + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1,
                       bit_count, compression,
                       len(pixels), 2835, 2835, len(palette), 0)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset))
        f.write(info + extra + colours + pixels)


def _widen(value, mask):
    """A channel of any width as 8 bits, its bits repeated so that full stays full."""
    if mask == 0:
        return 0
    shift = (mask & -mask).bit_length() - 1
    bits = bin(mask).count("1")
    value = (value & mask) >> shift
    if bits >= 8:
        return value >> (bits - 8)
    wide = 0
    filled = 0
    while filled < 8:
        wide = (wide << bits) | value
        filled += bits
    return (wide >> (filled - 8)) & 0xFF


class Picture:
    """An uncompressed BMP file as stored: its format, colour table and pixel values."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:2] != b"BM":
            raise ValueError(f"{path}: not a BMP file")
        offset = struct.unpack_from("<I", data, 10)[0]
        (header_size, self.width, height, _, self.bit_count, self.compression,
         _, _, _, colours_used, _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
        self.top_down = height < 0
        self.height = abs(height)
        if self.compression not in (BI_RGB, BI_BITFIELDS):
            raise ValueError(f"{path}: compressed pixels")
        after_header = 14 + header_size
        if self.compression == BI_BITFIELDS:
            if header_size >= 52:
                self.masks = struct.unpack_from("<3I", data, 14 + 40)
            else:
                self.masks = struct.unpack_from("<3I", data, after_header)
                after_header += 12
        else:
            self.masks = DEFAULT_MASKS.get(self.bit_count)
        self.palette = []
        if self.bit_count <= 8:
            count = colours_used or (1 << self.bit_count)
            for i in range(count):
                b, g, r, _ = struct.unpack_from("<4B", data, after_header + 4 * i)
                self.palette.append((r, g, b))
        stride = row_bytes(self.width, self.bit_count)
        self.rows = []
        for y in range(self.height):
            stored = y if self.top_down else self.height - 1 - y
            row = data[offset + stored * stride:offset + (stored + 1) * stride]
            self.rows.append(self._unpack(row))

    def _unpack(self, row):
        bits = self.bit_count
        if bits < 8:
            per_byte = 8 // bits
            return [(row[x // per_byte] >> (8 - bits * (x % per_byte + 1))) & ((1 << bits) - 1)
                    for x in range(self.width)]
        size = bits // 8
        return [int.from_bytes(row[x * size:(x + 1) * size], "little")
                for x in range(self.width)]

    def colour(self, value):
        if self.bit_count <= 8:
            return self.palette[value] if value < len(self.palette) else (0, 0, 0)
        if self.bit_count == 24:
            return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)
        return tuple(_widen(value, mask) for mask in self.masks)

    def format(self):
        """What must stay the same through a composition: the size, the depth, the masks
        and the colour table."""
        masks = self.masks if self.bit_count in (16, 32) else None
        return (self.width, self.height, self.bit_count, masks, tuple(self.palette))
