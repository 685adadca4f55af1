#pragma once
// A process's memory as the kernel counts it: figures of /proc/PID/status ("VmRSS" now,
// "VmHWM" the peak since the last reset), and the reset of that peak.

#include <QByteArray>

namespace ProcStatus {

// In bytes; -1 when the figure cannot be read.
qint64 bytes(qint64 pid, const QByteArray &key);
// Starts the peak resident size afresh from the present size; throws std::runtime_error when
// the kernel refuses.
void resetPeak(qint64 pid);

} // namespace ProcStatus
