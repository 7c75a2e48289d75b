#!/usr/bin/env python3
"""Generates pdf/PdfWidthTables.inc, the built-in character widths of the PDF writer.

Source: the AFM metric files of the 14 standard PDF fonts as shipped by the Debian package
python-matplotlib-data (folder /usr/share/matplotlib/mpl-data/fonts/pdfcorefonts). The package is
needed only to run this script, never to build or test:

    apt-get install python-matplotlib-data
    python3 pdf/tools/gen_width_tables.py [AFM folder] > pdf/PdfWidthTables.inc

Each code of WinAnsiEncoding is looked up by its glyph name; the Symbol list is looked up by the
code of the Symbol font's own encoding. A few codes take fixed values in place of the metrics
(see OVERRIDES below); Courier New is 600 for every code and needs no table.
"""
import os
import sys

AFM_DIR = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"

# WinAnsiEncoding, codes 32 to 255; None where the encoding has no glyph.
WIN_ANSI = {
    32: "space", 33: "exclam", 34: "quotedbl", 35: "numbersign", 36: "dollar", 37: "percent",
    38: "ampersand", 39: "quotesingle", 40: "parenleft", 41: "parenright", 42: "asterisk",
    43: "plus", 44: "comma", 45: "hyphen", 46: "period", 47: "slash", 48: "zero", 49: "one",
    50: "two", 51: "three", 52: "four", 53: "five", 54: "six", 55: "seven", 56: "eight",
    57: "nine", 58: "colon", 59: "semicolon", 60: "less", 61: "equal", 62: "greater",
    63: "question", 64: "at", 91: "bracketleft", 92: "backslash", 93: "bracketright",
    94: "asciicircum", 95: "underscore", 96: "grave", 123: "braceleft", 124: "bar",
    125: "braceright", 126: "asciitilde", 127: None,
    128: "Euro", 129: None, 130: "quotesinglbase", 131: "florin", 132: "quotedblbase",
    133: "ellipsis", 134: "dagger", 135: "daggerdbl", 136: "circumflex", 137: "perthousand",
    138: "Scaron", 139: "guilsinglleft", 140: "OE", 141: None, 142: "Zcaron", 143: None,
    144: None, 145: "quoteleft", 146: "quoteright", 147: "quotedblleft", 148: "quotedblright",
    149: "bullet", 150: "endash", 151: "emdash", 152: "tilde", 153: "trademark",
    154: "scaron", 155: "guilsinglright", 156: "oe", 157: None, 158: "zcaron",
    159: "Ydieresis", 160: "space", 161: "exclamdown", 162: "cent", 163: "sterling",
    164: "currency", 165: "yen", 166: "brokenbar", 167: "section", 168: "dieresis",
    169: "copyright", 170: "ordfeminine", 171: "guillemotleft", 172: "logicalnot",
    173: "hyphen", 174: "registered", 175: "macron", 176: "degree", 177: "plusminus",
    178: "twosuperior", 179: "threesuperior", 180: "acute", 181: "mu", 182: "paragraph",
    183: "periodcentered", 184: "cedilla", 185: "onesuperior", 186: "ordmasculine",
    187: "guillemotright", 188: "onequarter", 189: "onehalf", 190: "threequarters",
    191: "questiondown", 215: "multiply", 223: "germandbls", 247: "divide",
}
for c in range(65, 91):
    WIN_ANSI[c] = chr(c)
for c in range(97, 123):
    WIN_ANSI[c] = chr(c)
LATIN1 = ["Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
          "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
          "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
          None, "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", None]
for i, name in enumerate(LATIN1):
    if name:
        WIN_ANSI[192 + i] = name
        WIN_ANSI[224 + i] = name.lower() if name not in ("AE",) else "ae"
WIN_ANSI[224 + 16] = "eth"
WIN_ANSI[224 + 30] = "thorn"
WIN_ANSI[255] = "ydieresis"

NO_GLYPH = (127, 129, 141, 143, 144, 157)
OVERRIDES = {
    "Arial": {175: 552, 177: 549, 181: 576, 247: 549, **{c: 750 for c in NO_GLYPH}},
    "TimesNewRoman": {175: 500, 177: 549, 181: 576, 247: 549, **{c: 778 for c in NO_GLYPH}},
}
SYMBOL_600 = [30, 31] + list(range(127, 161)) + [240, 255]

# Table name, AFM file, family whose overrides apply, first code.
TABLES = [
    ("kArialRegular", "Helvetica", "Arial", 32),
    ("kArialBold", "Helvetica-Bold", "Arial", 32),
    ("kTimesRegular", "Times-Roman", "TimesNewRoman", 32),
    ("kTimesBold", "Times-Bold", "TimesNewRoman", 32),
    ("kTimesItalic", "Times-Italic", "TimesNewRoman", 32),
    ("kTimesBoldItalic", "Times-BoldItalic", "TimesNewRoman", 32),
    ("kSymbol", "Symbol", None, 30),
]


def read_afm(path):
    by_name, by_code = {}, {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = dict(
                part.strip().split(" ", 1) for part in line.split(";") if part.strip())
            code, width, name = int(fields["C"]), int(fields["WX"]), fields["N"]
            by_name[name] = width
            if code >= 0:
                by_code[code] = width
    return by_name, by_code


def widths(afm_dir, afm, family, first):
    by_name, by_code = read_afm(os.path.join(afm_dir, afm + ".afm"))
    out = []
    for code in range(first, 256):
        if family is None:
            out.append(600 if code in SYMBOL_600 else by_code[code])
        elif code in OVERRIDES[family]:
            out.append(OVERRIDES[family][code])
        else:
            out.append(by_name[WIN_ANSI[code]])
    return out


def main():
    afm_dir = sys.argv[1] if len(sys.argv) > 1 else AFM_DIR
    # The oblique styles share the upright widths.
    for upright, oblique in (("Helvetica", "Helvetica-Oblique"),
                             ("Helvetica-Bold", "Helvetica-BoldOblique")):
        if widths(afm_dir, upright, "Arial", 32) != widths(afm_dir, oblique, "Arial", 32):
            sys.exit(f"{oblique} differs from {upright}")
    print("// Generated by pdf/tools/gen_width_tables.py from the standard fonts' AFM metrics.")
    print("// Do not edit: run the script again instead.")
    for name, afm, family, first in TABLES:
        values = widths(afm_dir, afm, family, first)
        print(f"// {afm}, codes {first} to 255")
        print(f"constexpr std::int16_t {name}[{len(values)}] = {{")
        for i in range(0, len(values), 16):
            print("    " + ", ".join(str(v) for v in values[i:i + 16]) + ",")
        print("};")


if __name__ == "__main__":
    main()
