#pragma once
// Helpers for tests of the scripting handlers: running on the script thread, and a scripted transport.
#include "library/scripting/PhotosScripting.h"
#include "library/scripting/ScriptThread.h"

#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::test {

template <class Body>
auto onScriptThread(Body body) {
    return ScriptThread::shared().perform(std::move(body));
}

// Answers every handler call with `reply` and records the calls, for as long as it lives.
struct ScriptedTransport {
    explicit ScriptedTransport(PhotosScripting::ScriptReply answer) : reply(std::move(answer)) {
        PhotosScripting::setTransport([this](const std::string& handler, const std::vector<PhotosScripting::ScriptValue>&) {
            handlers.push_back(handler);
            return reply;
        });
    }
    ~ScriptedTransport() { PhotosScripting::setTransport({}); }

    PhotosScripting::ScriptReply reply;
    std::vector<std::string> handlers; // touched on the script thread only
};

} // namespace shrinkwell::test
