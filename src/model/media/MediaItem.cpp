#include "model/media/MediaItem.h"

#include "runtime/Numbers.h"
#include "runtime/Hashing.h"

namespace shrinkwell {

namespace {
std::optional<int> dolbyVisionCode(const ProbeResult& probe) {
    if (!probe.dolbyVisionProfile) return std::nullopt;
    return MediaRisk::profileCode(*probe.dolbyVisionProfile, probe.dolbyVisionCompatibilityID);
}

// The last component of a file path; trailing slashes do not make it empty.
std::string lastPathComponent(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? path : "/";
    auto start = path.find_last_of('/', end);
    return path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}
} // namespace

MediaItem::MediaItem(const VideoCandidate& c)
    : source(MediaSource::photos(c.id)), filename(c.filename), creationDate(c.creationDate), duration(c.duration),
      width(c.pixelWidth), height(c.pixelHeight), sizeBytes(c.sizeBytes),
      companionBytes(c.originalCompanionBytes.value_or(0)), editBytes(c.editBytes.value_or(0)), probe(c.probe), risks(c.risks()),
      metadata(c.probe ? MetadataState::ready() : MetadataState::notRead()), kind(MediaKind::video),
      estimateFrameRate(c.headerFrameRate ? c.headerFrameRate : c.expectedFrameRate),
      estimateHDR(c.headerHDR ? c.headerHDR : c.photosHDR), estimateFrameRateIsKnown(c.headerFrameRate.has_value()) {}

MediaItem::MediaItem(const PhotoCandidate& p)
    : source(MediaSource::photos(p.id)), filename(p.filename), creationDate(p.creationDate),
      width(p.pixelWidth), height(p.pixelHeight), sizeBytes(p.sizeBytes), metadata(MetadataState::ready()),
      kind(p.isLive() ? MediaKind::livePhoto : MediaKind::photo), photo(p) {}

MediaItem::MediaItem(const LocalFile& f)
    : source(MediaSource::file(f.path)), filename(lastPathComponent(f.path)), creationDate(f.creationDate),
      sizeBytes(f.sizeBytes), probe(f.probe), isOnThisComputer(true), kind(MediaKind::video) {
    if (probe) {
        duration = probe->duration.value_or(Seconds::zero());
        width = probe->width;
        height = probe->height;
        if (isQuarterTurn(probe->rotation)) std::swap(width, height);
        if (auto code = dolbyVisionCode(*probe))
            risks.push_back(probe->keepsDolbyVision() ? MediaRisk::dolbyVisionKept(*code) : MediaRisk::dolbyVision(*code));
        if (probe->isHDR()) risks.push_back(MediaRisk::hdr());
    }
    if (f.problem) metadata = MetadataState::failed(*f.problem);
    else metadata = probe ? MetadataState::ready() : MetadataState::loading();
}

std::string MediaItem::estimateIdentity() const {
    // Durations come from probes and the library and are finite; anything else keys as 0 ms.
    const std::int64_t milliseconds = truncatedInt64(duration.count() * 1000).value_or(0);
    return id() + "|" + std::to_string(sizeBytes) + "|" + std::to_string(milliseconds);
}

SourceSnapshot MediaItem::snapshot() const {
    SourceSnapshot s;
    s.filename = filename;
    // A job frees, archives and moves every file of the asset, not only what the copy replaces.
    s.sizeBytes = originalBytes();
    s.duration = duration;
    s.creationDate = creationDate;
    if (probe && probe->width >= 1) {
        s.width = probe->width;
        s.height = probe->height;
        if (isQuarterTurn(probe->rotation)) std::swap(s.width, s.height);
    } else {
        s.width = static_cast<int>(width);
        s.height = static_cast<int>(height);
    }
    s.frameRate = probe && probe->frameRate > 0 ? std::optional<double>(probe->frameRate) : estimateFrameRate;
    s.codec = codec();
    s.isHDR = probe ? std::optional<bool>(probe->isHDR()) : estimateHDR;
    if (probe)
        if (auto code = dolbyVisionCode(*probe)) s.dolbyVision = std::to_string(*code);
    if (photo) s.hasRAWPair = photo->hasRAWPair;
    if (photo && photo->alternate) s.alternateFilename = photo->alternate->filename;
    if (photo) s.editBytes = photo->editBytes;
    else if (editBytes > 0) s.editBytes = editBytes;
    if (photo && photo->keepsEditEditable(true)) s.uneditedBytes = photo->archivedBytes(true);
    // An edited Slo-mo or Cinematic clip keeps its edit in the copy: only the unedited clip, the
    // camera original beside the render, goes to Originals.
    if (!photo && companionBytes > 0 && editBytes > 0 && videoKindToPreserve()) s.uneditedBytes = companionBytes;
    return s;
}

SourceSnapshot MediaItem::encodedSnapshot() const {
    SourceSnapshot s = snapshot();
    s.sizeBytes = sizeBytes;
    return s;
}

std::optional<std::string> MediaItem::codec() const {
    if (photo) return displayName(photo->format());
    if (probe && !probe->videoCodec.empty()) return probe->videoCodec;
    return std::nullopt;
}

std::optional<std::string> MediaItem::dynamicRange() const {
    if (!probe) return std::nullopt;
    if (auto code = dolbyVisionCode(*probe)) return "Dolby Vision " + MediaRisk::profileText(*code);
    if (!probe->isHDR()) return "SDR";
    if (probe->colorTransfer == "smpte2084") return "HDR10 (PQ)";
    return "HDR (HLG)";
}

std::optional<VideoKind> MediaItem::videoKindToPreserve() const {
    if (source.isFile()) return std::nullopt;
    auto has = [&](MediaRisk::Kind kind) {
        for (const MediaRisk& risk : risks)
            if (risk.kind == kind) return true;
        return false;
    };
    if (has(MediaRisk::Kind::cinematic)) return VideoKind::cinematic;
    if (has(MediaRisk::Kind::slomo)) return VideoKind::slomo;
    return std::nullopt;
}

bool MediaItem::operator==(const MediaItem& other) const {
    return id() == other.id() && sizeBytes == other.sizeBytes && companionBytes == other.companionBytes &&
           editBytes == other.editBytes && probe == other.probe &&
           duration == other.duration && isOnThisComputer == other.isOnThisComputer && metadata == other.metadata &&
           photo == other.photo;
}

} // namespace shrinkwell

size_t std::hash<shrinkwell::MediaItem::MetadataState>::operator()(
    const shrinkwell::MediaItem::MetadataState& s) const noexcept {
    size_t h = 0;
    shrinkwell::hashField(h, s.kind);
    if (s.kind == shrinkwell::MediaItem::MetadataState::Kind::failed) shrinkwell::hashField(h, s.message);
    return h;
}
