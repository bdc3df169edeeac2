#pragma once
// What the readers of one journal ask of it, folded line by line in file order, so the journal is
// read once and its lines are not kept: the finished, imported-copy and settled sets, the moves no
// later line finished, the finished paths (as hashes) and, per item, where its lines start in the
// file, for the rare question about one item's lines, which are read back from there.
#include "queue/Journal.h"
#include "runtime/KeySet.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shrinkwell {

class JournalDigest {
public:
    // Folds the record whose line starts at `offset`; what it changes shows after settle().
    void add(const Journal::Record& r, std::uint64_t offset);
    // Ends a batch of add(): each set and index takes its batch's changes at once.
    void settle();

    // Journal::completedAssetIdentifiers.
    const KeySet& completed() const { return completed_.keys(); }
    // Identifiers of copies imported into the library, but an import naming its own asset.
    const KeySet& importedCopies() const { return importedCopies_.keys(); }
    // Photos whose last line tells they were kept as they are or failed for a reason in the file.
    const KeySet& settledPhotos() const { return settledPhotos_.keys(); }
    // Where each line whose assetIdentifier is `item` starts, in file order; a few others may come
    // with them (keys are told apart by hash).
    std::vector<std::uint64_t> offsetsOf(std::string_view item) const;
    // The "placing" and "archiving" lines that no finishing line of their item's run followed.
    std::vector<Journal::UnfinishedMove> unfinishedMoves() const;

private:
    // 64-bit hashes with a value each, in one open-addressed block: a node an entry would be
    // allocated among a read's short-lived objects and keep their pages from going back.
    class HashMap {
    public:
        // The value last set for `hash`; none when none was.
        std::optional<std::uint64_t> find(std::uint64_t hash) const;
        void set(std::uint64_t hash, std::uint64_t value);

    private:
        // The slot that holds the key, or the empty one where it goes.
        std::size_t slotOf(std::uint64_t key) const;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> slots_; // key 0: empty
        std::size_t used_ = 0;
    };

    // A key set changed a key at a time during a batch and rebuilt once at its end. The batch's
    // changes wait in order in one text rather than as a node a key: a start changes a hundred
    // thousand keys, whose nodes, scattered among the parse's short-lived objects, kept their pages
    // from going back after the read.
    class ChangingKeys {
    public:
        void add(std::string_view key);
        void remove(std::string_view key);
        void settle();
        const KeySet& keys() const { return keys_; }

    private:
        struct Change {
            std::size_t end; // where its key ends in text_
            bool in;         // whether it puts the key in the set or takes it out
        };
        void note(std::string_view key, bool in);
        std::string_view keyOf(std::size_t change) const;
        KeySet keys_;
        std::string text_;
        std::vector<Change> changes_;
        HashMap added_; // hashes of the keys the batch added, so a removal of none of them is no change
    };

    // Where the lines of each hash start, sorted; a batch's lines join at its end.
    class LineIndex {
    public:
        // A line of a file past `maxOffset` (a terabyte) is not indexed.
        static constexpr std::uint64_t maxOffset = (std::uint64_t(1) << 40) - 1;
        void add(std::uint64_t hash, std::uint64_t offset) {
            if (offset <= maxOffset) recent_.push_back(entry(hash, offset));
        }
        void settle();
        std::vector<std::uint64_t> offsetsOf(std::uint64_t hash) const; // in file order

    private:
        // The hash's top 24 bits above the offset's 40, so an entry is 8 bytes and sorting the
        // entries keeps each hash's offsets in file order. Lines of other items that share those
        // bits come along, about one in 16 million.
        static std::uint64_t entry(std::uint64_t hash, std::uint64_t offset) { return (hash & ~maxOffset) | offset; }
        std::vector<std::uint64_t> sorted_, recent_;
    };

    // 64-bit hashes, each once and sorted; a batch's join at its end.
    class HashSet {
    public:
        void add(std::uint64_t hash) { recent_.push_back(hash); }
        void settle();
        bool contains(std::uint64_t hash) const { return std::binary_search(sorted_.begin(), sorted_.end(), hash); }

    private:
        std::vector<std::uint64_t> sorted_, recent_;
    };

    // The rule of finished items: a "validated" line makes its item finished; an "error" line of the
    // item that names the copy its last "validated" line named withdraws that.
    void foldFinished(const Journal::Record& r);
    void foldImport(const Journal::Record& r);
    void foldSettled(const Journal::Record& r);
    void foldMove(const Journal::Record& r);

    ChangingKeys completed_, importedCopies_, settledPhotos_;
    // Hash of an item: what its last "validated" line names (the copy's hash, or noCopy), or withdrawn.
    HashMap validatedCopies_;
    LineIndex lines_;    // hash of an item: where its line starts
    // Hashes of finished paths: a path that only shares its hash with one stays, never the other way.
    HashSet finished_;
    std::map<std::string, std::vector<Journal::Record>> open_; // item: its unfinished moves
};

} // namespace shrinkwell
