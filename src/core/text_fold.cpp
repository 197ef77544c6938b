/*
 * Case-folds each UTF-16 unit on its own; İ, and with the flag ı, become plain i.
 */
#include "core/text_fold.h"

QString text_fold_case_units(const QString& text, bool dotless_as_i)
{
    QString s = text;
    for (QChar& c : s) {
        if (c.unicode() == 0x0130 || (dotless_as_i && c.unicode() == 0x0131))
            c = QLatin1Char('i');
        else
            c = c.toCaseFolded();
    }
    return s;
}
