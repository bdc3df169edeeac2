#pragma once
// A persistent change token: the library it belongs to and the last change it has seen. Callers
// keep its bytes (with a scan cache) across launches and never read inside them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell::photos {

struct ChangeToken {
    std::string libraryUuid;
    std::int64_t sequence = 0;

    std::string bytes() const;
    // Absent for bytes that are not a token of this form.
    static std::optional<ChangeToken> fromBytes(std::string_view bytes);
    bool operator==(const ChangeToken&) const = default;
};

} // namespace shrinkwell::photos
