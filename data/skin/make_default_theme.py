#!/usr/bin/env python3
"""Draws orvo's default theme: writes OUT/default.conf (the XML theme) and
OUT/default.bmp (its 24-bit bitmap) from the one table of windows, controls
and areas below, so the rectangles in the XML always match the picture.
With --icon PATH it also draws the program icon (resource 128) as a PNG; with
--bars PATH the visualisation's bar picture (bitmap resource 201) as a BMP;
with --list-icons PATH the song list's icons (bitmap resource 227) as a BMP;
with --preview DIR it writes each window, composed at rest, as a PNG.

Rules the theme keeps for the skin engine: the name is the first attribute
of the theme tag; magenta is the key; colours are written #BBGGRR; every
area and colour lives in style "default" under class and part with its state
given; the first control of every window is its placement (id 0, no type);
accelerators only on function keys (a character would fire while the user
types in an edit box), the window toggles' F2, F3, F4 as the menu shows them;
no "&" in captions; no drag area 60; the LED's
character states spill into the keys of control 23, so that control has no
areas of its own."""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # the build must leave the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw import (KEY, Canvas, RgbaCanvas, arc, circle, clamp, mix, polygon, radial, rect, ring,  # noqa: E402
                  rrect, segment, shade, subtract, union, vgradient, write_bmp, write_png)

# --- palette ---------------------------------------------------------------

ACCENT = (72, 208, 196)
ACCENT_DEEP = (30, 142, 140)
BG_TOP = (46, 51, 64)
BG_BOTTOM = (26, 29, 37)
PANEL = (14, 18, 24)
PANEL_EDGE = (58, 66, 82)
ICON = (176, 186, 202)
ICON_HOT = (244, 248, 252)
FACE = (52, 58, 72)
FACE_HOT = (66, 74, 92)
FACE_DOWN = (34, 38, 48)
TEXT = (226, 232, 240)
TEXT_DIM = (132, 144, 160)
DANGER = (214, 72, 72)
BODY = (24, 27, 34)          # play-list, lyrics and equalizer bodies
BAR = (36, 40, 50)           # their title and tool bars


def colorref(c):
    """The theme's colour text: a COLORREF, blue first."""
    return "#%02X%02X%02X" % (c[2], c[1], c[0])


# --- icons (centre cx, cy; s is the icon's nominal size) ------------------

def icon_play(cv, cx, cy, s, col):
    h = s * 0.5
    cv.paint(polygon([(cx - h * 0.55, cy - h), (cx + h * 0.95, cy), (cx - h * 0.55, cy + h)]), col)


def icon_pause(cv, cx, cy, s, col):
    h, w = s * 0.48, s * 0.2
    for x in (cx - s * 0.2, cx + s * 0.2):
        cv.paint(rrect(x - w / 2, cy - h, x + w / 2, cy + h, 1.0), col)


def icon_stop(cv, cx, cy, s, col):
    h = s * 0.38
    cv.paint(rrect(cx - h, cy - h, cx + h, cy + h, 1.5), col)


def icon_skip(cv, cx, cy, s, col, forward):
    h = s * 0.4
    sign = 1 if forward else -1
    tip = cx + sign * h * 0.75
    base = cx - sign * h * 0.75
    cv.paint(polygon([(base, cy - h), (tip, cy), (base, cy + h)]), col)
    cv.paint(rrect(min(tip, tip + sign * s * 0.14) - 0.2, cy - h, max(tip, tip + sign * s * 0.14) + 0.2, cy + h,
                   0.8), col)


def icon_eject(cv, cx, cy, s, col):
    h = s * 0.42
    cv.paint(polygon([(cx - h, cy + h * 0.15), (cx, cy - h * 0.85), (cx + h, cy + h * 0.15)]), col)
    cv.paint(rrect(cx - h, cy + h * 0.45, cx + h, cy + h * 0.85, 0.8), col)


def icon_menu(cv, cx, cy, s, col):
    w = s * 0.36
    for dy in (-s * 0.26, 0, s * 0.26):
        cv.paint(segment(cx - w, cy + dy, cx + w, cy + dy, 1.6), col)


def icon_mini(cv, cx, cy, s, col):
    w = s * 0.38
    cv.paint(subtract(rrect(cx - w, cy - w * 0.7, cx + w, cy + w * 0.7, 1.5),
                      rrect(cx - w + 1.4, cy - w * 0.7 + 1.4, cx + w - 1.4, cy + w * 0.7 - 1.4, 0.5)), col)
    cv.paint(rect(cx - w, cy + w * 0.05, cx + w, cy + w * 0.7), col)


def icon_full(cv, cx, cy, s, col):
    w = s * 0.38
    cv.paint(subtract(rrect(cx - w, cy - w * 0.8, cx + w, cy + w * 0.8, 1.5),
                      rrect(cx - w + 1.4, cy - w * 0.8 + 3.2, cx + w - 1.4, cy + w * 0.8 - 1.4, 0.5)), col)


def icon_hide(cv, cx, cy, s, col):
    w = s * 0.34
    cv.paint(segment(cx - w, cy + s * 0.22, cx + w, cy + s * 0.22, 1.8), col)


def icon_close(cv, cx, cy, s, col):
    w = s * 0.3
    cv.paint(union(segment(cx - w, cy - w, cx + w, cy + w, 1.7), segment(cx - w, cy + w, cx + w, cy - w, 1.7)), col)


def icon_lyrics(cv, cx, cy, s, col):
    # A note beside two lines of text.
    cv.paint(circle(cx - s * 0.3, cy + s * 0.22, s * 0.15), col)
    cv.paint(segment(cx - s * 0.17, cy + s * 0.22, cx - s * 0.17, cy - s * 0.32, 1.4), col)
    cv.paint(segment(cx - s * 0.17, cy - s * 0.32, cx + s * 0.02, cy - s * 0.2, 1.4), col)
    cv.paint(segment(cx + s * 0.12, cy - s * 0.05, cx + s * 0.42, cy - s * 0.05, 1.4), col)
    cv.paint(segment(cx + s * 0.12, cy + s * 0.25, cx + s * 0.42, cy + s * 0.25, 1.4), col)


