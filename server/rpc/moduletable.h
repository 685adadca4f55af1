#pragma once
// A remote module: its name and the table of its methods. Adding a module to the server is
// building one of these and handing it to the Dispatcher.

#include "contract/method.h"
#include "dataset/packet.h"
#include "rpc/answer.h"
#include "rpc/arguments.h"
#include "storage/database.h"

#include <QHash>
#include <functional>

namespace Rpc {

struct Method {
    using Handler = std::function<Answer(Storage::Database &, const Arguments &)>;

    QString name;
    QVector<ArgumentSpec> arguments;
    Storage::Access access = Storage::Access::Read;
    Handler handler;
};

class ModuleTable {
public:
    explicit ModuleTable(const QString &name) : m_name(name) {}

    QString name() const { return m_name; }
    void add(const Method &method) { m_methods.insert(method.name, method); }
    // The method as the contract declares it, run by handler.
    void add(const Contract::Method &declared, Storage::Access access, Method::Handler handler)
    {
        add({declared.name, declared.arguments, access, std::move(handler)});
    }
    const Method *find(const QString &method) const;

private:
    QString m_name;
    QHash<QString, Method> m_methods;
};

} // namespace Rpc
