#!/usr/bin/env bash
# Writes the office documents the preview tests read, into frontend/tests/fixtures/office/.
# Run by hand when a fixture must change (CI never runs it; the files are committed). Needs the
# optional tools of `scripts/install-deps.sh --fixture-tools`: LibreOffice without its GUI and the
# Python packages openpyxl, python-docx and msoffcrypto-tool.
#
# Every document starts as a small flat ODF source or a Python script written here, so what a
# fixture holds can be read in this file.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$repo/frontend/tests/fixtures/office"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/src" "$work/conv"
# Debian's Python, where the fixture tools are installed (not a version manager's shim).
py=/usr/bin/python3

# LibreOffice with a profile of its own, so a desktop instance or a parallel run never interferes.
convert() { # filter, output dir, sources...
  local filter="$1" dir="$2"
  shift 2
  HOME="$work" soffice --headless --norestore -env:UserInstallation="file://$work/profile" \
    --convert-to "$filter" --outdir "$dir" "$@" >/dev/null
}

NS='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"'

text_doc() { # name, body XML
  cat >"$work/src/$1.fodt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $NS office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
$2
</office:text></office:body></office:document>
XML
}

cell() { echo "<table:table-cell><text:p>$1</text:p></table:table-cell>"; }
row() {
  local cells=""
  for c in "$@"; do cells+="$(cell "$c")"; done
  echo "<table:table-row>$cells</table:table-row>"
}
table() { # name, columns, rows (each "a|b")
  local name="$1" cols="$2"
  shift 2
  local rows=""
  for r in "$@"; do
    IFS='|' read -r -a cells <<<"$r"
    rows+="$(row "${cells[@]}")"
  done
  echo "<table:table table:name=\"$name\"><table:table-column table:number-columns-repeated=\"$cols\"/>$rows</table:table>"
}

# --- Word 97 documents -----------------------------------------------------------------------
text_doc doc-chinese '<text:p>季度报告：销售额同比增长百分之十二。</text:p>
<text:p>第二段：下一步计划在华东地区开设三家门店。</text:p>'
text_doc doc-latin '<text:p>Quarterly report: sales grew by twelve percent.</text:p>
<text:p>Café menu – naïve résumé “quoted” price 5 €.</text:p>'
text_doc doc-table "<text:p>Before the table</text:p>
$(table T1 2 'Name|Score' 'Alice|90')
<text:p>After the table</text:p>"
text_doc doc-two-tables "<text:p>First table</text:p>
$(table T1 2 'A1|B1' 'A2|B2')
<text:p>Second table</text:p>
$(table T2 2 'C1|D1' 'C2|D2')"
convert 'doc:MS Word 97' "$work/conv" "$work"/src/doc-*.fodt

# --- PowerPoint 97 and 2007 presentations ------------------------------------------------------
frame() { # class, y, text XML
  echo "<draw:frame presentation:class=\"$1\" svg:x=\"2cm\" svg:y=\"$2\" svg:width=\"24cm\" svg:height=\"4cm\"><draw:text-box>$3</draw:text-box></draw:frame>"
}
slide() { # name, title, body lines...
  local name="$1" title="$2"
  shift 2
  local lines=""
  for l in "$@"; do lines+="<text:list-item><text:p>$l</text:p></text:list-item>"; done
  echo "<draw:page draw:name=\"$name\" draw:master-page-name=\"Default\">$(frame title 1cm "<text:p>$title</text:p>")$(frame outline 6cm "<text:list>$lines</text:list>")</draw:page>"
}
cat >"$work/src/slides.fodp" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $NS office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:master-styles><style:master-page style:name="Default"/></office:master-styles>
<office:body><office:presentation>
$(slide p1 '年度回顾' '收入增长' 'New markets opened')
$(slide p2 'Roadmap 2027' 'Ship the preview' '发布新版本')
$(slide p3 '谢谢观看' 'Questions welcome')
</office:presentation></office:body></office:document>
XML
convert 'ppt:MS PowerPoint 97' "$work/conv" "$work/src/slides.fodp"
convert 'pptx:Impress MS PowerPoint 2007 XML' "$work/conv" "$work/src/slides.fodp"

# --- Workbooks, python-docx and encrypted copies -------------------------------------------------
"$py" - "$work" <<'PY'
import hashlib
import io
import os
import sys
import zlib
import struct
from pathlib import Path

import docx
from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, Reference
from openpyxl.chart.title import Title
from openpyxl.chart.text import Text
from openpyxl.chart.data_source import StrRef
from openpyxl.drawing.image import Image

