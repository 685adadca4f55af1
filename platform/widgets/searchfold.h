#pragma once
// The form in which the filters of grids and search dialogs compare texts: accents, case,
// blanks and punctuation do not count, so "joao" finds "João" and "31487197" finds
// "31.487.197/0001-40". A filter whose folded form is empty (blanks only) filters nothing.

#include <QString>

// Letters without their accents, case-folded, and digits; everything else dropped.
QString foldForSearch(const QString &text);
