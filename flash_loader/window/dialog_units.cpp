/*
 * Converts dialog units to pixels and builds the font they are measured from. The Map functions
 * scale by the base units through MulDiv, rounding each value separately.
 */
#include "window/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

#include <cstdlib>

namespace {

// Faces tried after the template's own when it is missing: the Latin name of
// the same face, then CJK faces that Debian ships.
const QStringList FallbackFaces = {"SimSun", "WenQuanYi Micro Hei", "Noto Sans CJK SC"};

} // namespace

DialogBaseUnits GetDialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over the 52 Latin letters, rounded.
    const int alphabet =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // An alphabet 390 pixels wide averages 7.5: 390 / 26 = 15, then (15 + 1) / 2 = 8.
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int number, int numerator, int denominator) {
    // The 64-bit product cannot overflow. The sign is taken off so that adding half the
    // denominator rounds away from zero: -1 * 7 / 2 gives (7 + 1) / 2 = 4, then -4. The
    // denominator must not be 0.
    const long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude =
        (std::llabs(product) + std::abs(denominator) / 2) / std::abs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base) {
    return {MulDiv(dialogUnits.x(), base.cx, 4), MulDiv(dialogUnits.y(), base.cy, 8),
            MulDiv(dialogUnits.width(), base.cx, 4), MulDiv(dialogUnits.height(), base.cy, 8)};
}

QSize MapDialogSize(const QSize& dialogUnits, DialogBaseUnits base) {
    return {MulDiv(dialogUnits.width(), base.cx, 4), MulDiv(dialogUnits.height(), base.cy, 8)};
}

QFont DialogFont(const char* face, int pointSize) {
    QFont font;
    font.setFamilies(QStringList{QString::fromUtf8(face)} + FallbackFaces);
    font.setPointSize(pointSize);
    // A default QFont takes the application font's attributes, so weight and slant are set
    // explicitly.
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QPoint CenteredIconOrigin(const QRect& client, const QSize& icon) {
    return {(client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2};
}
