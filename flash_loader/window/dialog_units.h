#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

// The dialog font's average character width and character height in pixels:
// a dialog unit is a quarter of the one horizontally, an eighth of the other
// vertically.
struct DialogBaseUnits {
    int cx;
    int cy;
};

DialogBaseUnits GetDialogBaseUnits(const QFont& font);

// number * numerator / denominator, rounded half away from zero.
int MulDiv(int number, int numerator, int denominator);

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base);
QSize MapDialogSize(const QSize& dialogUnits, DialogBaseUnits base);

// The template's face at its size; where the face is not installed, an
// installed CJK face stands in, so the Chinese captions still render.
QFont DialogFont(const char* face, int pointSize);

// Where an icon is drawn centred in a client rectangle, in signed integer
// arithmetic that rounds toward zero (negative when the client is smaller).
QPoint CenteredIconOrigin(const QRect& client, const QSize& icon);
