/*
 * Reads one item's facts on a background worker and turns them into the archive paths shown for
 * it. start() shows the last finished read if it was for the same item, then reads again; the
 * result returns to the main thread, where the members are set and "changed" fires.
 */
#include "appmodel/layout/OriginalArchiveExample.h"

#include "appmodel/layout/OriginalsPreview.h"
#include "appmodel/layout/OriginalsSamples.h"
#include "archive/OriginalFactsReader.h"
#include "runtime/Paths.h"

#include <thread>

namespace shrinkwell {

namespace {

// The last finished read, so that a section rebuilt for the same item (a setting changed) shows its
// path at once instead of reading again from nothing. Main thread only.
struct LastRead {
    std::string key;
    std::optional<OriginalsLayout::Sample> sample;
};
LastRead& lastRead() {
    static LastRead last;
    return last;
}

} // namespace

OriginalArchiveExample::OriginalArchiveExample(MainQueue& main, MediaItem item, Reader reader)
    : main_(main), item_(std::move(item)), reader_(std::move(reader)) {}

bool OriginalArchiveExample::archivesOriginal(const MediaSource& source, const AppSettings& settings) {
    // A local file needs both settings; a library item needs only the first.
    if (source.isFile()) return settings.keepOriginals() && settings.copyLocalOriginals();
    return settings.keepOriginals();
}

std::optional<OriginalsLayout::Sample> OriginalArchiveExample::read(const MediaItem& item) {
    if (const std::string* path = item.source.path()) {
        Sample sample;
        sample.facts = OriginalFactsReader::facts(*path, item.snapshot());
        sample.extensions = {Paths::extension(std::filesystem::path(*path).filename().string())};
        return sample;
    }
    // The answer is keyed by source value, and an item missing from it counts as unreadable.
    auto found = OriginalsSamples::enrich({item.source.value});
    auto it = found.find(item.source.value);
    if (it == found.end()) return std::nullopt;
    return it->second;
}

void OriginalArchiveExample::start() {
    if (started_) return;
    started_ = true;
    const std::string key = item_.source.itemKey();
    // The remembered read may itself have found nothing; that too counts as read.
    if (lastRead().key == key) {
        sample_ = lastRead().sample;
        didRead_ = true;
    }
    // The task owns copies of the reader and the item and holds this object weakly, so closing the
    // section does not disturb it. The main queue is held by address and must outlive the task.
    OriginalsSamples::factReader().submit([weak = weak_from_this(), main = &main_, reader = reader_, item = item_,
                                           key](std::stop_token) {
        auto sample = reader(item);
        main->post([weak, sample = std::move(sample), key] {
            // Stored before the check below, so a read whose section has gone still serves the
            // next one for that item.
            lastRead() = {key, sample};
            auto self = weak.lock();
            if (!self) return;
            self->sample_ = sample;
            self->didRead_ = true;
            self->changed();
        });
    });
}

std::vector<std::string> OriginalArchiveExample::lines(const OriginalsLayout& layout) const {
    if (!sample_) return {};
    return OriginalsPreview::pathLines(layout, *sample_);
}

std::string OriginalArchiveExample::status() const {
    // Tells only whether a read ended, not what it found, so it fits only while there is no
    // sample.
    return didRead_ ? "Metadata unavailable" : "Reading metadata\u2026";
}

} // namespace shrinkwell
