#include "tools/ChildProcesses.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace shrinkwell::ChildProcesses {

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<const ProcessState*, std::shared_ptr<ProcessState>> states;
    bool stopping = false;
};

Registry& registry() {
    // Never destroyed: the quit's grace thread and the deadline may still use it while the program's
    // static objects are destroyed.
    static auto* children = new Registry;
    return *children;
}

std::vector<std::shared_ptr<ProcessState>> tracked() {
    std::lock_guard guard(registry().lock);
    std::vector<std::shared_ptr<ProcessState>> states;
    for (auto& [key, state] : registry().states) states.push_back(state);
    return states;
}

} // namespace

void track(const std::shared_ptr<ProcessState>& state) {
    bool refused = false;
    {
        std::lock_guard guard(registry().lock);
        registry().states[state.get()] = state;
        refused = registry().stopping;
    }
    if (refused) state->terminate();
}

void untrack(const ProcessState& state) {
    std::lock_guard guard(registry().lock);
    registry().states.erase(&state);
}

void terminate(Seconds timeout) {
    const auto states = tracked();
    if (states.empty()) return;
    for (auto& state : states) state->terminate();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool anyRunning = false;
        for (auto& state : states) {
            if (state->isRunning()) {
                anyRunning = true;
                break;
            }
        }
        if (!anyRunning || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& state : states) state->kill();
}

void stopAll(Seconds grace) {
    {
        std::lock_guard guard(registry().lock);
        registry().stopping = true;
    }
    for (auto& state : tracked()) state->terminate();
    std::thread([grace] {
        // The groups that end within the grace end on their own; a run leaves the registry only once
        // its whole group has ended.
        const auto until = std::chrono::steady_clock::now() + grace;
        const auto anyRuns = [] {
            const auto states = tracked();
            return std::any_of(states.begin(), states.end(), [](const auto& state) { return state->groupRuns(); });
        };
        while (anyRuns() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        killAll();
    }).detach();
}

void killAll() {
    const auto states = tracked();
    for (auto& state : states) state->kill();
    // A killed process ends only once the system has run it again, which on a busy machine takes a
    // while, most of all for one at background priority: waiting here keeps it from outliving us. The
    // helpers a tool started (a shell's commands) are waited for as well as the tool.
    const auto until = std::chrono::steady_clock::now() + killWait;
    for (auto& state : states)
        while (state->groupRuns() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace shrinkwell::ChildProcesses
