#pragma once
// The title, caption and keywords of a library item, as the scripting handlers read and write them.
#include <string>
#include <vector>

namespace shrinkwell::PhotosScripting {

struct Fields {
    std::string title;                 // empty when the item has none
    std::string caption;               // empty when the item has none
    std::vector<std::string> keywords; // in the library's order

    bool operator==(const Fields&) const = default;
};

} // namespace shrinkwell::PhotosScripting
