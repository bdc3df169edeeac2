#include "ui/kit/NameColumn.h"

namespace shrinkwell {

// A camera's name of a dozen letters shows whole.
int NameColumn::leastTextWidth(const QFontMetrics& metrics) { return metrics.horizontalAdvance(QStringLiteral("IMG_0000.MOV")); }

} // namespace shrinkwell
