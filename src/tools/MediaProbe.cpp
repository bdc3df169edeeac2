#include "tools/MediaProbe.h"

#include "model/FfprobeReport.h"
#include "tools/Shell.h"

namespace fs = std::filesystem;

namespace shrinkwell {

std::vector<std::string> MediaProbe::probeArguments(const fs::path& file) {
    return {"-v", "error", "-show_entries",
            "format=duration,size,bit_rate,format_name"
            ":stream=codec_type,codec_name,profile,width,height,pix_fmt,color_transfer,color_primaries,"
            "color_space,r_frame_rate,time_base"
            ":stream_side_data=side_data_type,dv_profile,dv_level,dv_bl_signal_compatibility_id,"
            "rpu_present_flag,el_present_flag,bl_present_flag,rotation,ambient_illuminance,"
            "ambient_light_x,ambient_light_y",
            "-of", "json", file.string()};
}

ProbeResult MediaProbe::probe(const fs::path& file, std::stop_token token) const {
    Json report = Shell::runJSON(tools.ffprobe, probeArguments(file), token);
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    std::optional<std::int64_t> sizeOnDisk;
    if (!ec) sizeOnDisk = static_cast<std::int64_t>(size);
    return FfprobeReport::parse(report, sizeOnDisk);
}

} // namespace shrinkwell
