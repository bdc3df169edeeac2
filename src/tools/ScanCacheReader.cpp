#include "tools/ScanCacheReader.h"

#include "runtime/Json.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/RegularFile.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

namespace {

// Where an open container sits in the document. The three lists are decoded element by element;
// everything else (a few small fields) is built as a tree and decoded by from_json at the end.
enum class Role { root, lastScan, probes, candidates, photos, plain };

bool isList(Role role) { return role == Role::probes || role == Role::candidates || role == Role::photos; }

// Records collected in chunks of fixed size and moved once into one list of the exact size. A
// vector grown by doubling moved 90,000 photos several times over into ever larger blocks, each
// paged in afresh; on a worker thread's heap that cost more than decoding them.
template <typename T>
class Chunks {
public:
    void push_back(T&& record) {
        if (chunks_.empty() || chunks_.back().size() == chunkSize) {
            chunks_.emplace_back();
            chunks_.back().reserve(chunkSize);
        }
        chunks_.back().push_back(std::move(record));
        ++count_;
    }
    void clear() {
        chunks_.clear();
        count_ = 0;
    }
    std::vector<T> gathered() {
        std::vector<T> all;
        all.reserve(count_);
        for (auto& chunk : chunks_) std::move(chunk.begin(), chunk.end(), std::back_inserter(all));
        clear();
        return all;
    }

private:
    static constexpr std::size_t chunkSize = 1024;
    std::vector<std::vector<T>> chunks_;
    std::size_t count_ = 0;
};

// A SAX handler that builds the document the way nlohmann's own tree builder does (a repeated key
// keeps its first place and its last value), except that each element of the three lists is
// built alone in `record_` and decoded when it ends. Where the tree would hold an element, the
// skeleton holds nothing: its list stays empty, and finish() puts the decoded records there.
class Handler {
public:
    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool key(Json::string_t& k) {
        Frame& top = stack_.back();
        if (top.role == Role::probes) {
            probeId_ = std::move(k);
            return true;
        }
        if (top.role == Role::root || top.role == Role::lastScan) {
            // A repeated key replaces the earlier value whole, records decoded from it included.
            if (top.role == Role::root && k == "probes") forgetProbes();
            if (top.role == Role::root && k == "lastScan") forgetCandidates(), forgetPhotos();
            if (top.role == Role::lastScan && k == "candidates") forgetCandidates();
            if (top.role == Role::lastScan && k == "photos") forgetPhotos();
            key_ = k;
        }
        member_ = &(*top.value)[std::move(k)];
        return true;
    }

    std::optional<ScanCache::Contents> finish() {
        if (!failedProbes_.empty() || candidatesFailed_ || photosFailed_) return std::nullopt;
        auto contents = readOrAbsent([&] { return root_.get<ScanCache::Contents>(); });
        if (!contents) return std::nullopt;
        contents->probes = std::move(probes_);
        if (contents->lastScan) {
            contents->lastScan->candidates = candidates_.gathered();
            if (contents->lastScan->photos) *contents->lastScan->photos = photos_.gathered();
        }
        return contents;
    }

private:
    struct Frame {
        Json* value;
        Role role;
    };

    Json* place(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& top = stack_.back();
        if (isList(top.role)) {
            record_ = std::move(v);
            return &record_;
        }
        if (top.value->is_array()) {
            top.value->push_back(std::move(v));
            return &top.value->back();
        }
        *member_ = std::move(v);
        return member_;
    }

    bool value(Json&& v) {
        place(std::move(v));
        return ended();
    }

    bool open(bool isObject) {
        Role role = Role::plain;
        if (stack_.empty()) role = Role::root;
        else if (stack_.back().role == Role::root && isObject)
            role = key_ == "probes" ? Role::probes : key_ == "lastScan" ? Role::lastScan : Role::plain;
        else if (stack_.back().role == Role::lastScan && !isObject)
            role = key_ == "candidates" ? Role::candidates : key_ == "photos" ? Role::photos : Role::plain;
        Json* slot = nullptr;
        if (isObject && !stack_.empty() && isList(stack_.back().role) && record_.is_object()) {
            // The next record reuses the room of the last one.
            record_.get_ref<Json::object_t&>().clear();
            slot = &record_;
        } else if (isObject) {
            Json object = Json::object();
            // Room for every field of a record up front: growing the members one by one copied each
            // key again (keys are const in the object's storage) and cost more than reading them.
            if (role != Role::probes) object.get_ref<Json::object_t&>().reserve(recordFields);
            slot = place(std::move(object));
        } else {
            slot = place(Json::array());
        }
        stack_.push_back({slot, role});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return ended();
    }

    // After a value or container ended: when it was an element of a list, decode it. A failed
    // element only fails the document if no later repeat of its key replaces it.
    bool ended() {
        if (stack_.empty() || !isList(stack_.back().role)) return true;
        switch (stack_.back().role) {
        case Role::probes:
            if (auto entry = readOrAbsent([&] { return record_.get<ScanCache::ProbeEntry>(); })) {
                probes_.insert_or_assign(probeId_, std::move(*entry));
                failedProbes_.erase(probeId_);
            } else {
                probes_.erase(probeId_);
                failedProbes_.insert(probeId_);
            }
            break;
        case Role::candidates:
            if (auto candidate = readOrAbsent([&] { return record_.get<VideoCandidate>(); }))
                candidates_.push_back(std::move(*candidate));
            else candidatesFailed_ = true;
            break;
        case Role::photos:
            if (auto photo = readOrAbsent([&] { return record_.get<PhotoCandidate>(); })) photos_.push_back(std::move(*photo));
            else photosFailed_ = true;
            break;
        default:
            break;
        }
        return true;
    }

    void forgetProbes() {
        probes_.clear();
        failedProbes_.clear();
    }
    void forgetCandidates() {
        candidates_.clear();
        candidatesFailed_ = false;
    }
    void forgetPhotos() {
        photos_.clear();
        photosFailed_ = false;
    }

    static constexpr std::size_t recordFields = 32;

    Json root_;
    Json record_;
    std::vector<Frame> stack_;
    Json* member_ = nullptr;
    std::string key_;     // the last key of the top object or of the last scan
    std::string probeId_; // the key of the probe being read
    std::map<std::string, ScanCache::ProbeEntry> probes_;
    std::set<std::string> failedProbes_;
    Chunks<VideoCandidate> candidates_;
    Chunks<PhotoCandidate> photos_;
    bool candidatesFailed_ = false;
    bool photosFailed_ = false;
};

} // namespace

std::optional<ScanCache::Contents> ScanCacheReader::readFile(const std::filesystem::path& path) {
    // Only a regular file is read (a pipe in its place would hang the scan); it is parsed straight
    // from the file through the stream's buffer: the whole file in memory first cost more in fresh
    // pages than parsing it.
    UniqueFd fd = RegularFile::open(path);
    if (!fd.valid()) return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd.get(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    fd.release();
    std::setvbuf(file.get(), nullptr, _IOFBF, std::size_t(1) << 16);
    Handler handler;
    if (!Json::sax_parse(file.get(), &handler)) return std::nullopt;
    return handler.finish();
}

} // namespace shrinkwell
