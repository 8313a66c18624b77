/*
 * Builds the UTF-16 messages shown after a run from the counts and failures in its RenameReport.
 * FailureReport holds the layout, reportMessage fills it only when something failed, and
 * stoppedReportMessage adds the stop after that text. The undo messages go through FailureReport
 * as well, so a change of layout shows there too.
 */
#include "core/files/rename_report.h"

#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"
#include "core/convert/text.h"

namespace l2h {

namespace {

std::u16string decimal(long long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::u16string pathText(const FilePath& path) {
    // File names are bytes and need not be UTF-8, so such a path takes the other conversion.
    return isValidUtf8(path.native()) ? fileNameToText(path.native()) : pathToText(path.path());
}

std::u16string reportMessage(const RenameReport& report) {
    if (report.failures.empty()) {
        return {};
    }
    FailureReport message(report.renamed, u"Files Renamed");
    for (const auto& failure : report.failures) {
        message.add(failure.from, failure.description);
    }
    return message.take();
}

FailureReport::FailureReport(int count, std::u16string_view what) : m_text(decimal(count)) {
    m_text += u' ';
    m_text += what;
    m_text += u"\r\n\r\nThe following error(s) occur :\r\n\r\n";
}

void FailureReport::add(const FilePath& path, std::string_view description) {
    m_text += pathText(path);
    m_text += u" -- ";
    // strerror text follows the locale, so it may be UTF-8 beyond ASCII.
    m_text += fileNameToText(description);
    m_text += kLineEnd;
}

std::u16string stoppedReportMessage(const RenameReport& report, std::size_t total) {
    std::u16string message = reportMessage(report);
    // reportMessage gives nothing without failures, so the count line is made here.
    if (message.empty()) {
        message = decimal(report.renamed) + u" Files Renamed" + std::u16string(kLineEnd);
    }
    message += kLineEnd;
    if (report.stopReason.empty()) {
        message += u"The renaming was cancelled after ";
        // Pairs gone through, not files moved: with 4 of 10 done and one failed, the text says 3
        // renamed but "after 4 of 10".
        message += decimal(static_cast<long long>(report.pairsDone));
        message += u" of ";
        message += decimal(static_cast<long long>(total));
        message += u" files.";
    } else {
        message += fileNameToText(report.stopReason);
    }
    message += kLineEnd;
    return message;
}

} // namespace l2h
