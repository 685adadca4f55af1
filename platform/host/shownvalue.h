#pragma once
// A field value as the host's lists, printouts and copies show it: null as nothing, dates
// and times to the minute.

#include <QVariant>

QString shownValue(const QVariant &value);
