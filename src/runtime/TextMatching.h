#pragma once
// Finding typed text inside names, the way a search field does: case-insensitive through Unicode
// case folding, with a fast path for plain ASCII names.
#include <string>
#include <string_view>

namespace shrinkwell {

// A search text folded once, matched against many names. Safe to share between threads.
class CaseInsensitiveMatcher {
public:
    explicit CaseInsensitiveMatcher(std::string_view part);
    // Whether `text` contains the part under case folding ("Clip.MOV" contains "mov"). Invalid
    // bytes in `text` match nothing but themselves as U+FFFD.
    bool matches(std::string_view text) const;

private:
    std::string folded_;
    bool asciiOnly_ = true;
};

bool containsIgnoringCase(std::string_view text, std::string_view part);

} // namespace shrinkwell
