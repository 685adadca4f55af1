#pragma once
// The host framework as the module's screens see it: exactly the platform pieces they use,
// and nothing of the host application itself. Screens include this header instead of the
// platform headers, so what the module depends on is visible in one place.

// Data sets and their wire form.
#include "clientdataset.h"
#include "datasource.h"
#include "editmask.h"
#include "field.h"
#include "packet.h"

// Controls.
#include "dbgrid.h"
#include "flatbutton.h"
#include "maskedit.h"
#include "notebook.h"
#include "pagecontrol.h"
#include "searchbutton.h"
#include "storedwidths.h"
#include "dropdowncombo.h"

// Base screens, messages, boxes, busy indicator, server connection, SQL query.
#include "adoibquery.h"
#include "busyscope.h"
#include "createform.h"
#include "hostexceptions.h"
#include "hostfunctions.h"
#include "messages.h"
#include "netconnection.h"
#include "padraogrid.h"
#include "recordnavigator.h"
#include "rotigeral.h"
