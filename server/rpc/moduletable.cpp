#include "rpc/moduletable.h"

namespace Rpc {

const Method *ModuleTable::find(const QString &method) const
{
    const auto it = m_methods.constFind(method);
    return it == m_methods.constEnd() ? nullptr : &it.value();
}

} // namespace Rpc