work = Path(sys.argv[1])
conv = work / "conv"


def bar_chart(ws):
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=2, max_row=5))
    chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
    # The title is a formula naming a cell, not literal text.
    chart.title = Title(tx=Text(strRef=StrRef(f="Sheet1!$B$1")))
    return chart


def sample(ws):
    ws.append(["Quarter", "Sales", "Cost"])
    for i, (s, c) in enumerate([(10, 4), (25, 9), (17, 8), (31, 12)], start=1):
        ws.append([f"Q{i}", s, c])


# Many rows (the grid keeps 2000) under a merged header; many columns (it keeps 200).
wb = Workbook()
ws = wb.active
ws.title = "Sheet1"
ws["A1"] = "Merged header"
ws.merge_cells("A1:D1")
for r in range(2, 5002):
    ws.append([r - 1, f"row {r - 1}", (r - 1) * 2])
wb.save(conv / "rows-5000.xlsx")

wb = Workbook()
ws = wb.active
ws.title = "Sheet1"
for r in range(1, 4):
    ws.append([f"R{r}C{c}" for c in range(1, 301)])
wb.save(conv / "columns-300.xlsx")

# A sheet holding only a picture: no cells at all.
png = (
    b"\x89PNG\r\n\x1a\n"
    + struct.pack(">I", 13)
    + b"IHDR"
    + struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    + struct.pack(">I", zlib.crc32(b"IHDR" + struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)))
)
raw = zlib.compress(b"\x00\xff\x00\x00")
png += struct.pack(">I", len(raw)) + b"IDAT" + raw + struct.pack(">I", zlib.crc32(b"IDAT" + raw))
png += struct.pack(">I", 0) + b"IEND" + struct.pack(">I", zlib.crc32(b"IEND"))


class RawPng(Image):
    """A picture from PNG bytes (openpyxl's own needs Pillow only to learn size and format)."""

    def __init__(self, data, width, height):
        self.ref, self.width, self.height, self.format = data, width, height, "png"

    def _data(self):
        return self.ref


wb = Workbook()
ws = wb.active
ws.title = "Sheet1"
ws.add_image(RawPng(png, 64, 64), "B2")
wb.save(conv / "pictures-only.xlsx")

# Two charts on sheet 1 (bar, then line): the source of the .xls.
wb = Workbook()
ws = wb.active
ws.title = "Sheet1"
sample(ws)
ws.add_chart(bar_chart(ws), "E2")
line = LineChart()
line.add_data(Reference(ws, min_col=3, min_row=1, max_row=5), titles_from_data=True)
line.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
line.title = "Cost"
ws.add_chart(line, "E20")
wb.save(work / "src" / "two-charts.xlsx")

# The bar chart alone, its series on Sheet1!$B$2:$B$5.
wb = Workbook()
ws = wb.active
ws.title = "Sheet1"
sample(ws)
ws.add_chart(bar_chart(ws), "E2")
wb.save(conv / "chart-bar.xlsx")

d = docx.Document()
d.add_heading("Project notes", level=1)
d.add_paragraph("A paragraph written by python-docx.")
t = d.add_table(rows=2, cols=2)
for r in range(2):
    for c in range(2):
        t.cell(r, c).text = f"cell {r + 1}-{c + 1}"
d.save(conv / "plain.docx")

