#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

Patterns come from fuzz/seeds.txt and from the string literals of the test
tables in tests/compile and tests/match; each is written under a few modifier
sets in the input layout of fuzz/FuzzCase.h. The parser targets get
fuzz/parser-seeds.txt, the string literals of the parsers' tests, and pages
of the HTML corpus (their starts, the links they hold) in the layouts of
fuzz/ParserHarness.h. Usage: seeds.py ROOT OUTDIR [CORPUS]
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

# The parser targets: seeds a page gives at most, and pages of the corpus
# taken (all of those converted to another charset, and an even spread of
# the rest).
PAGE_BYTES = 8000
CORPUS_PAGES = 120
LINKS_PER_PAGE = 4
# Charset bytes of the charset target (ParserHarness.h): utf-8, utf-16le,
# windows-1251, koi8-r, shift_jis, detected.
CHARSET_PICKS = [0, 1, 3, 4, 9]
DETECTED = 15
# The tests whose literals seed each parser target.
PARSER_TESTS = {
    "links": ["tests/crawl/LinksTest.cpp"],
    "robots": ["tests/crawl/RobotsTest.cpp"],
    "address": ["tests/crawl/AddressTest.cpp", "tests/grabber/AddressTest.cpp"],
    "charset": ["tests/grabber/CharsetTest.cpp", "tests/grabber/PageTextTest.cpp"],
    "sitemap": ["tests/crawl/SitemapTest.cpp"],
}
HREF = re.compile(rb"""(?:href|src)\s*=\s*["']([^"'<>]{1,300})["']""", re.I)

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


def literals_of(source):
    literals = []
    for m in LITERAL.finditer(source.read_text(encoding="utf-8", errors="surrogateescape")):
        raw = m.group(2)
        literals.append(raw.encode("utf-8", "surrogateescape") if raw is not None
                        else unescape(m.group(3)))
    return literals


def table_literals(root):
    for folder in ("tests/compile", "tests/match"):
        for source in sorted((root / folder).glob("*.cpp")):
            literals = literals_of(source)
            # Neighbouring literals of a table row are pattern and subject.
            for pattern, subject in zip(literals, literals[1:] + [b""]):
                yield pattern, subject


def corpus_pages(corpus):
    """The pages taken from the corpus, as (name, bytes)."""
    manifest = corpus / "MANIFEST.tsv"
    if not manifest.is_file():
        return []
    rows = [line.split("\t") for line in manifest.read_text(encoding="utf-8").splitlines()[1:]]
    converted = [r[0] for r in rows if len(r) > 4 and r[4] not in ("copy", "gunzip")]
    rest = sorted(r[0] for r in rows if r and r[0] not in converted)
    step = max(1, len(rest) // max(1, CORPUS_PAGES - len(converted)))
    names = sorted(converted) + rest[::step]
    return [(name, (corpus / name).read_bytes()) for name in names if (corpus / name).is_file()]


def parser_seeds(root, corpus):
    """(target, input) for the parser targets."""
    for line in (root / "fuzz" / "parser-seeds.txt").read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        target, _, data = line.partition("\t")
        yield target, unescape(data)
    for target, sources in PARSER_TESTS.items():
        for source in sources:
            literals = literals_of(root / source)
            for literal, after in zip(literals, literals[1:] + [b""]):
                if target == "address":
                    yield target, literal + b"\0" + literal + b"\0" + after
                elif target == "charset":
                    for pick in CHARSET_PICKS:
                        yield target, bytes([pick]) + literal
                else:
                    yield target, literal
    for name, page in corpus_pages(corpus):
        head = page[:PAGE_BYTES]
        yield "links", head
        middle = page.find(b"<", len(page) // 2)
        if len(page) > 2 * PAGE_BYTES and middle >= 0:
            yield "links", page[middle:middle + PAGE_BYTES]
        yield "charset", bytes([0]) + head
        yield "charset", bytes([3]) + head
        yield "charset", bytes([DETECTED]) + b"text/html\0" + head
        address = ("http://www.example.com/" + name).encode()
        for link in HREF.findall(page)[:LINKS_PER_PAGE]:
            yield "address", address + b"\0" + address + b"\0" + link


def write(folder, data, most=MOST_BYTES):
    data = data[:most]
    name = hashlib.sha1(data).hexdigest()
    (folder / name).write_bytes(data)


def main():
    root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    corpus = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else root.parent / "shared" / "corpus"
    folders = {t: out / t for t in ("compile", "match", "program", *PARSER_TESTS)}
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    cases = list(hand_seeds(root / "fuzz" / "seeds.txt")) + list(table_literals(root))
    for pattern, subject in cases:
        for modifiers in MODIFIER_SETS:
            head = bytes([modifiers, NO_OPTIONS])
            write(folders["compile"], head + pattern)
            write(folders["program"], head + pattern)
            write(folders["match"], head + pattern.split(b"\0")[0] + b"\0" + subject)
    parser_cases = 0
    for target, data in parser_seeds(root, corpus):
        write(folders[target], data, PAGE_BYTES)
        parser_cases += 1
    print(f"{len(cases)} seed patterns and {parser_cases} parser inputs written to {out}")


if __name__ == "__main__":
    main()
