#!/usr/bin/env python3
"""Writes a Word 97 document of about 20 MiB for the text-extraction benchmark.

The formatting streams come from the small committed fixture; its text range is replaced by
~10 million UTF-16 characters (Chinese and Latin paragraphs) and its one-piece piece table is
stretched to match. The container uses 512-byte sectors (what
catdoc reads), so the FAT's sectors beyond the header's 109 are listed in DIFAT sectors.
"""
import struct
import sys
from pathlib import Path

FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
SECTOR = 512
DIFSECT = 0xFFFFFFFC


def compound_file(streams):
    """Streams of at least 4096 bytes only (no mini stream needed)."""
    sectors, fat = [], []

    def chain(data):
        count = -(-len(data) // SECTOR)
        first = len(sectors)
        for i in range(count):
            sectors.append(data[i * SECTOR : (i + 1) * SECTOR].ljust(SECTOR, b"\0"))
            fat.append(END if i == count - 1 else first + i + 1)
        return first

    starts = [chain(data) for _, data in streams]

    def entry(name, kind, start, size, right, child):
        raw = name.encode("utf-16-le")
        return (
            raw.ljust(64, b"\0")
            + struct.pack("<HBB", len(raw) + 2, kind, 1)
            + struct.pack("<III", FREE, right, child)
            + b"\0" * 36
            + struct.pack("<III", start, size, 0)
        )

    n = len(streams)
    directory = entry("Root Entry", 5, END, 0, FREE, 1)
    for i, (name, data) in enumerate(streams, start=1):
        directory += entry(name, 2, starts[i - 1], len(data), i + 1 if i < n else FREE, FREE)
    dir_start = chain(directory)
    per = SECTOR // 4
    fat_count = difat_count = 0
    while True:
        difat_count = -(-max(0, fat_count - 109) // (per - 1))
        if -(-(len(fat) + fat_count + difat_count) // per) <= fat_count:
            break
        fat_count += 1
    first_fat = len(sectors)
    first_difat = first_fat + fat_count
    fat += [FATSECT] * fat_count + [DIFSECT] * difat_count
    fat += [FREE] * (-len(fat) % per)
    table = struct.pack(f"<{len(fat)}I", *fat)
    sectors += [table[i * SECTOR : (i + 1) * SECTOR] for i in range(fat_count)]
    fat_sectors = [first_fat + i for i in range(fat_count)]
    rest = fat_sectors[109:]
    for d in range(difat_count):
        chunk = rest[d * (per - 1) : (d + 1) * (per - 1)]
        chunk += [FREE] * (per - 1 - len(chunk))
        nxt = first_difat + d + 1 if d + 1 < difat_count else END
        sectors.append(struct.pack(f"<{per}I", *chunk, nxt))
    difat = (fat_sectors[:109] + [FREE] * 109)[:109]
    header = (
        bytes.fromhex("D0CF11E0A1B11AE1")
        + b"\0" * 16
        + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
        + b"\0" * 6
        + struct.pack("<I", 0)
        + struct.pack(
            "<IIIIIIII",
            fat_count,
            dir_start,
            0,
            4096,
            END,
            0,
            first_difat if difat_count else END,
            difat_count,
        )
        + struct.pack("<109I", *difat)
    )
    return header + b"".join(sectors)


def main():
    import olefile

    source, target = Path(sys.argv[1]), Path(sys.argv[2])
    ole = olefile.OleFileIO(str(source))
    word = bytearray(ole.openstream("WordDocument").read())
    table = bytearray(ole.openstream("1Table").read())
    fc_min, fc_mac = struct.unpack_from("<II", word, 24)
    paragraphs = []
    size = 0
    i = 0
    while size < 10_000_000:
        line = (
            f"第 {i} 段：季度报告显示销售额同比增长百分之十二，华东地区新开设三家门店。"
            if i % 2
            else f"Paragraph {i}: quarterly figures, regional openings and the plan for next year."
        ) + "\r"
        paragraphs.append(line)
        size += len(line)
        i += 1
    text = "".join(paragraphs)
    units = text.encode("utf-16-le")
    word[fc_min:fc_mac] = units
    struct.pack_into("<I", word, 28, fc_min + len(units))
    struct.pack_into("<I", word, 0x4C, len(text))  # ccpText
    fc_clx, lcb_clx = struct.unpack_from("<II", word, 0x1A2)
    clx = table[fc_clx : fc_clx + lcb_clx]
    assert clx[0] == 2 and (struct.unpack_from("<I", clx, 1)[0] - 4) // 12 == 1, "one piece expected"
    struct.pack_into("<I", table, fc_clx + 5 + 4, len(text))
    struct.pack_into("<I", table, fc_clx + 5 + 8 + 2, fc_min)
    target.write_bytes(compound_file([("WordDocument", bytes(word)), ("1Table", bytes(table).ljust(4096, b"\0"))]))


main()
