#pragma once
// Reading and writing the title, caption and keywords of a library item, and showing an item,
// through the library's scripting handlers. Every handler call runs on the script thread
// (ScriptThread), so calls never overlap; the functions marked "script thread only" must be called
// inside ScriptThread::perform.
#include "library/scripting/Fields.h"
#include "library/scripting/Outcome.h"
#include "library/scripting/ScriptValue.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace shrinkwell::PhotosScripting {

// Carries one handler call (its name in lower case, its arguments) and brings back the reply.
using Transport = std::function<ScriptReply(const std::string& handler, const std::vector<ScriptValue>& arguments)>;
// Tests put a scripted transport in place; an empty one restores the library's own handlers.
void setTransport(Transport transport);

// Script thread only. `handler` as the script names it ("readFields"); the reply's value, or the
// outcome of its error. An error without a number is a failure too: nothing proves the call worked.
std::variant<ScriptValue, Outcome> call(const std::string& handler, const std::vector<ScriptValue>& arguments);

// Script thread only.
std::variant<Fields, Outcome> readFields(const std::string& identifier);
// What an empty caption in the fields written does to the item's caption.
enum class EmptyCaption { keepsCaption, clearsCaption };
// Script thread only. An empty title, an empty caption that keeps the caption, or no keywords leave
// the item's value as it was; keywords replace the whole list. Ok when written.
Outcome writeFields(const Fields& fields, const std::string& identifier, EmptyCaption emptyCaption);

// A reply to "readFields" as fields: empty fields when it has fewer than three items.
Fields fields(const ScriptValue& reply);
// A keyword list: every item's text in order (empty ones kept), or a lone text as one keyword.
std::vector<std::string> strings(const ScriptValue& value);

// Whether the library is there to take handler calls.
bool launchPhotosIfNeeded();
// Shows the item; blocks until the script thread has run the call.
Outcome show(const std::string& identifier);

} // namespace shrinkwell::PhotosScripting
