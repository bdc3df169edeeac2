#pragma once
// The three scripting handlers, carried out on the shared photo library. Each answers as the
// scripted library application would, with its error numbers:
//  - "readfields"(identifier): a list of the title, the caption (each "" when none) and the keywords;
//  - "writefields"(identifier, title, caption, keywords, clear): sets the title only when one is
//    given, the caption when one is given (else empties it when clear is "true"), and replaces the
//    whole keyword list only when the list is not empty; answers "true";
//  - "showitem"(identifier): hands the item to the window that shows it; answers "true".
// Errors: -600 the library is not open (or nothing can show an item), -1728 no such item, -1712 the
// library stayed busy past its wait, -1708 an unknown handler, -50 wrong arguments, -10000 a change
// the library refused.
#include "library/scripting/ScriptValue.h"

#include <functional>
#include <string>
#include <vector>

namespace shrinkwell::PhotosScripting {

ScriptReply libraryHandlers(const std::string& handler, const std::vector<ScriptValue>& arguments);

// The front end installs what brings its window forward with an item selected. Called on the script
// thread.
void setItemPresenter(std::function<void(const std::string& identifier)> presenter);

} // namespace shrinkwell::PhotosScripting