def compound_file(streams):
    """A compound file (512-byte sectors, 64-byte mini sectors below 4096 bytes) of flat streams."""
    FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    sectors, fat = [], []

    def chain(data):
        count = -(-len(data) // 512)
        if count == 0:
            return END
        first = len(sectors)
        for i in range(count):
            sectors.append(data[i * 512 : (i + 1) * 512].ljust(512, b"\0"))
            fat.append(END if i == count - 1 else first + i + 1)
        return first

    mini, mini_fat, starts = b"", [], []
    for name, data in streams:
        if len(data) >= 4096:
            starts.append(None)
            continue
        count = -(-len(data) // 64)
        first = len(mini_fat)
        for i in range(count):
            mini += data[i * 64 : (i + 1) * 64].ljust(64, b"\0")
            mini_fat.append(END if i == count - 1 else first + i + 1)
        starts.append(first if count else END)
    starts = [chain(d) if s is None else s for s, (_, d) in zip(starts, streams)]
    mini_start = chain(mini)
    mini_fat += [FREE] * (-len(mini_fat) % 128)
    mini_fat_start = chain(struct.pack(f"<{len(mini_fat)}I", *mini_fat))

    def entry(name, kind, start, size, right, child):
        raw = name.encode("utf-16-le")
        return (
            raw.ljust(64, b"\0")
            + struct.pack("<HBB", len(raw) + 2, kind, 1)
            + struct.pack("<III", 0xFFFFFFFF, right, child)
            + b"\0" * 36
            + struct.pack("<III", start, size, 0)
        )

    n = len(streams)
    directory = entry("Root Entry", 5, mini_start if mini else END, len(mini), FREE, 1)
    for i, (name, data) in enumerate(streams, start=1):
        directory += entry(name, 2, starts[i - 1], len(data), i + 1 if i < n else FREE, FREE)
    dir_start = chain(directory.ljust(-(-len(directory) // 512) * 512, b"\0"))
    fat_count = 0
    while -(-(len(fat) + fat_count) // 128) > fat_count:
        fat_count += 1
    first_fat = len(sectors)
    fat += [FATSECT] * fat_count
    fat += [FREE] * (-len(fat) % 128)
    table = struct.pack(f"<{len(fat)}I", *fat)
    sectors += [table[i * 512 : (i + 1) * 512] for i in range(fat_count)]
    difat = [first_fat + i for i in range(fat_count)] + [FREE] * (109 - fat_count)
    header = (
        bytes.fromhex("D0CF11E0A1B11AE1")
        + b"\0" * 16
        + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
        + b"\0" * 10
        + struct.pack("<IIIIIIII", fat_count, dir_start, 0, 4096, mini_fat_start, len(mini_fat) // 128, END, 0)
        + struct.pack("<109I", *difat)
    )
    return header + b"".join(sectors)


def encrypt_ooxml(package, password):
    """The standard (AES-128) encryption of an Office Open XML package."""
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

    salt, verifier = os.urandom(16), os.urandom(16)
    h = hashlib.sha1(salt + password.encode("utf-16-le")).digest()
    for i in range(50000):
        h = hashlib.sha1(struct.pack("<I", i) + h).digest()
    h = hashlib.sha1(h + struct.pack("<I", 0)).digest()
    x1 = hashlib.sha1(bytes(b ^ 0x36 for b in h.ljust(64, b"\0"))).digest()
    x2 = hashlib.sha1(bytes(b ^ 0x5C for b in h.ljust(64, b"\0"))).digest()
    key = (x1 + x2)[:16]

    def aes(data):
        enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
        return enc.update(data.ljust(-(-len(data) // 16) * 16, b"\0")) + enc.finalize()

    csp = "Microsoft Enhanced RSA and AES Cryptographic Provider\0".encode("utf-16-le")
    enc_header = struct.pack("<IIIIIIII", 0x24, 0, 0x660E, 0x8004, 128, 0x18, 0, 0) + csp
    info = (
        struct.pack("<HHI", 3, 2, 0x24)
        + struct.pack("<I", len(enc_header))
        + enc_header
        + struct.pack("<I", 16)
        + salt
        + aes(verifier)
        + struct.pack("<I", 20)
        + aes(hashlib.sha1(verifier).digest())
    )
    return compound_file(
        [("EncryptionInfo", info), ("EncryptedPackage", struct.pack("<Q", len(package)) + aes(package))]
    )


# Encrypted copies (password "secret"): the previews cannot read them.
for name in ("chart-bar.xlsx", "plain.docx"):
    target = conv / ("encrypted" + Path(name).suffix)
    target.write_bytes(encrypt_ooxml((conv / name).read_bytes(), "secret"))
    # msoffcrypto reads it back to the same package.
    import msoffcrypto

    with open(target, "rb") as f:
        office = msoffcrypto.OfficeFile(f)
        office.load_key(password="secret")
        out = io.BytesIO()
        office.decrypt(out)
        assert out.getvalue()[: len((conv / name).read_bytes())] == (conv / name).read_bytes(), name
PY
convert 'xls:MS Excel 97' "$work/conv" "$work/src/two-charts.xlsx"

for f in doc-chinese.doc doc-latin.doc doc-table.doc doc-two-tables.doc slides.ppt slides.pptx \
  two-charts.xls chart-bar.xlsx rows-5000.xlsx columns-300.xlsx pictures-only.xlsx plain.docx \
  encrypted.xlsx encrypted.docx; do
  cp "$work/conv/$f" "$out/$f"
done
ls -l "$out"
