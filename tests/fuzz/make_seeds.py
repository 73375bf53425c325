#!/usr/bin/env python3
"""Writes the hand-made seeds of every fuzz target into corpus/<target>/seed-*. Run it again after
changing a seed; inputs that once broke a rule live beside them as crash-* and are kept."""
import base64
import json
import lzma
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# Nesting deep enough to overflow a thread's stack in a reader that copies what it parsed.
DEEP = 20000


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def raw_deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def build_zip(members):
    """members: (name, method, data, compressed, flags); a plain archive with a central directory."""
    out, central = b"", b""
    for name, method, data, packed, flags in members:
        name = name.encode()
        crc = zlib.crc32(data)
        head = struct.pack("<HHHHHIII", 63, flags, method, 0, 0x21, crc, len(packed), len(data))
        offset = len(out)
        out += b"PK\x03\x04" + head + struct.pack("<HH", len(name), 0) + name + packed
        central += (b"PK\x01\x02" + struct.pack("<H", 63) + head +
                    struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, offset) + name)
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(members), len(members), len(central),
                                      len(out), 0)
    return out + central + end


def zip_seeds():
    text = ("Velmaro engine payload 引擎 " * 20).encode()
    zstd = subprocess.run(["zstd", "-q", "-c"], input=text, capture_output=True, check=True).stdout
    xz = lzma.compress(text, format=lzma.FORMAT_XZ)
    put("zip", "library-methods.zip", build_zip([
        ("dir/", 0, b"", b"", 0),
        ("dir/stored.txt", 0, b"stored", b"stored", 0),
        ("deflate.bin", 8, text, raw_deflate(text), 0),
        ("zstd.bin", 93, text, zstd, 0),
        ("xz.bin", 95, text, xz, 0),
    ]))
    put("zip", "hostile-names.zip", build_zip([
        ("../../x", 0, b"1", b"1", 0), ("/abs/y", 0, b"2", b"2", 0),
        ("C:\\z\\w", 0, b"3", b"3", 0), ("a/./../..\\..\\v", 0, b"4", b"4", 0),
        ("nul\x00../../z", 0, b"5", b"5", 0), ("enc", 0, b"6", b"6", 1),
    ]))
    with tempfile.TemporaryDirectory() as work:
        # Python's own writer: bzip2 and LZMA members with their headers.
        path = os.path.join(work, "py.zip")
        with zipfile.ZipFile(path, "w") as z:
            z.writestr(zipfile.ZipInfo("bz.txt"), text, compress_type=zipfile.ZIP_BZIP2)
            z.writestr(zipfile.ZipInfo("lz.txt"), text, compress_type=zipfile.ZIP_LZMA)
        put("zip", "bzip2-lzma.zip", open(path, "rb").read())
        # 7-Zip writes Deflate64, which nothing else here does.
        with open(os.path.join(work, "d64.txt"), "wb") as f:
            f.write(text * 3)
        subprocess.run(["7zz", "a", "-bso0", "-tzip", "-mm=Deflate64", "d64.zip", "d64.txt"],
                       cwd=work, check=True)
        d64 = open(os.path.join(work, "d64.zip"), "rb").read()
        put("zip", "deflate64.zip", d64)
        # The raw Deflate64 stream for the inflater's own target.
        name_len, extra_len = struct.unpack("<HH", d64[26:30])
        size = struct.unpack("<I", d64[18:22])[0]
        start = 30 + name_len + extra_len
        put("inflate", "deflate64-stream", d64[start:start + size])


def inflate_seeds():
    text = ("abcabcabd 文本 " * 40).encode()
    put("inflate", "dynamic", raw_deflate(text))
    put("inflate", "fixed", raw_deflate(b"hello hello hello", 1))
    put("inflate", "stored", raw_deflate(bytes(range(256)), 0))
    put("inflate", "empty", raw_deflate(b""))
    put("inflate", "far-distance", raw_deflate(bytes(range(256)) * 200 + b"tail" + bytes(range(256))))


