// Folding the case of text held as UTF-16, for comparing with case ignored.
#pragma once

#include <QString>

// The text with the case of each UTF-16 unit folded on its own, so that every
// position in it is the same position in the text: a place found in the
// folded text is marked in the text itself. The dotted capital "İ" gives a
// plain "i" (its own lower case would add a combining dot); with
// `dotless_as_i` the dotless "ı" does too, so that a word written with either
// i finds both.
QString text_fold_case_units(const QString& text, bool dotless_as_i);
