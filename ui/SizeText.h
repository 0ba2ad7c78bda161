#pragma once

#include <QString>

// Sizes as people read them: bytes below one KB, then KB, MB, GB and TB (of 1024) with one
// decimal. The exact count goes in tooltips and exported lists.
namespace SizeText {
QString text(qint64 iBytes);
// "1,234,567 字节": the exact count, grouped for reading.
QString exact(qint64 iBytes);
} // namespace SizeText