def icon_eq(cv, cx, cy, s, col):
    for i, knob in enumerate((0.18, -0.22, 0.06)):
        x = cx + (i - 1) * s * 0.3
        cv.paint(segment(x, cy - s * 0.38, x, cy + s * 0.38, 1.2), col)
        cv.paint(rrect(x - 2.2, cy + knob * s - 1.6, x + 2.2, cy + knob * s + 1.6, 0.8), col)


def icon_list(cv, cx, cy, s, col):
    for dy in (-s * 0.28, 0, s * 0.28):
        cv.paint(circle(cx - s * 0.32, cy + dy, 1.3), col)
        cv.paint(segment(cx - s * 0.14, cy + dy, cx + s * 0.4, cy + dy, 1.4), col)


def icon_speaker(cv, cx, cy, s, col, muted):
    x0 = cx - s * 0.42
    cv.paint(polygon([(x0, cy - s * 0.14), (x0 + s * 0.2, cy - s * 0.14), (x0 + s * 0.46, cy - s * 0.38),
                      (x0 + s * 0.46, cy + s * 0.38), (x0 + s * 0.2, cy + s * 0.14), (x0, cy + s * 0.14)]), col)
    if muted:
        w = s * 0.14
        mx = cx + s * 0.26
        cv.paint(union(segment(mx - w, cy - w, mx + w, cy + w, 1.5), segment(mx - w, cy + w, mx + w, cy - w, 1.5)),
                 DANGER)
    else:
        cv.paint(arc(cx + s * 0.02, cy, s * 0.2, 1.4, -50, 50), col)
        cv.paint(arc(cx + s * 0.02, cy, s * 0.38, 1.4, -50, 50), col)


def icon_note(cv, cx, cy, s, col):
    cv.paint(circle(cx - s * 0.18, cy + s * 0.26, s * 0.17), col)
    cv.paint(circle(cx + s * 0.3, cy + s * 0.16, s * 0.17), col)
    cv.paint(segment(cx - s * 0.03, cy + s * 0.26, cx - s * 0.03, cy - s * 0.36, s * 0.1), col)
    cv.paint(segment(cx + s * 0.45, cy + s * 0.16, cx + s * 0.45, cy - s * 0.46, s * 0.1), col)
    cv.paint(polygon([(cx - s * 0.08, cy - s * 0.3), (cx + s * 0.5, cy - s * 0.5), (cx + s * 0.5, cy - s * 0.3),
                      (cx - s * 0.08, cy - s * 0.1)]), col)


# --- faces: (background crop, state) -> canvas ----------------------------

def face_round(icon, size_frac=0.5):
    """Transport buttons: a soft disc with the icon."""
    def draw(base, state):
        cv = base.copy()
        r = min(cv.w, cv.h) / 2.0 - 0.5
        cx, cy = cv.w / 2.0, cv.h / 2.0
        fill = {1: FACE, 2: FACE_HOT, 3: FACE_DOWN}[state]
        cv.paint(circle(cx, cy + 0.6, r), (10, 12, 16), 0.5)
        cv.paint(circle(cx, cy, r), vgradient(shade(fill, 0.12), shade(fill, -0.1), cy - r, cy + r))
        cv.paint(ring(cx, cy, r - 0.5, 1.0), shade(fill, 0.22) if state != 3 else ACCENT_DEEP, 0.6)
        col = ICON_HOT if state == 2 else ACCENT if state == 3 else ICON
        icon(cv, cx, cy + (0.5 if state == 3 else 0), r * 2 * size_frac, col)
        return cv
    return draw


def face_play(icon):
    """The big button in the accent colour."""
    def draw(base, state):
        cv = base.copy()
        r = min(cv.w, cv.h) / 2.0 - 0.5
        cx, cy = cv.w / 2.0, cv.h / 2.0
        top, bottom = {1: (shade(ACCENT, 0.1), ACCENT_DEEP), 2: (shade(ACCENT, 0.3), ACCENT),
                       3: (ACCENT_DEEP, shade(ACCENT_DEEP, -0.25))}[state]
        cv.paint(circle(cx, cy, r + 0.5), (8, 10, 14), 0.55)
        cv.paint(circle(cx, cy, r), vgradient(top, bottom, cy - r, cy + r))
        cv.paint(ring(cx, cy, r - 0.6, 1.1), shade(top, 0.35), 0.5)
        icon(cv, cx + (0 if icon is not icon_play else r * 0.06), cy + (0.5 if state == 3 else 0), r * 1.0,
             (16, 22, 28))
        return cv
    return draw


def face_flat(icon, size_frac=0.75, danger=False, on_panel=False):
    """Small title-bar and toggle buttons: an icon, with a plate when hot or pressed."""
    def draw(base, state):
        cv = base.copy()
        if state == 2:
            cv.paint(rrect(0, 0, cv.w, cv.h, 4), DANGER if danger else FACE_HOT)
        elif state == 3:
            cv.paint(rrect(0, 0, cv.w, cv.h, 4), shade(DANGER, -0.3) if danger else FACE_DOWN)
        col = ICON_HOT if state == 2 else (ACCENT if not danger else ICON_HOT) if state == 3 else ICON
        icon(cv, cv.w / 2.0, cv.h / 2.0, min(cv.w, cv.h) * size_frac, col)
        return cv
    return draw


