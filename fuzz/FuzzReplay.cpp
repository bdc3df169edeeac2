// The main of a fuzz target in the normal build, where there is no libFuzzer: it hands each file of
// the seed folders and files it is given to the target once, as the fuzzer's first pass over its
// corpus would, so that a change that breaks a target's build or trips one of its rules on a seed
// fails a test. A path that is not there is passed over (the shared media sit beside the checkout
// only where they were fetched); a replay that found no seed at all fails, as a wrong path would.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::size_t replayFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout); // a seed that crashes the target is the last one named
    // A copy of its own, so a read past the seed's end is a read past an allocation.
    const std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        std::error_code error;
        if (fs::is_regular_file(path, error)) {
            replayed += replayFile(path);
            continue;
        }
        if (!fs::is_directory(path, error)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(path, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) replayed += replayFile(file);
    }
    if (replayed == 0) {
        std::fprintf(stderr, "No seed was found in the paths given.\n");
        return 1;
    }
    std::printf("Replayed %zu seeds.\n", replayed);
    return 0;
}
