/*
 * Turns a source into a MediaItem on worker threads and hands the answer to the caller's callback
 * on the main thread. resolve picks libraryItem or fileItem by the kind of source; both are static
 * and work on a copy of the services, so the worker touches no member of the resolver.
 */
#include "appmodel/ItemResolver.h"

#include "lists/LocalLibrary.h"
#include "runtime/ReadOrAbsent.h"

namespace shrinkwell {

ItemResolver::ItemResolver(MainQueue& main, Services services) : services_(std::move(services)), anchor_(main, *this) {}

// The anchor goes first, so work that finishes during the shutdown no longer reaches a callback.
ItemResolver::~ItemResolver() {
    anchor_.release();
    workers_.shutdown();
}

void ItemResolver::resolve(const MediaSource& source, Done done) {
    workers_.submit([weak = anchor_.weak(), services = services_, source, done = std::move(done)](std::stop_token stop) {
        std::optional<MediaItem> item = source.isPhotos() ? libraryItem(source.value, services)
                                                          : std::optional(fileItem(source.value, services, stop));
        weak.later([item = std::move(item), done](ItemResolver&) { done(item); });
    });
}

std::optional<MediaItem> ItemResolver::libraryItem(const std::string& identifier, const Services& services) {
    if (!services.lookup) return std::nullopt;
    // Any size of video: the resolution rule only narrows what the lists offer.
    const auto present = readOrAbsent([&] { return services.lookup({identifier}, 0); });
    if (!present) return std::nullopt;
    // Only an exact identifier counts, so an answer holding other assets gives none. A photo comes
    // back as a pending candidate, built from its stub alone.
    for (const auto& video : present->videos)
        if (video.id == identifier) return MediaItem(video);
    for (const auto& stub : present->photos)
        if (stub.id == identifier) return MediaItem(PhotoCandidate::pending(stub));
    return std::nullopt;
}

// The description comes first and stands by itself; the probe is added only when both services are
// set and the tools were found.
MediaItem ItemResolver::fileItem(const std::filesystem::path& path, const Services& services, std::stop_token stop) {
    auto file = LocalLibrary::describe({path}, services.now ? services.now() : Clock::now()).front();
    // Missing tools or an unreadable file cost only the facts a probe would add.
    if (services.discoverTools && services.probe)
        if (auto tools = readOrAbsent([&] { return services.discoverTools(); }))
            file.probe = readOrAbsent([&] { return services.probe(file.path, *tools, stop); });
    return MediaItem(file);
}

} // namespace shrinkwell
