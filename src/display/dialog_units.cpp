#include "display/dialog_units.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

DialogBaseUnits dialog_base_units(const QFont& font)
{
    const QFontMetrics fm(font);
    DialogBaseUnits base;
    // The width is the mean advance of the 52 Latin letters, rounded: the
    // templates' widths were made for texts measured that way (a font's own
    // average is taken from all its glyphs and runs narrower than words).
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    if (letters > 0)
        base.width = (letters / 26 + 1) / 2;
    if (fm.height() > 0)
        base.height = fm.height();
    return base;
}

DialogBaseUnits dialog_base_units()
{
    return dialog_base_units(QApplication::font());
}

int dialog_units_x(int units, DialogBaseUnits base)
{
    return static_cast<int>(static_cast<long long>(units) * base.width / 4);
}

int dialog_units_y(int units, DialogBaseUnits base)
{
    return static_cast<int>(static_cast<long long>(units) * base.height / 8);
}

QRect dialog_units_rect(int x, int y, int w, int h, DialogBaseUnits base)
{
    return QRect(dialog_units_x(x, base), dialog_units_y(y, base), dialog_units_x(w, base), dialog_units_y(h, base));
}
