/*
 * Lets libheif's C objects be held in unique_ptr, so that they are given back on every way out of
 * a function, an exception included.
 */
#pragma once
// Owning handles for libheif objects; used only inside the image layer.
#include <libheif/heif.h>

#include <memory>

namespace shrinkwell::heif {

// The pointer's type picks the matching release call. unique_ptr does not call its deleter for
// null, so an empty handle needs no check here.
struct Free {
    void operator()(heif_context* p) const { heif_context_free(p); }
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    void operator()(heif_image* p) const { heif_image_release(p); }
    void operator()(heif_encoder* p) const { heif_encoder_release(p); }
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
    void operator()(heif_encoding_options* p) const { heif_encoding_options_free(p); }
};
using Context = std::unique_ptr<heif_context, Free>;
using Handle = std::unique_ptr<heif_image_handle, Free>;
using Image = std::unique_ptr<heif_image, Free>;
using Encoder = std::unique_ptr<heif_encoder, Free>;
using DecodingOptions = std::unique_ptr<heif_decoding_options, Free>;
using EncodingOptions = std::unique_ptr<heif_encoding_options, Free>;

inline bool ok(const heif_error& e) { return e.code == heif_error_Ok; }

} // namespace shrinkwell::heif
