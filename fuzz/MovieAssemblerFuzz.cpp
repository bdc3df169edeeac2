// Feeds arbitrary bytes to the movie assembler as a source movie: every track assembled into a new
// movie (references kept, Dolby Vision asked for), a stretch cut out, and a reference added in
// place. Errors are expected; a crash, sanitizer report, hang or large allocation is a fault.
#include "platform/mp4/MovieAssembler.h"
#include "platform/mp4/MovieStructure.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
    static const fs::path folder = [] {
        auto f = fs::temp_directory_path() / ("shrinkwell-fuzz-assembler-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

void write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

template <class Step>
void allowingErrors(Step step) {
    try {
        step();
    } catch (const shrinkwell::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    const fs::path source = workFolder() / "source.mov";
    const fs::path output = workFolder() / "out.mov";
    write(source, data, size);

    std::vector<MovieAssembler::TrackInput> inputs;
    allowingErrors([&] {
        for (const auto& t : MovieStructure::tracks(source))
            inputs.push_back({source, t.trackID, MovieAssembler::References::keep,
                              t.handlerType == "vide" ? MovieAssembler::DolbyVision::profile8HLG
                                                      : MovieAssembler::DolbyVision::asIs});
    });
    if (inputs.size() > 8) inputs.resize(8);
    allowingErrors([&] { MovieAssembler::assemble(inputs, output); });
    allowingErrors([&] { MovieAssembler::split(source, 0.25, 1.5, output); });
    if (!inputs.empty())
        allowingErrors([&] { MovieAssembler::addReference(source, inputs.front().trackID, "vmap", inputs.back().trackID); });
    return 0;
}
