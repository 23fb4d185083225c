#!/usr/bin/python3
"""Writes the seed corpora of the fuzz harnesses into fuzz/corpus/<harness>/.

Zip archives come from our own writer (libmxecrypt7.so of a build, through
ctypes), Python's zipfile and Info-ZIP's zip; SQL statements from the
golden statements of the SQL tests; ini texts are written here. The table
driver harnesses write their own seeds with the driver they link (run with
MXE_FUZZ_SEEDS=<folder>), beside tables and memo files of python3-dbf.
Usage:
    fuzz/make_seeds.py path/to/libmxecrypt7.so [build-fuzz/bin]
"""
import ctypes
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")

TEXT = (b"Kunde;Betrag;Datum\r\n" + b"".join(b"%05d;Mueller GmbH;%d.%02d;01.02.2003\r\n" % (i, i * 7, i % 100)
                                          for i in range(60)))
BINARY = bytes((i * 131 + (i >> 3)) & 0xFF for i in range(700))


def put(harness, name, data):
    folder = os.path.join(CORPUS, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


class Stream(ctypes.Structure):
    pass


READ = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64)
WRITE = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64)
SEEK = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p, ctypes.c_int64, ctypes.c_int)
SIZE = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p)
SET_SIZE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int64)
Stream._fields_ = [("self", ctypes.c_void_p), ("read", READ), ("write", WRITE), ("seek", SEEK), ("size", SIZE),
                   ("set_size", SET_SIZE)]


class MemoryStream:
    """A caller stream over a bytearray, as the library's callers pass theirs."""

    def __init__(self, data=b""):
        self.data, self.pos = bytearray(data), 0

        def read(_, buf, count):
            n = max(0, min(count, len(self.data) - self.pos))
            ctypes.memmove(buf, bytes(self.data[self.pos:self.pos + n]), n)
            self.pos += n
            return n

        def write(_, buf, count):
            chunk = ctypes.string_at(buf, count)
            end = self.pos + count
            if end > len(self.data):
                self.data.extend(b"\0" * (end - len(self.data)))
            self.data[self.pos:end] = chunk
            self.pos = end
            return count

        def seek(_, offset, origin):
            self.pos = [0, self.pos, len(self.data)][origin] + offset
            return self.pos

        def set_size(_, n):
            del self.data[n:]
            self.pos = min(self.pos, n)
            return 0

        self.api = Stream(None, READ(read), WRITE(write), SEEK(seek), SIZE(lambda _: len(self.data)),
                          SET_SIZE(set_size))


def ours(library):
    lib = ctypes.CDLL(library)
    for level, data, name in [(0, TEXT, "Quorbin"), (1, TEXT, "Quorbin"), (6, TEXT, "Quorbin"), (9, TEXT, "Quorbin"),
                              (6, BINARY, "Quorbin"), (1, b"", "Quorbin"), (6, b"a" * 3000, "Quorbin"),
                              (6, TEXT, "M\xfcller"), (1, TEXT, "folder\\")]:
        lib.SetCompressionLevel(level, None)
        lib.SetCompressionPassword(name.encode("cp1252"), None)
        source, dest = MemoryStream(data), MemoryStream()
        if lib.CompressStream(ctypes.byref(source.api), ctypes.byref(dest.api), None) != 0:
            sys.exit("our writer failed")
        put("zip_unpack", "ours_level%d_%d_%s" % (level, len(data), name.encode("ascii", "replace").decode()
                                                  .replace("\\", "dir").replace("?", "u")), bytes(dest.data))
    lib.SetCompressionLevel(1, None)
    lib.SetCompressionPassword(b"Quorbin", None)


