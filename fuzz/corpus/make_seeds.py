#!/usr/bin/env python3
"""Writes seed inputs for the fuzz targets: small S3M modules that reach the
loader's checks and most of the sequencer's effects within one second, and
small title pictures (whole, and broken in the ways the decoder reports)."""
import os
import struct
import sys


def build(orders, instruments, patterns, channels=2, speed=6, tempo=125):
    m = bytearray(0x60)
    struct.pack_into("<HHH", m, 0x20, len(orders), len(instruments), len(patterns))
    m[0x1D] = 16
    m[0x2C:0x30] = b"SCRM"
    m[0x30], m[0x31], m[0x32] = 64, speed, tempo
    for c in range(32):
        m[0x40 + c] = (0 if c % 2 == 0 else 8) if c < channels else 0xFF
    m += bytes(orders)
    ins_ptrs = len(m)
    m += bytes(2 * len(instruments))
    pat_ptrs = len(m)
    m += bytes(2 * len(patterns))

    def align():
        m.extend(bytes(-len(m) % 16))

    for i, (length, loop, volume, c2spd, fill) in enumerate(instruments):
        align()
        header = len(m)
        struct.pack_into("<H", m, ins_ptrs + 2 * i, header // 16)
        m.extend(bytes(0x50))
        m[header] = 1
        struct.pack_into("<HxxHxxHxx", m, header + 0x10, length, loop[0] if loop else 0, loop[1] if loop else 0)
        m[header + 0x1C] = volume
        m[header + 0x1F] = 1 if loop else 0
        struct.pack_into("<H", m, header + 0x20, c2spd)
        align()
        struct.pack_into("<H", m, header + 0x0E, len(m) // 16)
        m.extend(bytes((fill(k) & 0xFF for k in range(length))))
    for p, rows in enumerate(patterns):
        align()
        start = len(m)
        struct.pack_into("<H", m, pat_ptrs + 2 * p, start // 16)
        m.extend(bytes(2))
        for r in range(64):
            for ch, note, ins, vol, cmd, info in rows.get(r, []):
                what = ch | (0x20 if note is not None else 0) | (0x40 if vol is not None else 0) | (0x80 if cmd else 0)
                m.append(what)
                if note is not None:
                    m += bytes([note, ins])
                if vol is not None:
                    m.append(vol)
                if cmd:
                    m += bytes([ord(cmd) - ord("A") + 1, info])
            m.append(0)
        struct.pack_into("<H", m, start, len(m) - start)
    align()
    return bytes(m)


def saw(k):
    return k * 8


def square(k):
    return 0x40 if k & 16 else 0xC0


C4 = 0x40
songs = {
    # One note on two channels, a looped sample.
    "two_channels.s3m": build([0, 0xFF], [(64, (0, 64), 64, 8363, saw)],
                              [{0: [(0, C4, 1, None, None, 0), (1, C4 + 4, 1, 32, None, 0)]}], speed=3),
    # Effects on every row: slides, vibrato, portamento, arpeggio, retrigger, offset.
    "effects.s3m": build([0, 1, 0xFE, 0, 0xFF], [(48, (8, 48), 50, 8363, square), (32, None, 64, 16726, saw)], [
        {0: [(0, C4, 1, None, "D", 0x0F)], 1: [(0, None, 0, None, "D", 0xF1)], 2: [(1, C4 + 2, 2, 40, "E", 0x10)],
         3: [(1, C4 + 7, 2, None, "G", 0x20)], 4: [(0, None, 0, None, "H", 0x44)], 5: [(0, None, 0, None, "J", 0x37)],
         6: [(1, C4, 2, None, "Q", 0x03)], 7: [(0, C4 + 12, 1, None, "O", 0x01)], 8: [(1, None, 0, None, "K", 0x01)],
         9: [(0, 0xFE, 0, None, None, 0)], 10: [(0, C4, 1, None, "F", 0x08)], 12: [(1, None, 0, None, "C", 0x02)]},
        {0: [(0, C4 - 12, 2, 64, "A", 0x03)], 2: [(1, C4, 1, None, "T", 0x60)], 4: [(0, None, 0, None, "L", 0x23)],
         6: [(1, None, 0, None, "B", 0x00)]},
    ], speed=2, tempo=140),
    # Nine channels with a note every row, as the magazine's song plays.
    "nine_channels.s3m": build([0, 0xFF], [(32, (0, 32), 48, 8363, square)],
                               [{r: [(c, C4 + (r + c) % 12, 1, None, "D", 0x01) for c in range(9)] for r in range(64)}],
                               channels=9, speed=1),
    # The loader's refusals: cut inside the order list, an instrument past the end.
    "cut_short.s3m": build([0, 0xFF], [(16, None, 64, 8363, saw)], [{}])[:0x61],
    "no_pattern.s3m": build([0xFE, 0xFF], [(16, None, 64, 8363, saw)], [{}]),
}


def past_the_card():
    """Seventeen instruments sharing one 62,000-byte sample: 1,062,704 bytes
    of card memory in a 63 KB file, so the player's warning for samples past
    the card's end is within the checker target's reach."""
    m = bytearray(build([0, 0xFF], [(62000, None, 64, 8363, saw)] + [(0, None, 64, 8363, saw)] * 16, [{}]))
    first = struct.unpack_from("<H", m, 0x62)[0] * 16
    for i in range(1, 17):
        header = struct.unpack_from("<H", m, 0x62 + 2 * i)[0] * 16
        m[header + 0x0D:header + 0x20] = m[first + 0x0D:first + 0x20]
    return bytes(m)


songs["past_the_card.s3m"] = past_the_card()



def title(runs, marker=True, palette=768):
    """A 320 x 240 PCX: a 128-byte header, `runs` as (count, value) pairs
    (count 0 = one literal pixel), the 0Ch marker and a palette."""
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into("<HHHH", header, 4, 0, 0, 319, 239)
    header[65] = 1
    struct.pack_into("<H", header, 66, 320)
    data = bytearray()
    for count, value in runs:
        data += bytes([value]) if count == 0 else bytes([0xC0 | count, value])
    tail = (bytes([0x0C]) if marker else b"") + bytes((k * 7) & 0x3F for k in range(palette))
    return bytes(header) + bytes(data) + tail


WHOLE = [(63, (k // 40) & 0x3F) for k in range(76800 // 63)] + [(76800 % 63, 1)]
titles = {
    "whole.pcx": title(WHOLE),
    "literals_then_runs.pcx": title([(0, k & 0x3F) for k in range(318)] + WHOLE[:-6]),
    "run_past_end.pcx": title(WHOLE[:-1] + [(63, 2)]),
    "no_marker.pcx": title(WHOLE, marker=False, palette=16),
    "short_palette.pcx": title(WHOLE, palette=40),
}

here = os.path.dirname(os.path.abspath(__file__))
for folder, files in (("song", songs), ("title_picture", titles)):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(here, folder, name), "wb") as f:
            f.write(data)
