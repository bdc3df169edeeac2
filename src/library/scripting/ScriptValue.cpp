/*
 * Builds lists of texts and looks up items by a count from 1, so item(1) is items[0] and item(0)
 * is absent.
 */
#include "library/scripting/ScriptValue.h"

namespace shrinkwell::PhotosScripting {

ScriptValue ScriptValue::strings(const std::vector<std::string>& texts) {
    ScriptValue value;
    for (const auto& text : texts) value.items.push_back(string(text));
    return value;
}

const ScriptValue* ScriptValue::item(std::size_t index) const {
    if (index < 1 || index > items.size()) return nullptr;
    return &items[index - 1];
}

} // namespace shrinkwell::PhotosScripting
