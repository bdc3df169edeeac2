// shrinkwell-vmaf: scores a copy against its original with VMAF and writes the JSON log that
// the quality search reads. Run with --help for the command line.
#include "platform/vmaf/VmafCommandLine.h"
#include "platform/vmaf/VmafComparison.h"
#include "platform/vmaf/VmafModel.h"
#include "runtime/AtomicFile.h"
#include "runtime/FreedMemory.h"
#include "runtime/Utf8.h"

extern "C" {
#include <libavutil/log.h>
}

#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::vmaf;

namespace {

std::mutex logWriting;

// SIGTERM and SIGINT end the program at once, except while the log is being put in place, so
// a stopped run never leaves a partial log.
void stopPromptlyOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        logWriting.lock();
        _exit(128 + signal);
    }).detach();
}

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "shrinkwell-vmaf: %s\n", sanitizeUtf8(message).c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Every frame frees and asks again for packets and pictures of the same sizes: pages kept mapped
    // are reused instead of being handed back and faulted in again a frame later.
    keepFreedPagesForReuse();
    stopPromptlyOnSignals();
    // Problems reach the caller as one sentence; the libraries' own chatter would bury it.
    av_log_set_level(AV_LOG_QUIET);
    try {
        auto request = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (!request) {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        const VmafModel model = VmafModel::load(findModelFile(request->model));

        ComparisonOptions options;
        options.reference = request->reference;
        options.distorted = request->distorted;
        options.width = request->width;
        options.height = request->height;
        options.threads = request->threads > 0 ? request->threads : defaultThreadCount();
        options.subsample = request->subsample;
        options.start = request->start;
        options.select = request->selection();
        ComparisonResult result = compareVideos(options, model, {});
        if (result.frames.empty())
            return fail("No frames were compared: " + quotedName(request->reference) + " or " +
                            quotedName(request->distorted) +
                            " has no pictures in the chosen part. Check the start, selection and files.",
                        1);

        const std::string log = formatLog(result);
        std::lock_guard lock(logWriting);
        AtomicFile::write(request->log, log);
        return 0;
    } catch (const UsageError& e) {
        return fail(e.what(), 2);
    } catch (const std::exception& e) {
        return fail(e.what(), 1);
    }
}