def face_pill(icon):
    """The window toggles: an outlined pill with an icon; pressed, the pill
    fills with the accent so that the state reads at a glance."""
    def draw(base, state):
        cv = base.copy()
        fill = {1: shade(BG_BOTTOM, 0.08), 2: FACE_HOT,
                3: vgradient(ACCENT, ACCENT_DEEP, 0, cv.h)}[state]
        cv.paint(rrect(0.5, 0.5, cv.w - 0.5, cv.h - 0.5, cv.h / 2.0 - 0.5), ACCENT if state == 3 else PANEL_EDGE)
        cv.paint(rrect(1.5, 1.5, cv.w - 1.5, cv.h - 1.5, cv.h / 2.0 - 1.5), fill)
        col = ICON_HOT if state == 2 else (16, 22, 28) if state == 3 else ICON
        icon(cv, cv.w / 2.0, cv.h / 2.0, cv.h * 0.78, col)
        return cv
    return draw


def face_mute(base, state):
    """Faces 1..3 sound on, 5..7 muted."""
    cv = base.copy()
    muted = state >= 5
    s = state - 4 if muted else state
    if s == 2:
        cv.paint(rrect(0, 0, cv.w, cv.h, 4), FACE_HOT)
    elif s == 3:
        cv.paint(rrect(0, 0, cv.w, cv.h, 4), FACE_DOWN)
    col = ICON_HOT if s == 2 else ACCENT if s == 3 else ICON
    icon_speaker(cv, cv.w / 2.0, cv.h / 2.0, min(cv.w, cv.h) * 0.82, col, muted)
    return cv


def thumb_face(w, h, backdrop, vertical=False):
    def draw(state):
        cv = Canvas(w, h, backdrop)
        if vertical:
            shape = rrect(0.5, 0.5, w - 0.5, h - 0.5, 2.5)
            fill = {1: (196, 204, 216), 2: (236, 242, 248), 3: ACCENT}[state]
            cv.paint(shape, vgradient(shade(fill, 0.2), shade(fill, -0.15), 0, h))
            cv.paint(segment(3, h / 2.0, w - 3, h / 2.0, 1.0), shade(fill, -0.45))
        else:
            r = min(w, h) / 2.0 - 0.5
            shape = circle(w / 2.0, h / 2.0, r)
            fill = {1: (214, 222, 232), 2: (248, 250, 252), 3: ACCENT}[state]
            cv.paint(shape, radial(shade(fill, 0.25), shade(fill, -0.12), w / 2.0 - 1, h / 2.0 - 1, r + 1))
            cv.paint(circle(w / 2.0, h / 2.0, r * 0.35), ACCENT if state != 3 else (250, 252, 255))
        cv.key_outside(shape)
        return cv
    return draw


def track_face(w, h, backdrop):
    cv = Canvas(w, h, backdrop)
    shape = rrect(0, 0, w, h, h / 2.0)
    cv.paint(shape, (8, 10, 14))
    cv.paint(rrect(0.5, 0.5, w - 0.5, h - 0.5, h / 2.0 - 0.5), (44, 50, 62))
    cv.key_outside(shape)
    return cv


def fill_face(w, h, backdrop):
    cv = Canvas(w, h, backdrop)
    cv.paint(rect(0, 0, w, h), vgradient(shade(ACCENT, 0.2), ACCENT_DEEP, 0, h))
    return cv


# Seven segments per digit: a to g. The colon is two dots.
SEGMENTS = {"0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg",
            "6": "acdefg", "7": "abc", "8": "abcdefg", "9": "abcdfg"}


def led_char(ch, w, h, backdrop):
    cv = Canvas(w, h, backdrop)
    lit, unlit = ACCENT, mix(backdrop, ACCENT, 0.1)
    if ch == ":":
        for y in (h * 0.34, h * 0.7):
            cv.paint(circle(w / 2.0, y, 1.5), lit)
        return cv
    l, r = 2.5, w - 3.5
    t, m, b = 2.0, h / 2.0, h - 2.0
    sk = 0.9  # a little slant
    seg = {"a": (l + 1, t, r - 1, t), "g": (l + 1, m, r - 1, m), "d": (l + 1, b, r - 1, b),
           "f": (l, t + 1, l, m - 1), "b": (r, t + 1, r, m - 1), "e": (l, m + 1, l, b - 1), "c": (r, m + 1, r, b - 1)}
    on = SEGMENTS[ch]
    for name, (x0, y0, x1, y1) in seg.items():
        x0 += sk * (m - y0) / m
        x1 += sk * (m - y1) / m
        cv.paint(segment(x0, y0, x1, y1, 2.2), lit if name in on else unlit)
    return cv


def led_faces(w, h, backdrop):
    return {48 + i: led_char(str(i), w, h, backdrop) for i in range(10)} | {58: led_char(":", w, h, backdrop)}


# --- window backgrounds -----------------------------------------------------

def logo(cv, x, y):
    """The mark: a note in an accent disc, and the letters o r v o."""
    cv.paint(circle(x + 7, y + 7, 7), vgradient(shade(ACCENT, 0.15), ACCENT_DEEP, y, y + 14))
    icon_note(cv, x + 6.6, y + 7.4, 8.5, (16, 22, 28))
    lx = x + 19
    col = (210, 218, 228)
    cv.paint(ring(lx + 3.5, y + 9, 3.0, 1.5), col)                      # o
    cv.paint(segment(lx + 9.5, y + 6, lx + 9.5, y + 12.3, 1.5), col)     # r
    cv.paint(arc(lx + 13, y + 9, 3.2, 1.5, 180, 290), col)
    cv.paint(segment(lx + 16.5, y + 6, lx + 19.5, y + 12.2, 1.5), col)   # v
    cv.paint(segment(lx + 22.5, y + 6, lx + 19.5, y + 12.2, 1.5), col)
    cv.paint(ring(lx + 28, y + 9, 3.0, 1.5), col)                        # o


# Shaped pictures start on their outline's colour, not on the key: a smoothed
# edge blended into the key would stay as a pink fringe once the key is cut
# out. key_outside then gives the region its hard edge.
OUTLINE = (12, 14, 18)


