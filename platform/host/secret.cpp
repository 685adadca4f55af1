#include "host/secret.h"

#include <cstring>

void wipeSecret(QByteArray &bytes)
{
    // Writing through data() would first copy bytes shared with another value, and wipe
    // only the copy; such bytes are the other's to wipe.
    if (bytes.isDetached() && !bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void wipeSecret(QString &text)
{
    if (text.isDetached() && !text.isEmpty())
        explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}
