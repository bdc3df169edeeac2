#pragma once
// One job screen's list for the views: the scope's JobList served to the tile grid directly and to
// the tables through JobTableModel, its changes turned into the views' row signals.
#include "appmodel/jobs/JobList.h"
#include "runtime/Signal.h"
#include "ui/collection/CollectionDataSource.h"

#include <string>
#include <vector>

namespace shrinkwell {

class JobListSource final : public CollectionDataSource {
    Q_OBJECT
public:
    using Scope = JobList::Scope;

    JobListSource(JobsModel& model, Scope scope, QObject* parent = nullptr);

    Scope scope() const { return list_.scope(); }
    JobsModel& model() const { return list_.model(); }
    const EncodeJob& job(int row) const { return list_.job(row); }
    std::vector<EncodeJob> jobs() const { return list_.jobs(); }
    bool contains(const std::string& id) const { return list_.contains(id); }

    int count() const override { return list_.count(); }
    const std::string& id(int row) const override { return list_.id(row); }
    int rowOf(const std::string& id) const override { return list_.rowOf(id); }
    // Made afresh at each call, in one place.
    const CellContent& content(int row) const override;
    const std::vector<int>& sectionStarts() const override { return starts_; }
    const std::vector<std::string>& sectionTitles() const override { return titles_; }
    QString sectionDetail(int) const override { return {}; }
    bool isPhotos() const override { return false; }

    bool belongs(const EncodeJob& job) const { return list_.belongs(job); }
    const JobList& list() const { return list_; }

private:
    JobList list_;
    std::vector<int> starts_{0};
    std::vector<std::string> titles_;
    std::vector<Connection> connections_;
    mutable CellContent cell_;
};

} // namespace shrinkwell
