// Fonts and text: fonts from their records, TextOutW, DrawTextW with
// alignment, single-line centring, ellipses and "&" prefixes, on a
// CJK-capable face, and text extents.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace platform {

// A font from its record (see LOGFONTW). The face is read up to its
// terminator, never past LF_FACESIZE - 1 characters; GetObjectW gives the
// record back with the face so cut.
HFONT CreateFontIndirectW(const LOGFONTW* record);
// The same from separate fields; a longer face is cut likewise.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const wchar_t* face);

// Draws text (count < 0: up to the terminating zero) into rect with the DC's
// font and text colour, filling behind it with the background colour when
// the background mode is OPAQUE. Without DT_NOPREFIX, "&x" underlines x and
// "&&" draws "&". DT_END_ELLIPSIS and DT_WORD_ELLIPSIS cut the text to the
// rectangle's width with "…". With DT_CALCRECT nothing is drawn and rect's
// right and bottom are set to the text's extent. Returns the text height.
int DrawTextW(HDC hdc, const wchar_t* text, int count, RECT* rect, UINT format);
// Draws count characters (no "&" prefixes, no line breaks) with the top left
// of their cell at (x, y), in the DC's font and text colour, filling the
// cell with the background colour when the background mode is OPAQUE.
BOOL TextOutW(HDC hdc, int x, int y, const wchar_t* text, int count);
BOOL GetTextExtentPoint32W(HDC hdc, const wchar_t* text, int count, SIZE* size);

// Text is antialiased unless switched off (for pictures compared pixel by
// pixel across machines).
void SetTextAntialiasing(bool on);

}  // namespace platform
