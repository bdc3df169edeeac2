// shrinkwell-mp4box: builds QuickTime movies from tracks of others, with the subset of MP4Box's
// command line the application uses (see platform/mp4/Mp4BoxCommand.h). Failures are one line on
// standard error and a non-zero exit; warnings are lines on standard error.
#include "platform/mp4/Mp4BoxCommand.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    using namespace shrinkwell;
    try {
        auto command = Mp4BoxCommand::parse(std::vector<std::string>(argv + 1, argv + argc));
        for (const auto& warning : command.run()) std::fprintf(stderr, "Warning: %s\n", warning.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
