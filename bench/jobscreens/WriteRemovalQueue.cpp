// Writes the queue that the removal figures use (job_screens_bench's removals, remove_in_app.sh) as
// the program writes it: COUNT photo jobs, the first half completed as a photo run leaves them,
// FAILED of the others failed among the waiting ones.
//   build/bench/jobscreens/write_removal_queue QUEUE_FILE COUNT FAILED
// The jobs' folders (Compressed, Originals, the journal) are beside the file.
#include "../support/QueueBenchJobs.h"
#include "queue/QueueStore.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s QUEUE_FILE COUNT FAILED\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path file = std::filesystem::absolute(argv[1]);
        const size_t count = std::stoul(argv[2]), failed = std::stoul(argv[3]);
        shrinkwell::QueueStore{file}.save(shrinkwell::bench::halfCompletedJobs(count, file.parent_path(), failed));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The queue could not be written: %s\n", e.what());
        return 1;
    }
    return 0;
}
