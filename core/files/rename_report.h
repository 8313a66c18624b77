// The words of a run's report, for the window and l2h alike: how many files were moved,
// then every failure, one line each.
#pragma once

#include "core/files/file_path.h"
#include "core/files/move_run.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace l2h {

// "N Files Renamed" CR LF CR LF "The following error(s) occur :" CR LF CR LF, then
// "old path -- description" CR LF per failure; empty when nothing failed.
std::u16string reportMessage(const RenameReport& report);

// The report of a run that stopped before its last of `total` pairs: reportMessage's text (or
// "N Files Renamed" CR LF when nothing failed), an empty line, then "The renaming was
// cancelled after N of M files." or the stop reason, and CR LF.
std::u16string stoppedReportMessage(const RenameReport& report, std::size_t total);

// The message's layout for any run over files: `count` and `what` ("Files Renamed") make the
// first line, then a line per failure.
class FailureReport {
public:
    FailureReport(int count, std::u16string_view what);
    void add(const FilePath& path, std::string_view description);
    std::u16string take() { return std::move(m_text); }

private:
    std::u16string m_text;
};

// The text of a path as the reports show it.
std::u16string pathText(const FilePath& path);

} // namespace l2h