def main_background(w, h):
    cv = Canvas(w, h, OUTLINE)
    outline = rrect(0, 0, w, h, 10)
    cv.paint(outline, OUTLINE)
    cv.paint(rrect(1, 1, w - 1, h - 1, 9), vgradient(BG_TOP, BG_BOTTOM, 0, h))
    cv.paint(subtract(rrect(1, 1, w - 1, h - 1, 9), rrect(1, 2, w - 1, h - 1, 9)), (92, 100, 120), 0.8)
    logo(cv, 12, 6)
    # The display.
    cv.paint(rrect(10, 26, w - 10, 84, 7), (72, 80, 98))
    cv.paint(rrect(10, 25, w - 10, 83, 7), (8, 10, 13))
    cv.paint(rrect(11, 26, w - 11, 82, 6), vgradient((20, 25, 33), PANEL, 26, 82))
    cv.key_outside(outline)
    return cv


def mini_background(w, h):
    cv = Canvas(w, h, OUTLINE)
    outline = rrect(0, 0, w, h, 9)
    cv.paint(outline, OUTLINE)
    cv.paint(rrect(1, 1, w - 1, h - 1, 8), vgradient(BG_TOP, BG_BOTTOM, 0, h))
    cv.paint(subtract(rrect(1, 1, w - 1, h - 1, 8), rrect(1, 2, w - 1, h - 1, 8)), (92, 100, 120), 0.8)
    cv.paint(circle(17, h / 2.0, 8), vgradient(shade(ACCENT, 0.15), ACCENT_DEEP, h / 2.0 - 8, h / 2.0 + 8))
    icon_note(cv, 16.6, h / 2.0 + 0.4, 9.5, (16, 22, 28))
    cv.paint(rrect(138, 7, 232, h - 7, 5), (8, 10, 13))
    cv.paint(rrect(139, 8, 231, h - 8, 4), PANEL)
    cv.key_outside(outline)
    return cv


def panel_window(w, h, title_h, bottom_h, icon):
    """Rectangular windows (no region): title bar, body, optional tool bar."""
    cv = Canvas(w, h, BODY)
    cv.paint(rect(0, 0, w, title_h), vgradient(shade(BAR, 0.1), BAR, 0, title_h))
    cv.paint(rect(0, title_h - 1, w, title_h), (14, 16, 20))
    if bottom_h:
        cv.paint(rect(0, h - bottom_h, w, h), vgradient(BAR, shade(BAR, -0.15), h - bottom_h, h))
        cv.paint(rect(0, h - bottom_h, w, h - bottom_h + 1), (14, 16, 20))
    if icon:
        cv.paint(circle(14, title_h / 2.0, 7), vgradient(shade(ACCENT, 0.15), ACCENT_DEEP, 0, title_h))
        icon(cv, 14, title_h / 2.0, 8, (16, 22, 28))
    cv.paint(subtract(rect(0, 0, w, h), rect(1, 1, w - 1, h - 1)), (70, 78, 96))
    return cv


def eq_background(w, h, sliders):
    cv = panel_window(w, h, 24, 0, icon_note)
    top, bottom = sliders[0][1], sliders[0][3]
    mid = (top + bottom) / 2.0
    # dB guides: +12, 0 and -12 across the bands.
    for y, a in ((top + 4, 0.35), (mid, 0.7), (bottom - 4, 0.35)):
        cv.paint(segment(sliders[1][0] - 4, y, sliders[-1][2] + 4, y, 1.0), PANEL_EDGE, a)
        cv.paint(segment(sliders[0][0] - 4, y, sliders[0][2] + 4, y, 1.0), PANEL_EDGE, a)
    for (l, t, r, b) in sliders:
        cx = (l + r) / 2.0
        cv.paint(rrect(cx - 2, t + 2, cx + 2, b - 2, 2), (8, 10, 14))
        cv.paint(rrect(cx - 1.5, t + 2.5, cx + 1.5, b - 2.5, 1.5), (44, 50, 62))
    sep = (sliders[0][2] + sliders[1][0]) / 2.0
    cv.paint(segment(sep, top + 2, sep, bottom - 2, 1.0), PANEL_EDGE, 0.8)
    return cv


# --- the table ---------------------------------------------------------------
# Control: (type, id, place, extra). extra: faces (function of base and state),
# states, style, name, tip, slider/led descriptions.

def C(kind, cid, place, **kw):
    return dict(type=kind, id=cid, place=place, **kw)


IMAGE_STATES = (1, 2, 3)
MUTE_STATES = (1, 2, 3, 5, 6, 7)
HIDDEN = 0x40010000  # child, tab stop, not visible

MAIN_W, MAIN_H = 360, 150
MINI_W, MINI_H = 400, 38
EQ_SLIDERS = [(12, 34, 26, 140)] + [(52 + i * 24, 34, 66 + i * 24, 140) for i in range(10)]


# --- window 33: the equalizer ------------------------------------------------
# Eleven vertical sliders (preamplifier, then ten bands), the on/off and reset
# buttons, and three controls the window keeps but gives no action: a preset
# button (50), a balance slider (53) and a spare gain slider (55).

EQ_W, EQ_H = 300, 170


def eq_window():
    # Where each band of the player's 44.1 kHz filters peaks.
    bands = ("60", "170", "310", "600", "1K", "3K", "6K", "12K", "14K", "16K")
    sliders = [C("ShapeSlider", 10 + i, EQ_SLIDERS[i], slider=dict(thumb=(14, 8), vertical=True),
                 tip="前置放大" if i == 0 else "%s Hz" % bands[i - 1]) for i in range(11)]
    # Beside the main window, its bottom on the lyrics window's top: the
    # windows shown together at the first start must not cover each other.
    return dict(size=(EQ_W, EQ_H), place=(560, 270 - EQ_H, 560 + EQ_W, 270),
                background=lambda: eq_background(EQ_W, EQ_H, EQ_SLIDERS), controls=[
        C("ShapeImage", 4, (276, 4, 292, 20), face=face_flat(icon_close, danger=True), tip="关闭"),
        C("ShapeButton", 50, (132, 3, 176, 21), name="预设", tip="预设"),
        C("ShapeButton", 51, (180, 3, 224, 21), name="开关", tip="打开或关闭均衡器"),
        C("ShapeButton", 52, (228, 3, 272, 21), name="重置", tip="全部归零"),
    ] + sliders + [
        C("ShapeSlider", 53, (12, 150, 140, 160), slider=dict(thumb=(10, 10), track=4, fill=False), tip="平衡"),
        C("ShapeSlider", 55, (160, 150, 288, 160), slider=dict(thumb=(10, 10), track=4, fill=False), tip="增益"),
    ])

