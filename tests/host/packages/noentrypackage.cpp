// A package that forgot its entry: it exports something, but not IniProc.

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int IniProcedure() { return 1; }
