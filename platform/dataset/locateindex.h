#pragma once
// Finds the first row whose text keys equal given texts without a pass over the rows: a hash
// table over the rows' own key bytes, built when a locate first asks for those keys. The data
// set drops it on any change to its rows, so it never answers from rows that have changed.

#include "dataset/compactrow.h"

#include <QStringList>
#include <vector>

class LocateIndex {
public:
    // rowAt(i) gives stored row i, for i below rowCount; keyFields are text fields.
    template <typename RowAt>
    LocateIndex(std::vector<int> keyFields, size_t rowCount, RowAt rowAt);

    const std::vector<int> &keyFields() const { return m_keyFields; }

    // The first row whose keys are these texts (null stored texts being ""), or -1.
    template <typename RowAt>
    int find(const QStringList &texts, RowAt rowAt) const;

private:
    struct Slot {
        quint32 hash = 0;
        qint32 row = -1;
    };
    using Keys = std::vector<CompactRow::TextKey>;

    static quint32 hashOf(const Keys &keys);
    Keys keysOf(const CompactRow &row) const;
    size_t first(quint32 hash) const { return hash & (m_slots.size() - 1); }
    size_t next(size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }

    std::vector<int> m_keyFields;
    std::vector<Slot> m_slots;
};

template <typename RowAt>
LocateIndex::LocateIndex(std::vector<int> keyFields, size_t rowCount, RowAt rowAt)
    : m_keyFields(std::move(keyFields))
{
    size_t capacity = 16;
    while (capacity < rowCount * 2)
        capacity *= 2;
    m_slots.resize(capacity);
    for (size_t r = 0; r < rowCount; ++r) {
        const Keys keys = keysOf(rowAt(r));
        const quint32 hash = hashOf(keys);
        size_t slot = first(hash);
        // A later row with the same keys stays out: a locate finds the first.
        while (m_slots[slot].row >= 0 && !(m_slots[slot].hash == hash && keysOf(rowAt(size_t(m_slots[slot].row))) == keys))
            slot = next(slot);
        if (m_slots[slot].row < 0)
            m_slots[slot] = {hash, qint32(r)};
    }
}

template <typename RowAt>
int LocateIndex::find(const QStringList &texts, RowAt rowAt) const
{
    std::vector<QByteArray> storage(size_t(texts.size()));
    Keys keys;
    keys.reserve(storage.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        keys.push_back(CompactRow::textKeyOf(texts[i], storage[size_t(i)]));
    const quint32 hash = hashOf(keys);
    for (size_t slot = first(hash); m_slots[slot].row >= 0; slot = next(slot))
        if (m_slots[slot].hash == hash && keysOf(rowAt(size_t(m_slots[slot].row))) == keys)
            return m_slots[slot].row;
    return -1;
}
