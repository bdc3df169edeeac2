// What a journal's read keeps on the heap, split between the journal's digest and the lists' copy
// of its sets: every operator new of this program is counted, so the figures are the bytes asked
// for and still held, without the allocator's own overhead or the pages it keeps.
//   bench_journal_held JOURNAL
// Prints the live bytes after the digest's read (JournalCache, what every reader shares), after the
// lists' sets are made from it (Enqueuer::readJournal, held as the start holds them), and the peak
// during the read.
#include "appmodel/Enqueuer.h"
#include "queue/Journal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::int64_t> live{0}, peak{0};

void counted(void* p) {
    if (!p) throw std::bad_alloc();
    const auto now = live.fetch_add(std::int64_t(::malloc_usable_size(p))) + std::int64_t(::malloc_usable_size(p));
    for (auto high = peak.load(); now > high && !peak.compare_exchange_weak(high, now);) {}
}

double mib(std::int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    counted(p);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (!p) return;
    live.fetch_sub(std::int64_t(::malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

int main(int argc, char** argv) {
    using namespace shrinkwell;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s JOURNAL\n", argv[0]);
        return 2;
    }
    const std::filesystem::path journal = argv[1];
    const auto before = live.load();
    const auto digest = Journal(journal).sets(); // the digest stays in the process's cache
    std::printf("digest: %zu processed, %zu imported copies, %zu settled\n", digest.completed.size(),
                digest.importedCopies.size(), digest.settledPhotos.size());
    const auto afterDigest = live.load();
    const auto lists = Enqueuer::readJournal(journal);
    const auto afterLists = live.load();
    std::printf("held by the digest: %.1f MiB\n", mib(afterDigest - before));
    std::printf("held by the lists' sets beyond it: %.1f MiB\n", mib(afterLists - afterDigest));
    std::printf("peak during the read: %.1f MiB\n", mib(peak.load() - before));
    return lists.processed.empty() ? 1 : 0;
}
