#include "ui/kit/NameColumn.h"

namespace shrinkwell {

int NameColumn::leastTextWidth(const QFontMetrics& metrics) { return 12 * metrics.averageCharWidth(); }

} // namespace shrinkwell
