#pragma once
// The rows of a collection as its selection sees them: addressed by index in display order, named by id.
#include <string>

namespace shrinkwell {

class CollectionRows {
public:
    virtual ~CollectionRows() = default;
    virtual int count() const = 0;
    virtual const std::string& id(int row) const = 0;
    virtual int rowOf(const std::string& id) const = 0; // -1 when not listed
};

} // namespace shrinkwell
