#pragma once
// A remote method as both ends know it: its name, its arguments in their order and the fields
// of the data packet it answers with.

#include "contract/argument.h"
#include "dataset/packet.h"

#include <QVector>

namespace Contract {

struct Method {
    QString name;
    QVector<Argument> arguments;
    QVector<PacketField> payload;
};

} // namespace Contract
