// Ends the process a bounded time after it starts to quit, whatever its worker threads are doing.
#pragma once

#include "runtime/Dates.h"

#include <functional>
#include <string>

namespace shrinkwell {

// Called once the program has decided to quit, before the owners of worker threads are destroyed.
// Those owners ask their workers to stop and join them; an encoder inside one picture (libheif, x265)
// cannot be interrupted and may hold its thread for many seconds on a busy machine. Everything that
// must survive is on disk by then (urgent queue saves, journal lines, copies under partial names that
// the next start sweeps), so once `limit` has passed the process writes `line` (what was stopped and
// what becomes of it) to standard error, does `lastAct` (it ends the child processes, which must not
// outlive us by even a moment) and ends with `exitCode` instead of waiting: a quit never leaves a
// program running that a new launch finds "already running". Only the first call arms it.
void armQuitDeadline(Seconds limit, int exitCode, std::string line, std::function<void()> lastAct = {});

} // namespace shrinkwell
