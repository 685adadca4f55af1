/*
 * Compatibility decomposition splits accents off as separate marks, which the letter-or-number
 * test then drops.
 */
#include "widgets/searchfold.h"

QString foldForSearch(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isLetterOrNumber())
            folded += c.toCaseFolded();
    }
    return folded;
}
