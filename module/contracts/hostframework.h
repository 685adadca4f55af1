#pragma once
// The host framework as the module's screens see it: exactly the platform pieces they use,
// and nothing of the host application itself. Screens include this header instead of the
// platform headers, so what the module depends on is visible in one place.

// Data sets and their wire form.
#include "dataset/clientdataset.h"
#include "dataset/datasource.h"
#include "dataset/editmask.h"
#include "dataset/field.h"
#include "dataset/packet.h"

// Controls.
#include "widgets/dbgrid.h"
#include "widgets/dropdowncombo.h"
#include "widgets/flatbutton.h"
#include "widgets/maskedit.h"
#include "widgets/notebook.h"
#include "widgets/pagecontrol.h"
#include "widgets/searchbutton.h"
#include "widgets/storedwidths.h"

// Base screens, messages, boxes, record histories, the session, busy indicator, server
// connection, SQL query.
#include "host/adoibquery.h"
#include "host/busyscope.h"
#include "host/createform.h"
#include "host/hostexceptions.h"
#include "host/hostfunctions.h"
#include "host/hostsession.h"
#include "host/messages.h"
#include "host/netconnection.h"
#include "host/padraogrid.h"
#include "host/recordhistory.h"
#include "host/recordnavigator.h"
#include "host/rotigeral.h"
