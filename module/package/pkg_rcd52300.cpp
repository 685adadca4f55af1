#include "package/pkg_rcd52300.h"

extern "C" void IniProc()
{
    Rcd52300::CriaRelacCodRece();
}
