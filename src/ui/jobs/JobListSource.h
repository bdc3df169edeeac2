#pragma once
// One job screen's list over the queue: the jobs of one scope in the screen's order, kept current
// from the queue's change sets. A progress tick or a changed job updates its row alone; only jobs
// coming, going or moving rebuild the list. Serves the tile grid directly and the tables through
// JobTableModel.
#include "queue/EncodeQueue.h"
#include "runtime/Signal.h"
#include "ui/collection/CollectionDataSource.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

class JobListSource final : public CollectionDataSource {
    Q_OBJECT
public:
    // Queue: pending, running and cancelled jobs in queue order. The others: one status, newest
    // finished first.
    enum class Scope { queue, completed, failed, keptAsIs };

    JobListSource(QueueManager& queue, Scope scope, QObject* parent = nullptr);

    Scope scope() const { return scope_; }
    QueueManager& queue() const { return queue_; }
    const EncodeJob& job(int row) const { return queue_.jobs()[positions_[static_cast<std::size_t>(row)]]; }
    std::vector<EncodeJob> jobs() const;
    bool contains(const std::string& id) const { return rows_.count(id) > 0; }

    int count() const override { return static_cast<int>(ids_.size()); }
    const std::string& id(int row) const override { return ids_[static_cast<std::size_t>(row)]; }
    int rowOf(const std::string& id) const override;
    CellContent content(int row) const override;
    const std::vector<int>& sectionStarts() const override { return starts_; }
    const std::vector<std::string>& sectionTitles() const override { return titles_; }
    QString sectionDetail(int) const override { return {}; }
    bool isPhotos() const override { return false; }

    bool belongs(const EncodeJob& job) const;

private:
    void apply(const JobListChange& change);
    void rebuild();

    QueueManager& queue_;
    Scope scope_;
    std::vector<std::string> ids_;
    std::vector<std::size_t> positions_; // each row's place in the queue's list
    std::unordered_map<std::string, int> rows_;
    std::vector<int> starts_{0};
    std::vector<std::string> titles_;
    Connection connection_;
};

} // namespace shrinkwell