def text_seeds():
    gbk = open(os.path.join(HERE, "..", "fileviewer", "fixtures", "gbk-sample.txt"), "rb").read()
    samples = {
        "utf8.txt": "纯文本 plain text\n第二行\n".encode(),
        "utf8-bom.txt": b"\xef\xbb\xbf" + "带 BOM 的文本\n".encode(),
        "utf16le.txt": b"\xff\xfe" + "UTF-16 文本".encode("utf-16-le"),
        "utf16be.txt": b"\xfe\xff" + "UTF-16 文本".encode("utf-16-be"),
        "gbk.txt": gbk,
        "gb18030-four-byte": b"a\x81\x30\x81\x30b\x84\x31\xa4\x39",
        "cut-utf8": "截断".encode()[:-1],
        "euro-0x80": b"price \x80 5",
        "malformed": b"\xc3\x28 \xa0\xa1 \xe2\x28\xa1 \xf0\x28\x8c\xbc \xff",
    }
    for name, data in samples.items():
        put("encoding", name, data)
    put("binary", "png-head", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR")
    put("binary", "text", samples["utf8.txt"])
    put("binary", "gbk", gbk)
    put("binary", "controls", b"text\x01\x02\x03\x1b[0m more\x7f")
    put("binary", "utf16le", samples["utf16le.txt"])


def json_seeds():
    args = {
        "record": '{"path":"/tmp/x","content":"hi","encoding":"gbk"}',
        "duplicate": '{"a":1,"a":2}',
        "nested-duplicate": '{"opts":{"x":[{"k":1,"k":2}]},"opts2":{"y":{"z":0,"z":[]}}}',
        "numbers": '{"n":65535,"m":-1,"f":1.5,"big":18446744073709551615,"e":1e308,"b":true,'
                   '"t":["a","b"],"bytes":[1,2,255],"o":null}',
        "pointer-escapes": '{"a/b~c":{"d":1,"d":2}}',
        "unicode": '{"s":"\\u00e9\\ud83d\\ude00 中文"}',
        "truncated": '{"a":',
        "array": '[1,2,{"x":1,"x":1}]',
        "text": '"just text"',
    }
    for name, text in args.items():
        put("args", name, text)
    bridge = {
        "read": 'fv_read_file\n{"path":"/tmp/x"}',
        "emit": 'plugin:event|emit\n{"event":"x","payload":{"a":[1,{"b":null}]}}',
        "emit-to": 'plugin:event|emit_to\n{"target":"main","event":"e","payload":"s"}',
        "emit-duplicate": 'plugin:event|emit\n{"event":"x","payload":{"k":1,"k":2}}',
        "unknown": "no_such_command\n",
        "bad-json": "mkdir\n{bad",
    }
    for name, text in bridge.items():
        put("bridge", name, text)


def engine_seeds():
    put("engine_lines", "uci", "id name Stockfish 16\nuciok\nreadyok\n"
        "info depth 1 seldepth 1 multipv 1 score cp 20 nodes 20 nps 10000 pv e2e4\n"
        "info string NNUE evaluation using nn.nnue\nbestmove e2e4 ponder e7e5\n")
    put("engine_lines", "xiangqi", "info depth 5 score cp 30 pv h2e2 h9g7\r\nbestmove h2e2\r\n")
    put("engine_lines", "gtp", "=1\n\n=2 Q16\n\n?3 illegal move\n\n= pass\n=42  B   resign \n")
    put("engine_lines", "moves", "e7e8q\na0a9\nB Q16\nw pass\nblack\n")


def git_seeds():
    put("git", "status", "## main...origin/main [ahead 1, behind 2]\0M  a.txt\0 M b.txt\0"
        "?? c d.txt\0R  new.txt\0old.txt\0AM both\0UU conflict\0")
    put("git", "status-detached", "## HEAD (no branch)\0D  gone\0")
    put("git", "status-initial", "## No commits yet on main\0A  first\0")
    put("git", "log", "abc123\x1fAda\x1fada@example.com\x1f1700000000\x1fSubject\x1fBody\nline\n\0"
        "\ndef456\x1fBo\x1fbo@x\x1fnot-a-number\x1fOnly subject\x1f\0")
    put("git", "name-status", "M\0a.txt\0R100\0old name\0new name\0C75\0src\0dst\0A\0added\0")
    put("git", "branches", "  main\n* dev\n  origin/HEAD -> origin/main\n  origin/main\n\n")
    put("git", "patch", "~diff --git a/x b/x\n@@ -1 +1 @@\n-旧\n+新\n")


def kline_seeds():
    candles = []
    price = 100.0
    for i in range(40):
        o = price
        c = price + (3 if i % 7 < 4 else -2.5)
        candles.append({"o": o, "h": max(o, c) + 1, "l": min(o, c) - 1, "c": c, "v": 1000 + i})
        price = c
    put("kline", "object", json.dumps({"candles": candles, "position": 0, "strength": 0.6,
                                       "lang": "zh"}))
    as_arrays = [[k["o"], k["h"], k["l"], k["c"], k["v"]] for k in candles]
    put("kline", "array", json.dumps([as_arrays, 1, None, "en"]))
    put("kline", "few", json.dumps({"candles": candles[:3], "position": 1}))
    put("kline", "extremes", json.dumps({"candles": [{"o": 1.8e308, "h": 1.8e308, "l": -1.8e308,
                                                      "c": -1.8e308, "v": 0}] * 30,
                                         "position": 0}))
    put("kline", "wrong-length", json.dumps({"candles": [[1, 2, 3, 4]], "position": 0}))


def small_seeds():
    for name, path in {"root": "/", "index": "/index.html", "query": "/assets/x.js?v=1#h",
                       "percent": "/%69ndex.html", "climb": "/../../etc/passwd",
                       "bad-percent": "/a%2", "route": "game", "trailing": "/pet/"}.items():
        put("assets", name, path)
    for name, spec in {"level": "info", "targets": "warn,quorvel_lib::engine=debug",
                       "empty": "", "pattern": "quorvel_lib/ab+c", "invalid": "bogus=level",
                       "bad-pattern": "debug/(", "bare-target": "quorvel_lib::pty"}.items():
        put("log_filter", name, spec)


def search_seeds():
    def match(path, line, subs, number=1):
        return json.dumps({"type": "match", "data": {
            "path": path, "lines": line, "line_number": number, "absolute_offset": 0,
            "submatches": subs}})
    text = {"text": "x foo y\n"}
    put("rg_json", "match", match({"text": "/real/a.txt"}, text,
                                  [{"match": {"text": "foo"}, "start": 2, "end": 5}]))
    gbk = "中文foo\r\n".encode("gbk")
    put("rg_json", "bytes", match({"bytes": base64.b64encode(b"/real/\xff.txt").decode()},
                                  {"bytes": base64.b64encode(gbk).decode()},
                                  [{"match": {"bytes": base64.b64encode(b"foo").decode()},
                                    "start": 4, "end": 7}]))
    put("rg_json", "odd-numbers", match({"text": "/elsewhere"}, {"text": "ab"},
                                        [{"start": 99}, {"start": -1}, {"start": 1.5}, {}], -3))
    put("rg_json", "other-types", '{"type":"begin","data":{"path":{"text":"a"}}}')
    put("rg_json", "summary", '{"data":{"elapsed_total":{"secs":0}},"type":"summary"}')
    for name, spec in {"star": "*.ts\nsrc/a/b.ts", "recursive": "a/**/b\na/x/y/b",
                       "prefix": "**/docs\nx/docs", "suffix": "src/**\nsrc/a",
                       "class": "[!a-c]x\ndx", "alternatives": "*.{ts,tsx}\na.tsx",
                       "unclosed": "{a,b\na", "range": "[z-a]\nz", "backslash": "a\\*.c\na/b.c",
                       "braces-stars": "{**/x,y/**}\ny/z"}.items():
        put("glob", name, spec)
    for name, spec in {"literal": "foo\nfoo bar foo", "group": "(?P<n>a)(b)\nab",
                       "han": "\\p{Han}+\n汉字 x", "empty": "x*\nabc", "case": "(?i)ärger\nÄRGER",
                       "lookahead": "a(?=b)\nab", "backref": "(a)\\1\naa",
                       "possessive": "a++b\naab", "backtrack": "(a+)+$\n" + "a" * 64 + "b",
                       "quote": "\\Qa.b\\E\na.b", "verbs": "(*LIMIT_MATCH=1)a\na",
                       "class": "[(?=]\\d{2,}\n(12", "punct": "$^.*+?()[]{}|\\/-\n$^"}.items():
        put("regex", name, spec)


def ts_seeds():
    deep = "{\"types\":" * 200 + "\"./a.d.ts\"" + "}" * 200
    for name, spec in {
            "manifest": json.dumps({"name": "pkg", "types": ["a"], "typings": "b.d.ts",
                                    "main": "dist/cjs/index.js",
                                    "exports": {".": {"import": "./i.mjs", "types": "./i.d.ts"},
                                                "./sub": [{"default": "./s.js"}],
                                                "./f": {"node": {"typings": "./f.d.cts"}}}}),
            "exports-deep": "{\"exports\":{\"./x\":" + deep + "}}",
            "config": "{\n  // options\n  \"$schema\": \"https://x/y\",\n  \"compilerOptions\": "
                      "{\"baseUrl\": \".\", \"paths\": {\"@/*\": [\"src/*\"]},}\n}\n",
            "block-comment": "{/* a */ \"compilerOptions\": {\"types\": [\"node\", \"jest\"]}}",
            "references": "/// <reference path=\"./a.d.ts\" />\n/// <reference types=\"node\" />\n"
                          "const a = require('x'); import b from 'y';\nexport * from \"./u.js\n"
                          "  declare global {\nexport declare module 'm' {}\nimport('z')\n",
            "paths-alias": "@/*\n@/components/Button\n",
            "paths-unc": "\\\\?\\UNC\\server\\share\\x.d.ts\n/p/./a/../b\n",
            "paths-pnpm": "/p/node_modules/.pnpm/r@1/node_modules/r/i.d.ts\n/p/src\n",
            "invalid-utf8": b"\xff\xfe{\"types\": \"\xc3\"}\nfrom '\xe2\x82'\n",
            "config-deep-type-roots": "{\"compilerOptions\": {\"types\": [\"jest\"], \"typeRoots\": "
                                      + "[" * DEEP + "]" * DEEP + "}}"}.items():
        put("ts", name, spec)


def sctp_seeds():
    # 0: notifications as the SCTP stack lays them out (little endian here).
    up = struct.pack("<HHIHHHHI", 0x0001, 0, 20, 0x0001, 0, 1024, 1024, 1)
    put("sctp", "assoc-up", b"\0" + up)
    pdapi = struct.pack("<HHIIIII", 0x0007, 0, 24, 1, 3, 0, 1)
    put("sctp", "partial-aborted", b"\0" + pdapi)
    reset = struct.pack("<HHII", 0x0009, 0x0001, 16, 1) + struct.pack("<HH", 1, 3)
    put("sctp", "stream-reset", b"\0" + reset)
    put("sctp", "reset-bad-length", b"\0" + reset[:4] + struct.pack("<I", 17) + reset[8:])

    # 1: pieces [stream][message][ppid][flags][length u16][bytes].
    def piece(stream, message, ppid, flags, data):
        return struct.pack("<BBBBH", stream, message, ppid, flags, len(data)) + data
    put("sctp", "gather", b"\1" + piece(1, 1, 53, 0, b"a" * 600) + piece(2, 2, 51, 1, b"hi")
        + piece(1, 1, 53, 1, b"b" * 300))
    put("sctp", "gather-over", b"\1" + piece(1, 1, 53, 0, b"a" * 900) + piece(1, 1, 53, 1, b"b" * 200)
        + piece(1, 2, 53, 1, b"c"))
    put("sctp", "gather-abandoned", b"\1" + piece(3, 1, 53, 0, b"x" * 50) + piece(3, 2, 51, 1, b"y")
        + piece(3, 3, 53, 2, b"") + piece(0, 0, 53, 4, b""))

    # 2: descriptions.
    offer = ("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
             "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=ice-ufrag:abcd\r\na=ice-pwd:0123456789012345678901\r\n"
             "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=sctp-port:5000\r\n"
             "a=max-message-size:262144\r\n")
    put("sctp", "offer", "\2" + offer)
    put("sctp", "offer-no-max", "\2" + offer.replace("a=max-message-size:262144\r\n", ""))
    put("sctp", "offer-bad-max", "\2" + offer.replace("262144", "99999999999999999999999"))
    put("sctp", "bare-lines", "\2m=application\na=max-message-size:\na=ice-ufrag:")


def json_file_seeds():
    store = {"Software\\Classes\\AppUserModelId\\com.quorvel.app": {"DisplayName": "Velmaro"},
             "k": {"n": "stored"}}
    text = json.dumps(store)
    for name, spec in {
            "store": text,
            "store-at-limit": text[:-1] + ", \"x\": " + "[" * 511 + "]" * 511 + "}",
            "store-too-deep": text[:-1] + ", \"x\": " + "[" * DEEP + "]" * DEEP + "}",
            "store-not-object": "[\"k\", \"n\"]",
            "store-wrong-kinds": "{\"k\": {\"n\": 1}, \"k2\": []}",
            "store-duplicate": "{\"k\": {\"n\": \"a\"}, \"k\": {\"n\": \"b\"}}",
            "store-truncated": text[:20],
            "store-bom": "\ufeff" + text}.items():
        put("json_file", name, spec)


if __name__ == "__main__":
    for folder in os.listdir(os.path.join(HERE, "corpus")) if os.path.isdir(
            os.path.join(HERE, "corpus")) else []:
        for f in os.listdir(os.path.join(HERE, "corpus", folder)):
            if f.startswith("seed-"):
                os.remove(os.path.join(HERE, "corpus", folder, f))
    zip_seeds()
    inflate_seeds()
    text_seeds()
    json_seeds()
    engine_seeds()
    git_seeds()
    kline_seeds()
    small_seeds()
    search_seeds()
    ts_seeds()
    sctp_seeds()
    json_file_seeds()
