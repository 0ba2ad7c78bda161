#pragma once

#include <QString>

class ResultModel;

// The exported list: a line of column titles, then one line per row of the tree (all, or only
// those of one check state), cells separated by tabs, lines by CRLF, in UTF-8. Groups give
// their title as the search made it; files their folder and name as they are (escaped so that
// none can split a line) and their size in bytes.
namespace ResultExport {
// Replaces the file's content; false when it could not be written whole.
bool write(const ResultModel& model, int iCheckState, const QString& strFile);
} // namespace ResultExport
