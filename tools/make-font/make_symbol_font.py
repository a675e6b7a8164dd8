#!/usr/bin/python3
"""Makes data/fonts/TessarySymbols.ttf: the characters of the program's texts
that the usual desktop fonts (DejaVu) have no glyph for, drawn to sit beside
DejaVu Sans. Needs fontTools (Debian: python3-fonttools). The build never runs
this; its output is kept in the repository.

    python3 tools/make-font/make_symbol_font.py [OUTPUT]
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

# DejaVu Sans' em and vertical metrics, so that a line mixing both fonts keeps
# DejaVu's height.
EM = 2048
ASCENT = 1901
DESCENT = -483
X_HEIGHT = 1120


def box(pen, left, bottom, right, top, clockwise=True):
    corners = [(left, bottom), (left, top), (right, top), (right, bottom)]
    if not clockwise:
        corners.reverse()
    pen.moveTo(corners[0])
    for corner in corners[1:]:
        pen.lineTo(corner)
    pen.closePath()


def dot(pen, centre_x, bottom, size):
    # An octagon: reads as a round dot at small sizes.
    cut = size * 0.29
    left, right, top = centre_x - size / 2, centre_x + size / 2, bottom + size
    points = [(left + cut, bottom), (left, bottom + cut), (left, top - cut), (left + cut, top),
              (right - cut, top), (right, top - cut), (right, bottom + cut), (right - cut, bottom)]
    pen.moveTo(tuple(round(v) for v in points[0]))
    for point in points[1:]:
        pen.lineTo(tuple(round(v) for v in point))
    pen.closePath()


def notdef():
    # A hollow box: the inner contour runs the other way round.
    pen = TTGlyphPen(None)
    box(pen, 100, 0, 1100, 1400)
    box(pen, 200, 100, 1000, 1300, clockwise=False)
    return pen.glyph()


def fullwidth_colon():
    # U+FF1A FULLWIDTH COLON: one em wide, the dots of DejaVu's colon in the
    # middle.
    pen = TTGlyphPen(None)
    size = 250
    dot(pen, EM / 2, 0, size)
    dot(pen, EM / 2, X_HEIGHT - size, size)
    return pen.glyph()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "data", "fonts", "TessarySymbols.ttf")
    output = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else default)

    order = [".notdef", "space", "uniFF1A"]
    builder = FontBuilder(EM, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x20: "space", 0xFF1A: "uniFF1A"})
    empty = TTGlyphPen(None).glyph()
    builder.setupGlyf({".notdef": notdef(), "space": empty, "uniFF1A": fullwidth_colon()})
    metrics = {".notdef": (1200, 100), "space": (651, 0), "uniFF1A": (EM, 0)}
    glyf = builder.font["glyf"]
    builder.setupHorizontalMetrics(
        {name: (advance, glyf[name].xMin if hasattr(glyf[name], "xMin") else 0) for name, (advance, _) in metrics.items()})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({
        "familyName": "Tessary Symbols",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Tessary Symbols Regular 1.0",
        "fullName": "Tessary Symbols",
        "psName": "TessarySymbols-Regular",
        "version": "Version 1.0",
        "copyright": "Made for Tessary by tools/make-font/make_symbol_font.py",
    })
    # fsType 0: installable embedding, no restriction on using the font.
    builder.setupOS2(fsType=0, sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                     usWinDescent=-DESCENT, sxHeight=X_HEIGHT, sCapHeight=1493, achVendID="TSRY",
                     ulUnicodeRange1=1, ulUnicodeRange2=0x00080000 | (1 << 17))
    builder.setupPost()
    os.makedirs(os.path.dirname(output), exist_ok=True)
    builder.save(output)
    print(output)


if __name__ == "__main__":
    main()