def python_zipfile():
    cases = [("stored", zipfile.ZIP_STORED, [("Quorbin", TEXT)]),
             ("deflated", zipfile.ZIP_DEFLATED, [("Quorbin", TEXT)]),
             ("two_entries", zipfile.ZIP_DEFLATED, [("first", TEXT[:500]), ("second", BINARY)]),
             ("with_folder", zipfile.ZIP_DEFLATED, [("dir/Quorbin", TEXT[:300])])]
    for name, method, entries in cases:
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", method) as z:
            for entry, data in entries:
                z.writestr(entry, data)
            if name == "deflated":
                z.comment = b"comment of the archive"
        put("zip_unpack", "python_" + name, buf.getvalue())


def info_zip():
    if not shutil.which("zip"):
        return
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "Quorbin"), "wb") as f:
            f.write(TEXT)
        for flag in ("-0", "-1", "-9"):
            out = os.path.join(d, "a%s.zip" % flag)
            subprocess.run(["zip", "-q", "-X", flag, out, "Quorbin"], cwd=d, check=True)
            with open(out, "rb") as f:
                put("zip_unpack", "infozip" + flag, f.read())


def deflate_seeds():
    for level, data in [(1, TEXT), (6, TEXT), (9, BINARY), (6, b"a" * 2000), (3, TEXT[:200] + BINARY[:200]), (5, b"")]:
        put("deflate_roundtrip", "level%d_%d" % (level, len(data)), bytes([level - 1]) + data)


def sql_seeds():
    with open(os.path.join(ROOT, "sql", "tests", "golden", "statements.sql"), "rb") as f:
        lines = [line.rstrip(b"\r\n") for line in f if line.strip()]
    for i, line in enumerate(lines[::2]):  # every second statement keeps the corpus small
        put("sql_parse", "golden_%02d.sql" % i, line)


EXPRESSIONS = [
    b"1 + 2 * 3 - 4 / 5 DIV 2 MOD 3 ^ 2",
    b"'abc' + 'def' + 12 + 3.5",
    b"-(@I SHL 3) SHR 1",
    b"NOT (@B AND TRUE OR FALSE XOR @B)",
    b"@S = 'Text 42' AND @F >= 2.5 AND @D < 50000 AND @C <> 12",
    b"@I BETWEEN -10 AND 10",
    b"@S NOT LIKE 'T%4_' ESCAPE '\\'",
    b"@I IN (1, -7, 3) AND @S NOT IN ('a', 'b')",
    b"CASE WHEN @I > 0 THEN 'plus' WHEN @I < 0 THEN 'minus' ELSE 'zero' END",
    b"IF(@B, @L, @C) + CAST(@S AS STRING)",
    b"CAST('12' AS INTEGER) + CAST('1.5' AS FLOAT) + CAST(1 AS BOOLEAN)",
    b"INTEGER(3.7) + FLOAT('2,5') + BOOLEAN(1)",
    b"UPPER(LOWER(TRIM(LTRIM(RTRIM('  aB  ')))))",
    b"COPY(@S, 2, 3) + SUBSTRING(@S, 1, 2) + LEFT(@S, 2) + RIGHT(@S, 2)",
    b"POS('x', @S) + CHARINDEX('t', @S) + LENGTH(@S) + ASCII(@S)",
    b"ROUND(@F, 1) + TRUNC(@F) + ABS(@I) + FRAC(@F) + INT(@F) + POWER(2, 10) + SQRT(2) + SQR(3)",
    b"ARCTAN(1) + COS(PI) + SIN(0) + EXP(1) + LN(2)",
    b"YEAR(@D) + MONTH(@D) + DAY(@D) + HOUR(@D) + MIN(@D) + SEC(@D) + MSEC(@D)",
    b"FORMATDATETIME('dd.mm.yyyy hh:nn', @D) + FORMATFLOAT('#,##0.00', @F) + FORMAT('%d-%s', @I, @S)",
    b"DECODE(@I, 1, 'one', -7, 'minus seven', 'other')",
    b"MINOF(1, @I, 3) + MAXOF(@F, 2, 9)",
    b"SQLLIKE(@S, 'T%', '') AND SQLNOTLIKE(@S, 'x%', '') AND CONTAINS(@S, 'ext')",
    b"ISNULL(@N, TRUE) OR NOW > 0",
    b"SQLTRIM(' ', '  x  ', 2) + SQLCAST('5', 3, 0)",
    b"ROUNDDEC(@F, 1) + TRUNCDEC(1.55, 1)",
    b"<0x414243> + NULL",
    b"((((1 + 2) * 3) - 4) ^ 2) ^ 0.5",
]


