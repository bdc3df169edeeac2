#pragma once
// Every child process that runs for us, so that a quit can end them all: the tool of each
// Shell::run, and the sessions that outlive each of their commands.
#include "runtime/Dates.h"
#include "tools/ProcessControl.h"

#include <memory>

namespace shrinkwell::ChildProcesses {

// The child is one of those terminate(), stopAll() and killAll() end, from track() until untrack().
// Tracked before it is launched: a quit that comes between the launch and the tracking would miss
// it, while a child tracked first is either found by the quit or refused its start
// (ProcessState::terminate before start). Once stopAll() has run, a child tracked later is refused
// at once: nothing new starts while the program ends.
void track(const std::shared_ptr<ProcessState>& state);
void untrack(const ProcessState& state);

// Asks every child to end, waits up to `timeout` for them, then kills the rest (Shell::terminateAll).
void terminate(Seconds timeout);
// The quit's stop: asks every child to end and returns at once; those still running after `grace`
// are killed from a thread of its own. The grace so runs beside the rest of the quit (the workers
// that wait for their children end with them) instead of before it, and the quit's deadline holds.
void stopAll(Seconds grace);
// How long killAll() waits at most for the killed children to end: well inside the moment a quit's
// deadline leaves the system to end the program.
inline constexpr Seconds killWait{0.25};
// SIGKILL to every child's group, then a wait of at most killWait until every process of those groups
// has ended: the last act of a program that must end now, so that no child or helper of one outlives it.
void killAll();

} // namespace shrinkwell::ChildProcesses
