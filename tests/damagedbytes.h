#pragma once
// Good bytes with one to three random edits (a byte replaced, inserted or removed), drawn from
// an alphabet of the bytes that matter to the grammar under test, so that most damage lands
// on something a reader has to decide.

#include <QByteArray>
#include <QRandomGenerator>

inline QByteArray damaged(const QByteArray &good, const QByteArray &alphabet, QRandomGenerator &random)
{
    QByteArray bytes = good;
    for (int edits = 1 + random.bounded(3); edits > 0; --edits) {
        const int at = random.bounded(int(bytes.size()));
        const char c = alphabet[random.bounded(int(alphabet.size()))];
        switch (random.bounded(3)) {
        case 0: bytes[at] = c; break;
        case 1: bytes.insert(at, c); break;
        default: bytes.remove(at, 1); break;
        }
    }
    return bytes;
}
