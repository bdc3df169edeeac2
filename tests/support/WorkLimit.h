#pragma once
// How long a test waits for real media work (encodes, decodes, probes) before it calls the wait failed.

#include <chrono>

namespace shrinkwell::test {

// Generous on purpose: a machine loaded ten times over its cores gives a test about a tenth of a core,
// and a wait is a guard against a hang, never a measure of speed. CTest's own limit for a slow test
// (its cost in tests/TestCosts.txt) ends a hang first when it is shorter.
inline constexpr std::chrono::seconds workLimit{std::chrono::minutes(20)};
// The same in milliseconds, for QtTest's waits.
inline constexpr int workLimitMs = static_cast<int>(std::chrono::milliseconds(workLimit).count());

} // namespace shrinkwell::test
