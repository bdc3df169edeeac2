/*
 * Reads the pairing identifier from a still through ExifTool and from a video through its movie
 * boxes, then compares the two to settle what a re-encoded video must carry. Both readers turn
 * what they cannot use into an absent value, so the decision works on optionals alone and touches
 * no file.
 */
#include "video/live/LivePhotoPipeline.h"

#include "runtime/Json.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/RegularFile.h"
#include "tools/Shell.h"
#include "platform/mp4/MovieStructure.h"

namespace fs = std::filesystem;

namespace shrinkwell::LivePhotoPipeline {

namespace {

// ExifTool 12.57 names maker-note tag 0x0011 MediaGroupUUID; later versions ContentIdentifier.
const char* const photoTags[] = {"MediaGroupUUID", "ContentIdentifier"};

std::optional<std::string> textValue(const Json& value) {
    // Data that ExifTool cannot show as text comes back as a "(Binary data …)" placeholder.
    if (!value.is_string()) return std::nullopt;
    auto text = value.get<std::string>();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (text.rfind("(Binary data ", 0) == 0) return std::nullopt;
    return text;
}

bool isTextType(std::uint32_t dataType) { return dataType == 1 || dataType == 4; } // UTF-8, UTF-8 sort

} // namespace

std::optional<std::string> contentIdentifierOfPhoto(const Toolchain& tools, const fs::path& photo) {
    // ExifTool waits on a pipe for a writer and reads a device such as /dev/zero until its deadline.
    if (!RegularFile::open(photo).valid()) return std::nullopt;
    auto read = readOrAbsent([&] {
        std::vector<std::string> args{"-j"};
        for (const char* tag : photoTags) args.push_back(std::string("-Apple:") + tag);
        // The "--" ends the options, so a path that begins with a dash is still taken as a file.
        args.insert(args.end(), {"--", photo.string()});
        return Shell::runJSON(tools.exiftool, args, {});
    });
    if (!read || !read->is_array() || read->empty() || !(*read)[0].is_object()) return std::nullopt;
    const Json& tags = (*read)[0];
    // The first name present decides, even when its value is not text: the result is then absent
    // and the other name is not tried.
    for (const char* tag : photoTags)
        if (auto it = tags.find(tag); it != tags.end()) return textValue(*it);
    return std::nullopt;
}

std::optional<std::string> contentIdentifierOfVideo(const fs::path& video) {
    auto items = readOrAbsent([&] { return MovieStructure::metadataItems(MovieStructure::movieBox(video).payload); });
    if (!items) return std::nullopt;
    // Matching the end of the key also accepts one with a prefix before it. An item of another
    // data type is passed over and the search goes on.
    for (const auto& item : *items)
        if (item.identifier.ends_with(contentIdentifierKey) && isTextType(item.dataType))
            return std::string(item.value.begin(), item.value.end());
    return std::nullopt;
}

Pairing pairing(const std::optional<std::string>& photoID, const std::optional<std::string>& videoID, LiveVersion version) {
    if (!photoID || photoID->empty()) {
        if (version == LiveVersion::edited)
            return Pairing::keepAsIs("Edited Live Photo — kept as is: the edited photo has no Live Photo identifier, "
                                     "so the library would not pair it with the video.");
        return Pairing::noChange();
    }
    // An absent video identifier differs from any present one: photo "A" with a video holding
    // none, "" or "B" gives setIdentifier("A"), and only "A" gives noChange.
    if (videoID == photoID) return Pairing::noChange();
    return Pairing::setIdentifier(*photoID);
}

} // namespace shrinkwell::LivePhotoPipeline
