#pragma once
// Every child process that runs for us, so that a quit can end them all: the tool of each
// Shell::run, and the sessions that outlive each of their commands.
#include "runtime/Dates.h"
#include "tools/ProcessControl.h"

#include <memory>

namespace shrinkwell::ChildProcesses {

// The child is one of those terminate() and killAll() end, from track() until untrack().
void track(const std::shared_ptr<ProcessState>& state);
void untrack(const ProcessState& state);

// Asks every child to end, waits up to `timeout` for them, then kills the rest (Shell::terminateAll).
void terminate(Seconds timeout);
// SIGKILL to every child, without waiting: the last act of a program that must end now.
void killAll();

} // namespace shrinkwell::ChildProcesses
