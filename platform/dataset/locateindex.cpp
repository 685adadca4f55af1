/*
 * Gathers a row's key texts and hashes them, the same hash serving both the building of the table
 * and the search in it.
 */
#include "dataset/locateindex.h"

#include <string_view>

quint32 LocateIndex::hashOf(const Keys &keys)
{
    size_t hash = 52300;
    for (const CompactRow::TextKey &key : keys) {
        const size_t bytes = std::hash<std::string_view>()(std::string_view(key.bytes.data(), size_t(key.bytes.size())));
        // Order, width and form of each key count, so "ab","c" and "a","bc" part.
        hash = (hash ^ (bytes + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2))) * (key.wide ? 3 : 1)
            + size_t(key.bytes.size());
    }
    return quint32(hash ^ (hash >> 32));
}

LocateIndex::Keys LocateIndex::keysOf(const CompactRow &row) const
{
    Keys keys;
    keys.reserve(m_keyFields.size());
    // Keys follow the order of m_keyFields, so texts to find must come in that order.
    for (int field : m_keyFields)
        keys.push_back(row.textKey(field));
    return keys;
}