def sql_expr_seeds():
    for i, text in enumerate(EXPRESSIONS):
        put("sql_expr", "expr_%02d" % i, text)


def ini_seeds():
    texts = {
        "limits.ini": b"[Limits]\r\nExpandLimit=1073741824\r\n",
        "sections.ini": b"; comment\n[Main]\nName = \"Quoted value\"\nPath='c:\\data'\n\n[Second]\nKey=1\nKey=2\n",
        "intl.ini": b"[intl]\r\nsDecimal=,\r\nsThousand=.\r\nsShortDate=dd.MM.yyyy\r\n",
        "odd.ini": b"no section line\n[Empty]\n[Broken\nkey without value\n=value without key\n[Last]\nx=\xe4\xf6\xfc",
    }
    for name, text in texts.items():
        put("ini_file", name, text)


DRIVER_HARNESSES = ["dbf_table", "cdx_index", "idx_index", "fpt_memo", "xbase_expr", "nzr_index", "dbt_memo", "zmt_memo"]


def driver_seeds(fuzz_bin):
    for harness in DRIVER_HARNESSES:
        folder = os.path.join(CORPUS, harness)
        os.makedirs(folder, exist_ok=True)
        subprocess.run([os.path.join(fuzz_bin, "fuzz_" + harness)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, MXE_FUZZ_SEEDS=folder))


def python_dbf_seeds():
    """Tables and memo files of python3-dbf: every kind of table it writes,
    and memo files whose memos start at the blocks the fpt_memo harness's
    table refers to (8 on, one block each)."""
    import datetime
    import dbf
    kinds = [("db3", "name C(10); amount N(8,2); born D; active L; notes M"),
             ("fp", "name C(10); amount N(8,2); rate F(10,4); born D; active L; notes M; picture G"),
             ("vfp", "name C(10); amount N(8,2); count I; price Y; stamp T; ratio B; born D; active L; notes M")]
    with tempfile.TemporaryDirectory() as d:
        for kind, spec in kinds:
            path = os.path.join(d, kind + ".dbf")
            table = dbf.Table(path, spec, dbf_type=kind)
            table.open(dbf.READ_WRITE)
            for i in range(6):
                values = {"name": "Name %d" % i, "amount": i * 2.5 - 3, "born": datetime.date(1990 + i, 1 + i, 10 + i),
                          "active": i % 2 == 0, "notes": "Notiz %d" % i if i % 3 else ""}
                if kind == "fp":
                    values["rate"] = i / 7
                if kind == "vfp":
                    values.update(count=i * 1000, price=i * 1.25, stamp=datetime.datetime(2003, 12, 24, i, 30),
                                  ratio=i / 3)
                table.append(values)
            table.close()
            for extension in (".dbf", ".fpt"):
                memo = os.path.join(d, kind + extension)
                if not os.path.exists(memo):
                    continue
                with open(memo, "rb") as f:
                    put("fpt_memo" if extension == ".fpt" else "dbf_table", "python_" + kind + extension[1:], f.read())


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    ours(sys.argv[1])
    python_zipfile()
    info_zip()
    deflate_seeds()
    sql_seeds()
    sql_expr_seeds()
    ini_seeds()
    python_dbf_seeds()
    if len(sys.argv) == 3:
        driver_seeds(sys.argv[2])


if __name__ == "__main__":
    main()
