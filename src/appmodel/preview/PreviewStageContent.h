#pragma once
// What the picture area of a preview shows, as its controller decides it from the session, the
// loaders and the zoom; the stage only draws it.
#include "appmodel/preview/PhotoStageCaption.h"
#include "appmodel/preview/PreviewZoomModel.h"

#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct PreviewStageContent {
    enum class Kind { none, unavailable, photo, image, failed, loading, videoZoom, player, status };
    Kind kind = Kind::none;
    // A photo, a still image or a zoomed video: the picture (a zoomed video's fitted frame, none
    // while it comes), the size the zoom geometry is based on, the versions the loupe offers and
    // the one shown.
    LoupeSlot::Picture picture;
    ZoomSize reference;
    std::vector<LoupeSlot> versions;
    std::optional<LoupeSlot> shown;
    bool dimmed = false;    // a photo whose chosen version is still being made or loaded
    bool liveVideo = false; // a Live Photo's video plays over its still
    bool spinner = false;   // loading, or a zoomed video whose frame is not there yet
    // The zoom buttons, with why actual size or the loupe is off.
    struct Controls {
        std::optional<std::string> zoomDisabled;
        std::optional<std::string> loupeDisabled;
    };
    std::optional<Controls> controls;
    // The caption over a photo in fit, with the number key of its chosen version.
    struct Caption {
        PhotoStageCaption text;
        std::optional<int> number;
    };
    std::optional<Caption> caption;
    bool resultBar = false; // a finished job's bar along the top

    // The kinds that show the video player's state.
    bool isVideo() const { return kind == Kind::videoZoom || kind == Kind::player || kind == Kind::status; }
};

} // namespace shrinkwell