WINDOWS = {
    30: dict(size=(MAIN_W, MAIN_H), place=(200, 120, 200 + MAIN_W, 120 + MAIN_H), shaped=True,
             background=lambda: main_background(MAIN_W, MAIN_H), controls=[
        C("ShapeImage", 5, (278, 6, 294, 22), face=face_flat(icon_menu), tip="主菜单"),
        C("ShapeImage", 6, (296, 6, 312, 22), face=face_flat(icon_mini), tip="迷你模式"),
        C("ShapeImage", 3, (314, 6, 330, 22), face=face_flat(icon_hide), tip="隐藏到通知区域"),
        C("ShapeImage", 4, (332, 6, 348, 22), face=face_flat(icon_close, danger=True), tip="关闭"),
        C("ShapeLed", 21, (22, 35, 82, 57), led=(12, 22), tip="播放时间"),
        C("ShapeLabel", 24, (96, 32, 240, 50), colour=TEXT),
        C("ShapeLabel", 23, (96, 58, 198, 74), colour=ACCENT),
        C("ShapeLabel", 22, (200, 58, 244, 74), colour=TEXT_DIM),
        C("place", 26, (248, 32, 342, 76)),
        C("ShapeSlider", 20, (14, 88, 346, 100), slider=dict(thumb=(12, 12), track=4, fill=True), tip="播放进度"),
        C("ShapeImage", 13, (18, 113, 42, 137), face=face_round(lambda c, x, y, s, col: icon_skip(c, x, y, s, col, False)),
          tip="上一首"),
        C("ShapeImage", 10, (48, 107, 84, 143), face=face_play(icon_play), tip="播放"),
        C("ShapeImage", 11, (48, 107, 84, 143), face=face_play(icon_pause), tip="暂停", style=HIDDEN),
        C("ShapeImage", 12, (90, 113, 114, 137), face=face_round(icon_stop), tip="停止"),
        C("ShapeImage", 14, (120, 113, 144, 137), face=face_round(lambda c, x, y, s, col: icon_skip(c, x, y, s, col, True)),
          tip="下一首"),
        C("ShapeImage", 54, (150, 115, 170, 135), face=face_flat(icon_eject, 0.8), tip="打开文件"),
        C("ShapeImage", 51, (180, 116, 206, 134), face=face_pill(icon_lyrics), tip="歌词", acckey="F2"),
        C("ShapeImage", 52, (210, 116, 236, 134), face=face_pill(icon_eq), tip="均衡器", acckey="F3"),
        C("ShapeImage", 53, (240, 116, 266, 134), face=face_pill(icon_list), tip="播放列表", acckey="F4"),
        C("ShapeImageEx", 15, (274, 116, 292, 134), face=face_mute, states=MUTE_STATES, tip="静音"),
        C("ShapeSlider", 25, (296, 119, 346, 131), slider=dict(thumb=(12, 12), track=4, fill=True), tip="音量"),
    ]),
    34: dict(size=(MINI_W, MINI_H), place=(200, 80, 200 + MINI_W, 80 + MINI_H), shaped=True,
             background=lambda: mini_background(MINI_W, MINI_H), controls=[
        C("ShapeImage", 13, (34, 9, 54, 29), face=face_round(lambda c, x, y, s, col: icon_skip(c, x, y, s, col, False)),
          tip="上一首"),
        C("ShapeImage", 10, (57, 5, 85, 33), face=face_play(icon_play), tip="播放"),
        C("ShapeImage", 11, (57, 5, 85, 33), face=face_play(icon_pause), tip="暂停", style=HIDDEN),
        C("ShapeImage", 12, (88, 9, 108, 29), face=face_round(icon_stop), tip="停止"),
        C("ShapeImage", 14, (111, 9, 131, 29), face=face_round(lambda c, x, y, s, col: icon_skip(c, x, y, s, col, True)),
          tip="下一首"),
        C("ShapeLabel", 24, (144, 11, 228, 27), colour=TEXT),
        C("ShapeImage", 51, (238, 10, 262, 28), face=face_pill(icon_lyrics), tip="迷你歌词", acckey="F2"),
        C("ShapeImageEx", 15, (266, 10, 284, 28), face=face_mute, states=MUTE_STATES, tip="静音"),
        C("ShapeSlider", 25, (288, 14, 334, 24), slider=dict(thumb=(10, 10), track=4, fill=True), tip="音量"),
        C("ShapeImage", 6, (340, 11, 356, 27), face=face_flat(icon_full), tip="完整模式"),
        C("ShapeImage", 3, (358, 11, 374, 27), face=face_flat(icon_hide), tip="隐藏到通知区域"),
        C("ShapeImage", 4, (376, 11, 392, 27), face=face_flat(icon_close, danger=True), tip="关闭"),
    ]),
    31: dict(size=(400, 330), place=(200, 270, 600, 600), grid=(30, 28, 30, 36), extra=[(53, 0, lambda: splitter_face())],
             background=lambda: panel_window(90, 100, 28, 36, icon_note),
             full=lambda: panel_window(400, 330, 28, 36, icon_note), controls=[
        C("ShapeImage", 4, (376, 6, 392, 22), face=face_flat(icon_close, danger=True), tip="关闭"),
        C("Edit", 14, (11, 35, 256, 55), style=0x50810080),
        C("ShapeButton", 15, (262, 34, 322, 56), name="搜索", tip="在线搜索"),
        C("ShapeButton", 17, (326, 34, 390, 56), name="播放", tip="搜索并播放第一首"),
        C("SysTreeView32", 51, (10, 62, 110, 288), style=0x5001002B),
        C("SysListView32", 52, (115, 62, 390, 288), style=0x50011009),
        C("ShapeButton", 10, (10, 300, 62, 322), name="添加", tip="添加歌曲"),
        C("ShapeButton", 11, (66, 300, 118, 322), name="删除", tip="删除歌曲"),
        C("ShapeButton", 13, (122, 300, 174, 322), name="模式", tip="播放模式"),
        C("ShapeButton", 16, (178, 300, 230, 322), name="列表", tip="列表管理"),
    ]),
    32: dict(size=(300, 330), place=(600, 270, 900, 600), grid=(30, 28, 30, 10),
             background=lambda: panel_window(90, 60, 28, 0, icon_note),
             full=lambda: panel_window(300, 330, 28, 0, icon_note), controls=[
        C("ShapeImage", 4, (276, 6, 292, 22), face=face_flat(icon_close, danger=True), tip="关闭"),
        C("place", 51, (8, 32, 292, 322)),
    ]),
    33: eq_window(),
    35: dict(size=(400, 22), place=(200, 58, 600, 80), grid=(8, 0, 8, 0),
             background=lambda: panel_window(24, 22, 0, 0, None),
             full=lambda: panel_window(400, 22, 0, 0, None), controls=[
        C("place", 51, (8, 2, 392, 20)),
    ]),
}

