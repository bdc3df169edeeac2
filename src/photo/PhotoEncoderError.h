#pragma once
// The one error of the HEIC photo encoder; what() is the sentence the user sees.
#include "runtime/Error.h"

#include <cstdint>
#include <string>

namespace shrinkwell {

class PhotoEncoderError : public Error {
public:
    enum class Kind { unreadable, multipleImages, auxiliaryNotWritten, renderingMismatch, cannotCreateDestination, finalizeFailed,
                      motionPhoto, tooLarge };

    static PhotoEncoderError unreadable(const std::string& fileName);
    static PhotoEncoderError multipleImages(std::int64_t count);
    static PhotoEncoderError auxiliaryNotWritten(const std::string& auxiliaryType);
    // Sizes as "4032×3024".
    static PhotoEncoderError renderingMismatch(const std::string& size, const std::string& expected);
    static PhotoEncoderError cannotCreateDestination();
    // A still that carries its own video, which a copy of the picture would drop.
    static PhotoEncoderError motionPhoto();
    // A picture past the pixel limit, refused on its header; `sentence` names the file and its size.
    static PhotoEncoderError tooLarge(const std::string& sentence);
    // With the system's reason when a write failed ("No space left on device"), so a full disk is told as one.
    static PhotoEncoderError finalizeFailed(const std::string& reason = {});

    Kind kind() const { return kind_; }
    // True for what the file alone shows a copy cannot keep: the photo stays as it is, which is no failure.
    bool keepsPhotoAsIs() const {
        return kind_ == Kind::multipleImages || kind_ == Kind::auxiliaryNotWritten || kind_ == Kind::motionPhoto ||
               kind_ == Kind::tooLarge;
    }
    // The payload: the file name, the count, the auxiliary type, or the rendering's size.
    const std::string& detail() const { return detail_; }
    const std::string& expected() const { return expected_; }

    bool operator==(const PhotoEncoderError& other) const {
        return kind_ == other.kind_ && detail_ == other.detail_ && expected_ == other.expected_;
    }

private:
    PhotoEncoderError(Kind kind, std::string detail, std::string expected, const std::string& text)
        : Error(text), kind_(kind), detail_(std::move(detail)), expected_(std::move(expected)) {}
    Kind kind_;
    std::string detail_;
    std::string expected_;
};

} // namespace shrinkwell
