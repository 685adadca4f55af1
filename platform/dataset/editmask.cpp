/*
 * Reads an edit mask and lays a value out in it. EditMask::parse() cuts the mask at its unescaped
 * semicolons into a pattern and up to two settings. The pattern keeps its escapes until
 * positions() turns it into literals and slots, which slotCount() counts and FormatMaskText()
 * fills from left to right.
 */
#include "dataset/editmask.h"

#include <QStringList>
#include <algorithm>

namespace {

bool isSlotChar(QChar c)
{
    switch (c.unicode()) {
    case '9': case '0': case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '#':
        return true;
    default:
        return false;
    }
}

struct MaskChar {
    QChar ch;
    bool slot;
};

// The pattern as positions, escapes resolved.
QVector<MaskChar> positions(const QString &pattern)
{
    QVector<MaskChar> out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // An escaped character is a literal even if it is a slot character: "\9" prints a 9. A
        // backslash at the very end stands for itself.
        if (pattern[i] == QLatin1Char('\\') && i + 1 < pattern.size())
            out.append({pattern[++i], false});
        else
            out.append({pattern[i], isSlotChar(pattern[i])});
    }
    return out;
}

// Splits on the ';' that are not escaped, keeping escapes in the parts.
QStringList sections(const QString &mask)
{
    QStringList parts{QString()};
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] == QLatin1Char('\\') && i + 1 < mask.size()) {
            // The backslash is kept because positions() still has to see it to tell a literal from
            // a slot.
            parts.last() += mask[i];
            parts.last() += mask[++i];
        } else if (mask[i] == QLatin1Char(';')) {
            parts.append(QString());
        } else {
            parts.last() += mask[i];
        }
    }
    return parts;
}

} // namespace

EditMask EditMask::parse(const QString &mask)
{
    QStringList parts = sections(mask);
    EditMask result;
    // Only the last two sections are settings; an unescaped ';' before them is a literal.
    if (parts.size() >= 3) {
        // The blank is taken first as it stands last: "000-000;0;_" gives the blank "_", then "0"
        // for literals not kept, and leaves "000-000".
        const QString blank = parts.takeLast();
        if (!blank.isEmpty())
            result.blank = blank.front();
    }
    if (parts.size() >= 2)
        result.keepsLiterals = parts.takeLast().trimmed() != QLatin1String("0");
    result.pattern = parts.join(QLatin1Char(';'));
    return result;
}

int EditMask::slotCount() const
{
    const QVector<MaskChar> all = positions(pattern);
    return int(std::count_if(all.begin(), all.end(), [](const MaskChar &m) { return m.slot; }));
}

QString FormatMaskText(const QString &mask, const QString &value)
{
    const EditMask parsed = EditMask::parse(mask);
    if (parsed.pattern.isEmpty())
        return value;
    QString out;
    qsizetype next = 0;
    // With "000-000;0;_" the value "12345" gives "123-45_". Characters beyond the last slot are
    // dropped, and none is checked against the kind of its slot.
    for (const MaskChar &m : positions(parsed.pattern)) {
        if (!m.slot) {
            out += m.ch;
            // A value stored with its literals carries them at their places; step over them.
            if (parsed.keepsLiterals && next < value.size() && value[next] == m.ch)
                ++next;
            continue;
        }
        out += next < value.size() ? value[next++] : parsed.blank;
    }
    return out;
}

// True for a text of no characters; blanks other than these four, such as a no-break space, count
// as content.
bool EmptyString(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    });
}