COLOURS = [
    # Button captions, by state.
    (9, 0, 1, 3803, (214, 220, 230)), (9, 0, 2, 3803, (255, 255, 255)), (9, 0, 3, 3803, (255, 255, 255)),
    # Lyrics views: background, text, the line being sung.
    (21, 0, 0, 3802, (18, 21, 27)), (21, 0, 0, 3803, (150, 160, 176)), (21, 0, 0, 3823, (110, 232, 218)),
    # Song list and library tree.
    (22, 0, 0, 3802, (255, 255, 255)), (22, 0, 0, 3803, (34, 104, 110)), (22, 0, 0, 3804, (206, 212, 222)),
    (22, 0, 0, 3805, (110, 232, 218)), (22, 0, 0, 3806, (24, 27, 34)), (22, 0, 0, 3807, (29, 33, 41)),
    (22, 0, 0, 3808, (40, 45, 56)), (22, 0, 0, 3809, (168, 178, 192)), (22, 0, 0, 3810, (232, 96, 96)),
    # Search edit: text, read-only text, border, background.
    (23, 0, 0, 3802, (226, 232, 240)), (23, 0, 0, 3803, (128, 138, 152)), (23, 0, 0, 3804, (70, 80, 98)),
    (23, 0, 0, 3805, (16, 19, 25)),
]


def button_face(state):
    """The shared push-button face (class 9), drawn as a nine-grid."""
    w, h = 40, 22
    cv = Canvas(w, h, OUTLINE)
    shape = rrect(0, 0, w, h, 5)
    cv.paint(shape, OUTLINE)
    if state == 3:
        # Pressed: the accent, plainly unlike the resting face.
        cv.paint(rrect(1, 1, w - 1, h - 1, 4), vgradient(ACCENT_DEEP, shade(ACCENT_DEEP, -0.3), 0, h))
        cv.paint(subtract(rrect(1, 1, w - 1, h - 1, 4), rrect(2, 2, w - 2, h - 2, 3)), ACCENT)
    else:
        fill = {1: FACE, 2: FACE_HOT}[state]
        cv.paint(rrect(1, 1, w - 1, h - 1, 4), vgradient(shade(fill, 0.14), shade(fill, -0.08), 0, h))
    cv.key_outside(shape)
    return cv


# --- building the areas ---------------------------------------------------

def skin_key(owner, part, state, prop=0):
    m = 0xFFFFFFFF
    return ((((((owner << 6) & m) | part) << 4 & m) | state) << 16 & m) | prop


