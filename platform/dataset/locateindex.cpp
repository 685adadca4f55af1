#include "locateindex.h"

#include <QHashFunctions>

quint32 LocateIndex::hashOf(const Keys &keys)
{
    size_t hash = 52300;
    for (const CompactRow::TextKey &key : keys)
        hash = qHashBits(key.bytes.data(), size_t(key.bytes.size()), hash ^ (key.wide ? 0x9e3779b9u : 0u) ^ size_t(key.bytes.size()));
    return quint32(hash ^ (hash >> 32));
}

LocateIndex::Keys LocateIndex::keysOf(const CompactRow &row) const
{
    Keys keys;
    keys.reserve(m_keyFields.size());
    for (int field : m_keyFields)
        keys.push_back(row.textKey(field));
    return keys;
}
