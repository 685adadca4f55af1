#pragma once
// The three kinds of participant and where each one lives: supplier "F" (FORNECEDOR), customer
// "C" (CLIENTE), branch "L" (FILIAL). The code column has the same name in the participant
// table and in RELACCODRECPART. Statement texts are built only from these constants.

#include "packet.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace Rcd52300 {

struct ParticipantKind {
    QString letter;
    QString table;
    QString codeColumn;
    int codeWidth;
    QString nameColumn;
    QString registrationColumn;
    QString registrationTypeColumn;
    QVector<PacketField> lookupFields; // the lookup payload: columns of the table, then CADASTRO
    QString lookupOrder;               // the lookup's ORDER BY columns

    // Null for anything but "F", "C" and "L".
    static const ParticipantKind *find(const QString &letter);
    static const ParticipantKind &supplier();
    static const ParticipantKind &customer();
    static const ParticipantKind &branch();
    // F, C, L: the order of every list of types.
    static const QVector<const ParticipantKind *> &all();
    // Their letters, in that order: what a type argument accepts.
    static QStringList letters();
};

} // namespace Rcd52300
