"""The program's icon for the desktop's menus: one drawing, written as a
scalable SVG and as PNGs at the sizes desktops look for first, into
packaging/icons/hicolor/ (the layout of the icon theme).

make_artwork.py calls write_icons(); it can also run alone:
    /usr/bin/python3 tools/artwork_icon.py

The motif is the editor's application logo (eight amber petals round a dark
centre with a red ring) on a rounded tile. Every shape is filled, drawn in the same order by both writers, so the SVG and the PNGs
show the same picture; edges are shapes beneath shapes, never strokes (an
SVG stroke straddles the edge, a raster outline lies inside it).
"""

import math
import os
import sys

ICON_NAME = "com.rawnfield.harshbloom"
PNG_SIZES = (16, 24, 32, 48, 64, 128, 256)
SS = 4  # supersampling of the PNGs

# The drawing is laid out on a 100 x 100 canvas.
UNITS = 100.0

# The application logo's colours.
PALETTE = {
    "edge": (90, 96, 110),
    "tile": (40, 44, 52),
    "petal": (255, 170, 40),
    "ring": (240, 70, 60),
    "centre": (24, 26, 30),
}


def shapes():
    """The icon as ("tile", (inset, corner radius), rgb), ("poly", points,
    rgb) and ("circle", (cx, cy, r), rgb), back to front."""
    out = [
        ("tile", (4, 18), PALETTE["edge"]),
        ("tile", (6, 16), PALETTE["tile"]),
    ]
    c = UNITS / 2
    for k in range(8):
        a = 2 * math.pi * k / 8
        pts = [
            (c + 12 * math.sin(a - 0.35), c - 12 * math.cos(a - 0.35)),
            (c + 40 * math.sin(a), c - 40 * math.cos(a)),
            (c + 12 * math.sin(a + 0.35), c - 12 * math.cos(a + 0.35)),
        ]
        out.append(("poly", pts, PALETTE["petal"]))
    out.append(("circle", (c, c, 15.5), PALETTE["ring"]))
    out.append(("circle", (c, c, 12.0), PALETTE["centre"]))
    return out


def _hex(rgb):
    return "#%02x%02x%02x" % tuple(rgb)


def svg_text():
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
        'viewBox="0 0 %g %g">' % (UNITS, UNITS),
    ]
    for kind, geo, rgb in shapes():
        if kind == "tile":
            inset, r = geo
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                         % (inset, inset, UNITS - 2 * inset, UNITS - 2 * inset, r, _hex(rgb)))
        elif kind == "poly":
            pts = " ".join("%.3f,%.3f" % p for p in geo)
            lines.append('  <polygon points="%s" fill="%s"/>' % (pts, _hex(rgb)))
        else:
            lines.append('  <circle cx="%.3f" cy="%.3f" r="%.3f" fill="%s"/>'
                         % (geo[0], geo[1], geo[2], _hex(rgb)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def png_image(size):
    from PIL import Image, ImageDraw

    big = size * SS
    k = big / UNITS
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for kind, geo, rgb in shapes():
        if kind == "tile":
            inset, r = geo
            d.rounded_rectangle((inset * k, inset * k, (UNITS - inset) * k, (UNITS - inset) * k),
                                radius=r * k, fill=tuple(rgb) + (255,))
        elif kind == "poly":
            d.polygon([(x * k, y * k) for x, y in geo], fill=tuple(rgb) + (255,))
        else:
            cx, cy, r = geo
            d.ellipse(((cx - r) * k, (cy - r) * k, (cx + r) * k, (cy + r) * k),
                      fill=tuple(rgb) + (255,))
    return img.resize((size, size), Image.LANCZOS)


def write_icons(root, only=()):
    """Writes the icons below root/packaging/icons/hicolor; with names in
    only, just those of them (paths as printed)."""
    base = os.path.join(root, "packaging", "icons", "hicolor")
    jobs = [("scalable/apps/%s.svg" % ICON_NAME, None)]
    jobs += [("%dx%d/apps/%s.png" % (n, n, ICON_NAME), n) for n in PNG_SIZES]
    for rel, size in jobs:
        if only and rel not in only:
            continue
        out = os.path.join(base, rel)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        if size is None:
            with open(out, "w", encoding="ascii") as f:
                f.write(svg_text())
        else:
            png_image(size).save(out, optimize=True)
        print(rel)


if __name__ == "__main__":
    write_icons(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), set(sys.argv[1:]))
