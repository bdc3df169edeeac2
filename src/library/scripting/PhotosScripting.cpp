/*
 * Sends reads, writes and show requests through a replaceable transport and translates the replies
 * into fields or outcomes. Requests pass through `call`, which lowers the handler's name, runs the
 * transport and classifies an error, so its callers only tell a value from an Outcome. `show`
 * moves its call onto the script thread, whereas reading and writing expect to be there already.
 * The transport is shared state under a mutex.
 */
#include "library/scripting/PhotosScripting.h"

#include "library/PhotoLibraryService.h"
#include "library/scripting/LibraryHandlers.h"
#include "library/scripting/ScriptThread.h"
#include "runtime/Text.h"

#include <mutex>

namespace shrinkwell::PhotosScripting {

namespace {
std::mutex transportMutex;
Transport transport;

// Returns a copy, so the lock is not held while a handler runs and a replacement affects only
// later calls.
Transport currentTransport() {
    std::lock_guard guard(transportMutex);
    return transport ? transport : Transport(libraryHandlers);
}

std::string textOf(const ScriptValue* value) { return value && value->text ? *value->text : std::string(); }
} // namespace

void setTransport(Transport replacement) {
    std::lock_guard guard(transportMutex);
    transport = std::move(replacement);
}

std::variant<ScriptValue, Outcome> call(const std::string& handler, const std::vector<ScriptValue>& arguments) {
    ScriptReply reply = currentTransport()(asciiLowercased(handler), arguments);
    if (!reply.error) return std::move(reply.value);
    Outcome outcome = Outcome::classify(reply.error->number, reply.error->message);
    // An error without a number still says the call did not do its work; it must not pass as written.
    if (outcome.isOk()) {
        // An empty message counts as missing here, while classify keeps one that comes with a
        // number.
        const auto& message = reply.error->message;
        return Outcome::failed(0, message && !message->empty() ? *message : "unknown error");
    }
    return outcome;
}

std::variant<Fields, Outcome> readFields(const std::string& identifier) {
    auto reply = call("readFields", {ScriptValue::string(identifier)});
    if (auto* outcome = std::get_if<Outcome>(&reply)) return *outcome;
    return fields(std::get<ScriptValue>(reply));
}

Outcome writeFields(const Fields& fields, const std::string& identifier, EmptyCaption emptyCaption) {
    auto reply = call("writeFields", {ScriptValue::string(identifier), ScriptValue::string(fields.title),
                                      ScriptValue::string(fields.caption), ScriptValue::strings(fields.keywords),
                                      ScriptValue::boolean(emptyCaption == EmptyCaption::clearsCaption)});
    if (auto* outcome = std::get_if<Outcome>(&reply)) return *outcome;
    return Outcome::ok();
}

Fields fields(const ScriptValue& reply) {
    // item(3) is dereferenced below, so a shorter reply must be turned away first. Items past the
    // third are ignored.
    if (reply.items.size() < 3) return {};
    return {textOf(reply.item(1)), textOf(reply.item(2)), strings(*reply.item(3))};
}

std::vector<std::string> strings(const ScriptValue& value) {
    if (value.items.empty()) {
        // A lone "beach" gives one keyword and a lone "" gives none, though "" inside a list is
        // kept.
        if (value.text && !value.text->empty()) return {*value.text};
        return {};
    }
    std::vector<std::string> result;
    for (const auto& item : value.items)
        if (item.text) result.push_back(*item.text);
    return result;
}

// Launches nothing: the answer is whether the library service is authorized.
bool launchPhotosIfNeeded() { return PhotoLibraryService::isAuthorized(); }

Outcome show(const std::string& identifier) {
    if (!launchPhotosIfNeeded()) return Outcome::failed(0, "the library did not open");
    // Capturing by reference works because perform returns only after the body has finished.
    return ScriptThread::shared().perform([&] {
        auto reply = call("showItem", {ScriptValue::string(identifier)});
        if (auto* outcome = std::get_if<Outcome>(&reply)) return *outcome;
        return Outcome::ok();
    });
}

} // namespace shrinkwell::PhotosScripting
