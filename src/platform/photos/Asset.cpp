/*
 * Builds an asset identifier by appending a fixed suffix to a UUID, and recovers the UUID only
 * when length, UUID form and suffix all match.
 */
#include "platform/photos/Asset.h"

#include "runtime/Uuid.h"

namespace shrinkwell::photos {

namespace {
constexpr std::string_view suffix = "/L0/001";
}

std::string localIdentifier(const std::string& uuid) { return uuid + std::string(suffix); }

std::string uuidOf(const std::string& identifier) {
    if (identifier.size() != 36 + suffix.size()) return {};
    std::string uuid = identifier.substr(0, 36);
    if (!isUuid(uuid) || identifier.substr(36) != suffix) return {};
    return uuid;
}

} // namespace shrinkwell::photos