def build_areas():
    """[(owner, part, state, canvas, steps)] for every area of the theme."""
    areas = []
    for state in (1, 2, 3):
        areas.append((9, 0, state, button_face(state), (6, 6)))
    for wid, win in WINDOWS.items():
        bg = win["background"]()
        areas.append((wid, 0, 0, bg, win.get("grid", (0, 0))))
        for part, state, face in win.get("extra", ()):
            areas.append((wid, part, state, face(), (0, 0)))
        # Resizable windows: faces are drawn over the window at its default size.
        whole = win["full"]() if "full" in win else bg
        for c in win["controls"]:
            l, t, r, b = c["place"]
            base = whole.crop(l, t, r, b)
            if "face" in c:
                for state in c.get("states", IMAGE_STATES):
                    areas.append((wid, c["id"], state, c["face"](base, state), (0, 0)))
            elif "slider" in c:
                s = c["slider"]
                tw, th = s["thumb"]
                vertical = s.get("vertical", False)
                backdrop = base.get(base.w // 2, base.h // 2)
                for state in (1, 2, 3):
                    areas.append((wid, c["id"], state, thumb_face(tw, th, backdrop, vertical)(state), (0, 0)))
                if not vertical:
                    areas.append((wid, c["id"], 5, track_face(r - l, s["track"], backdrop), (0, 0)))
                    areas.append((wid, c["id"], 0, fill_face(8, s["track"], backdrop), (0, 0)))
            elif "led" in c:
                pw, ph = c["led"]
                for state, cv in led_faces(pw, ph, base.get(1, 1)).items():
                    areas.append((wid, c["id"], state, cv, (0, 0)))
            elif c["type"] == "place" and c["id"] == 26:
                areas.append((wid, 26, 0, visual_background(base), (0, 0)))
    return areas


def splitter_face():
    """The bar between the library tree and the song list. It is stretched
    over the tree's whole height, so it is the same all the way down: a grip
    drawn here would come out as bars scattered along it."""
    cv = Canvas(5, 1, BODY)
    cv.paint(rect(2, 0, 3, 1), PANEL_EDGE, 0.6)
    return cv


def visual_background(base):
    cv = base.copy()
    for y in range(cv.h - 1, 0, -4):
        cv.paint(rect(0, y, cv.w, y + 1), PANEL_EDGE, 0.25)
    return cv


def pack(areas, width=512):
    """Shelf packing, tallest first, one pixel apart."""
    order = sorted(range(len(areas)), key=lambda i: (-areas[i][3].h, -areas[i][3].w))
    places = {}
    x = y = shelf = 0
    for i in order:
        cv = areas[i][3]
        if x + cv.w > width:
            x, y, shelf = 0, y + shelf + 1, 0
        places[i] = (x, y, x + cv.w, y + cv.h)
        x += cv.w + 1
        shelf = max(shelf, cv.h)
    return places, y + shelf


def check_keys(areas):
    seen = {}
    for owner, part, state, _, _ in areas:
        k = skin_key(owner, part, state)
        if k in seen:
            raise SystemExit("theme: area (%d,%d,%d) collides with %r" % (owner, part, state, seen[k]))
        seen[k] = (owner, part, state)
    for owner, part, state, prop, _ in COLOURS:
        k = skin_key(owner, part, state, prop)
        if k in seen:
            raise SystemExit("theme: colour (%d,%d,%d,%d) collides" % (owner, part, state, prop))
        seen[k] = (owner, part, state, prop)


def label_colours():
    out = []
    for wid, win in WINDOWS.items():
        for c in win["controls"]:
            if c["type"] == "ShapeLabel":
                out.append((wid, c["id"], 0, 3803, c["colour"]))
    return out


def xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def write_conf(path, areas, places):
    colours = COLOURS + label_colours()
    by_owner = {}
    for i, (owner, part, state, cv, steps) in enumerate(areas):
        by_owner.setdefault(owner, {}).setdefault(part, []).append(("area", state, places[i], steps))
    for owner, part, state, prop, c in colours:
        by_owner.setdefault(owner, {}).setdefault(part, []).append(("color", state, prop, c))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- Drawn by data/skin/make_default_theme.py; edit the generator, not this file. -->',
             '<theme name="默认" image_file="default.bmp" transcolor="#FF00FF">',
             ' <style name="default">']
    for owner in sorted(by_owner):
        lines.append('  <class id="%d">' % owner)
        for part in sorted(by_owner[owner]):
            lines.append('   <part id="%d">' % part)
            for e in by_owner[owner][part]:
                if e[0] == "area":
                    _, state, (l, t, r, b), steps = e
                    extra = ""
                    if steps and (steps[0] or steps[1]):
                        extra = ' step_left="%d" step_top="%d"' % steps[:2]
                        if len(steps) == 4:
                            extra += ' step_right="%d" step_bottom="%d"' % steps[2:]
                    lines.append('    <area state="%d" rc="%d,%d,%d,%d"%s/>' % (state, l, t, r, b, extra))
                else:
                    _, state, prop, c = e
                    lines.append('    <color state="%d" prop="%d" value="%s"/>' % (state, prop, colorref(c)))
            lines.append('   </part>')
        lines.append('  </class>')
    lines += [' </style>', ' <layout>']
    for wid, win in WINDOWS.items():
        lines.append('  <window id="%d">' % wid)
        lines.append('   <control id="0" place="%d,%d,%d,%d"/>' % win["place"])
        for c in win["controls"]:
            attrs = []
            if c["type"] != "place":
                attrs.append('type="%s"' % c["type"])
            attrs.append('id="%d"' % c["id"])
            attrs.append('place="%d,%d,%d,%d"' % c["place"])
            if "style" in c:
                attrs.append('style="0x%08X"' % c["style"])
            if "name" in c:
                attrs.append('name="%s"' % xml_escape(c["name"]))
            if "tip" in c:
                attrs.append('tip="%s"' % xml_escape(c["tip"]))
            if "acckey" in c:
                attrs.append('acckey="%s"' % c["acckey"])
            lines.append('   <control %s/>' % " ".join(attrs))
        lines.append('  </window>')
    lines += [' </layout>', '</theme>', '']
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write_previews(directory):
    """Each fixed-size window at rest (faces of state 1) as a PNG."""
    os.makedirs(directory, exist_ok=True)
    for wid, win in WINDOWS.items():
        cv = win["full"]() if "full" in win else win["background"]()
        for c in reversed(win["controls"]):
            l, t, r, b = c["place"]
            base = cv.crop(l, t, r, b)
            if "face" in c and c.get("style") != HIDDEN:
                cv.blit(c["face"](base, 1), l, t)
            elif "led" in c:
                faces = led_faces(c["led"][0], c["led"][1], base.get(1, 1))
                for i, ch in enumerate("01:23"):
                    cv.blit(faces[ord(ch)], l + i * c["led"][0], t)
            elif c["type"] == "place" and c["id"] == 26:
                cv.blit(visual_background(base), l, t)
            elif "slider" in c:
                s = c["slider"]
                tw, th = s["thumb"]
                backdrop = base.get(base.w // 2, base.h // 2)
                thumb = thumb_face(tw, th, backdrop, s.get("vertical", False))(1)
                if s.get("vertical"):
                    cv.blit(thumb, l, t + (b - t - th) * (c["id"] * 7 % 11) // 10, keyed=True)
                    continue
                track = track_face(r - l, s["track"], backdrop)
                cv.blit(track, l, t + (b - t - s["track"]) // 2, keyed=True)
                off = (r - l - tw) * 2 // 5
                cv.blit(fill_face(off, s["track"], backdrop), l, t + (th - s["track"]) // 2)
                cv.blit(thumb, l + off, t, keyed=True)
        write_png(cv, os.path.join(directory, "window-%d.png" % wid), transparent_key=True)
        # Twice as large over a grey desktop, for looking at it closely.
        big = Canvas(cv.w * 2 + 16, cv.h * 2 + 16, (128, 136, 144))
        for y in range(cv.h * 2):
            for x in range(cv.w * 2):
                c = cv.px[(y // 2) * cv.w + x // 2]
                if tuple(c) != KEY:
                    big.px[(y + 8) * big.w + x + 8] = list(c)
        write_png(big, os.path.join(directory, "window-%d-x2.png" % wid))


def draw_bars(path, width=3, height=256):
    """The bar picture the visualisation copies its bars from, bottom rows
    first: deep accent at the floor, bright accent, then white-hot at the top.
    No pixel is the key colour, so bars are never cut by it."""
    cv = Canvas(width, height, (0, 0, 0))
    low, mid, high = ACCENT_DEEP, ACCENT, (236, 252, 248)
    for y in range(height):
        t = 1.0 - y / float(height - 1)  # 0 at the bottom, 1 at the top
        c = mix(low, mid, t / 0.6) if t < 0.6 else mix(mid, high, (t - 0.6) / 0.4)
        for x in range(width):
            cv.put(x, y, c)
    if any(tuple(p) == KEY for p in cv.px):
        raise SystemExit("bars: the key colour must not appear")
    write_bmp(cv, path + ".tmp")
    os.replace(path + ".tmp", path)


def list_icons():
    """Bitmap resource 227: the song list's play, add-to and download icons,
    13 by 13 each, side by side on the key colour."""
    cv = Canvas(39, 13)
    col = ACCENT_DEEP
    # Play: a triangle pointing right.
    cv.paint(polygon([(3.5, 2.5), (10.5, 6.5), (3.5, 10.5)]), col)
    # Add to: a plus.
    cv.paint(rect(13 + 5.5, 2, 13 + 7.5, 11), col)
    cv.paint(rect(13 + 2, 5.5, 13 + 11, 7.5), col)
    # Download: an arrow down onto a bar.
    cv.paint(rect(26 + 5.5, 1.5, 26 + 7.5, 7), col)
    cv.paint(polygon([(26 + 2.5, 6), (26 + 10.5, 6), (26 + 6.5, 10)]), col)
    cv.paint(rect(26 + 2, 10.5, 26 + 11, 12), col)
    # Edges are either icon or key: a blend with the key would show as a
    # pink fringe once the key is cut out.
    for i, c in enumerate(cv.px):
        if tuple(c) != KEY:
            t = sum(abs(c[k] - KEY[k]) for k in range(3)) / float(sum(abs(col[k] - KEY[k]) for k in range(3)))
            cv.px[i] = list(col) if t >= 0.5 else list(KEY)
    return cv


# The sizes desktops look for in an icon theme.
DESKTOP_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def draw_icon(path, size=64):
    ic = RgbaCanvas(size, size)
    s = size / 64.0
    ic.paint(rrect(2 * s, 2 * s, 62 * s, 62 * s, 14 * s), vgradient(shade(ACCENT, 0.2), ACCENT_DEEP, 0, size))
    ic.paint(rrect(5 * s, 5 * s, 59 * s, 59 * s, 11 * s), vgradient(BG_TOP, BG_BOTTOM, 0, size))
    note = Canvas(size, size, (0, 0, 0))
    icon_note(note, 31 * s, 33 * s, 38 * s, (255, 255, 255))
    # The note's coverage, taken from the white-on-black drawing, in the accent colour.
    for y in range(size):
        for x in range(size):
            a = note.px[y * size + x][0] / 255.0
            if a > 0:
                p = ic.px[y * size + x]
                c = mix(shade(ACCENT, 0.3), ACCENT, clamp(y / float(size)))
                for i in range(3):
                    p[i] = int(round(p[i] + (c[i] - p[i]) * a))
    ic.write_png(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out", help="folder that receives default.conf and default.bmp")
    ap.add_argument("--icon", help="also write the program icon here (PNG)")
    ap.add_argument("--icon-theme", help="also write the icon at the desktop's usual sizes into this folder's"
                    " hicolor tree (NxN/apps/orvo.png)")
    ap.add_argument("--bars", help="also write the visualisation's bar picture here (BMP)")
    ap.add_argument("--preview", help="also write the fixed windows at rest into this folder")
    ap.add_argument("--list-icons", help="also write the song list's icons (bitmap resource 227) here (BMP)")
    args = ap.parse_args()
    areas = build_areas()
    check_keys(areas)
    places, height = pack(areas)
    atlas = Canvas(512, height)
    for i, (_, _, _, cv, _) in enumerate(areas):
        atlas.blit(cv, places[i][0], places[i][1])
    os.makedirs(args.out, exist_ok=True)
    write_bmp(atlas, os.path.join(args.out, "default.bmp.tmp"))
    write_conf(os.path.join(args.out, "default.conf.tmp"), areas, places)
    os.replace(os.path.join(args.out, "default.bmp.tmp"), os.path.join(args.out, "default.bmp"))
    os.replace(os.path.join(args.out, "default.conf.tmp"), os.path.join(args.out, "default.conf"))
    if args.icon:
        os.makedirs(os.path.dirname(os.path.abspath(args.icon)), exist_ok=True)
        draw_icon(args.icon)
    if args.icon_theme:
        for size in DESKTOP_ICON_SIZES:
            folder = os.path.join(args.icon_theme, "%dx%d" % (size, size), "apps")
            os.makedirs(folder, exist_ok=True)
            draw_icon(os.path.join(folder, "orvo.png"), size)
    if args.bars:
        os.makedirs(os.path.dirname(os.path.abspath(args.bars)), exist_ok=True)
        draw_bars(args.bars)
    if args.list_icons:
        os.makedirs(os.path.dirname(os.path.abspath(args.list_icons)), exist_ok=True)
        write_bmp(list_icons(), args.list_icons + ".tmp")
        os.replace(args.list_icons + ".tmp", args.list_icons)
    if args.preview:
        write_previews(args.preview)


if __name__ == "__main__":
    main()
