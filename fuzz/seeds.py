#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

Patterns come from fuzz/seeds.txt and from the string literals of the test
tables in tests/compile and tests/match; each is written under a few modifier
sets in the input layout of fuzz/FuzzCase.h. Usage: seeds.py ROOT OUTDIR
"""
import hashlib
import pathlib
import re
import sys

# Modifier bytes: the defaults (r s g), then with i, m, x, and g off.
MODIFIER_SETS = [14, 15, 30, 46, 6]
NO_OPTIONS = 0
# Keeps a seed small enough for libFuzzer's default -max_len.
MOST_BYTES = 4000

LITERAL = re.compile(r'R"([^(]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)
SIMPLE_ESCAPES = {"n": 10, "r": 13, "t": 9, "f": 12, "a": 7, "b": 8, "v": 11,
                  "e": 27, "0": 0, "\\": 92, '"': 34, "'": 39, "?": 63}


def unescape(text):
    """C escapes to bytes (\\xHH, octal, the single letters)."""
    out = bytearray()
    i = 0
    while i < len(text):
        ch = text[i]
        if ch != "\\" or i + 1 == len(text):
            out += ch.encode("utf-8", "surrogateescape")
            i += 1
            continue
        nxt = text[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", text[i + 2:])
            out.append(int(m.group(0), 16) if m else ord("x"))
            i += 2 + (len(m.group(0)) if m else 0)
        elif nxt in "01234567":
            m = re.match(r"[0-7]{1,3}", text[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out.append(SIMPLE_ESCAPES.get(nxt, ord(nxt)))
            i += 2
    return bytes(out)


def hand_seeds(path):
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        pattern, _, subject = line.partition("\t")
        yield unescape(pattern), unescape(subject)


def table_literals(root):
    for folder in ("tests/compile", "tests/match"):
        for source in sorted((root / folder).glob("*.cpp")):
            literals = []
            for m in LITERAL.finditer(source.read_text(encoding="utf-8", errors="surrogateescape")):
                raw = m.group(2)
                literals.append(raw.encode("utf-8", "surrogateescape") if raw is not None
                                else unescape(m.group(3)))
            # Neighbouring literals of a table row are pattern and subject.
            for pattern, subject in zip(literals, literals[1:] + [b""]):
                yield pattern, subject


def write(folder, data):
    data = data[:MOST_BYTES]
    name = hashlib.sha1(data).hexdigest()
    (folder / name).write_bytes(data)


def main():
    root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    folders = {t: out / t for t in ("compile", "match", "program")}
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    cases = list(hand_seeds(root / "fuzz" / "seeds.txt")) + list(table_literals(root))
    for pattern, subject in cases:
        for modifiers in MODIFIER_SETS:
            head = bytes([modifiers, NO_OPTIONS])
            write(folders["compile"], head + pattern)
            write(folders["program"], head + pattern)
            write(folders["match"], head + pattern.split(b"\0")[0] + b"\0" + subject)
    print(f"{len(cases)} seed patterns written to {out}")


if __name__ == "__main__":
    main()
