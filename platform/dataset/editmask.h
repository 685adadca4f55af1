#pragma once
// Edit masks in the "mask;keep-literals;blank" form the screens store, e.g.
// "99.999.999/9999-99;0;_". '9' is an optional digit, '0' a required digit, 'L'/'l' a
// letter, 'A'/'a' a letter or digit, 'C'/'c' any character, '#' digit or sign; '\' makes the
// next character a literal; anything else is a literal. The second part "0" means literals
// are not stored in the value, "1" that they are; the third part is the character shown
// for a blank position (default '_').

#include <QString>

struct EditMask {
    QString pattern;         // the mask characters without the trailing parts
    bool keepsLiterals = false;
    QChar blank = QLatin1Char('_');

    static EditMask parse(const QString &mask); // an empty mask parses to an empty pattern
    int slotCount() const;                      // positions that take a character of the value
};

// The value laid into the mask as the toolkit shows it: a stored value without literals has
// its characters placed in the mask's slots from the left; missing characters show the blank
// character, extra characters are dropped from the display (never from the value). An empty
// mask returns the value unchanged.
QString FormatMaskText(const QString &mask, const QString &value);

// True when the text is empty or holds only blanks (spaces, tabs, line breaks).
bool EmptyString(const QString &text);
