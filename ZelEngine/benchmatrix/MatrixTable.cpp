#include "MatrixTable.h"

#include "groundwork/StandardFolders.h"

#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace benchmatrix {
namespace {

constexpr std::array<const char*, 6> kColumns = {"bench", "suite", "test", "expected", "actual", "requirement logged"};
using TableLine = std::array<std::string, kColumns.size()>;

struct MarkedLine
{
    TableLine cells;
    bool differs = false;
};

std::string Verdict(const std::optional<bool>& passes, const char* none)
{
    return passes ? (*passes ? "passed" : "failed") : none;
}

std::string Joined(const std::vector<std::string>& items, const char* between)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : between) + item;
    return text;
}

std::vector<MarkedLine> TableLines(const std::vector<RowResult>& results)
{
    std::vector<MarkedLine> lines;
    for (const RowResult& result : results) {
        const std::string bench = std::filesystem::path(result.row.bench).filename().string();
        const std::string suite = std::filesystem::path(result.row.suite).filename().string();
        for (const TestOutcome& test : result.outcome.tests)
            lines.push_back({{bench, suite, test.label, Verdict(test.expected, "(not listed)"), Verdict(test.actual, "(did not run)"),
                              Joined(test.requirements, ", ")},
                             !test.differences.empty()});
        if (result.outcome.tests.empty() || !result.outcome.rowDifferences.empty())
            lines.push_back({{bench, suite, "(the run)", "", "", Joined(result.outcome.rowDifferences, "; ")},
                             !result.outcome.rowDifferences.empty()});
    }
    return lines;
}

const RowResult* Slowest(const std::vector<RowResult>& results)
{
    const auto it = std::max_element(results.begin(), results.end(),
                                      [](const RowResult& a, const RowResult& b) { return a.seconds < b.seconds; });
    return it == results.end() ? nullptr : &*it;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

std::string Counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Counts(const std::vector<RowResult>& results, const MatrixSummary& summary)
{
    const auto differing = std::count_if(results.begin(), results.end(), [](const RowResult& r) { return r.differs(); });
    std::size_t tests = 0;
    for (const RowResult& result : results)
        tests += result.outcome.tests.size();
    const std::size_t expected = results.size() - static_cast<std::size_t>(differing);
    std::string text = Counted(results.size(), "row", "rows") + ", " + Counted(tests, "test verdict", "test verdicts") +
                       ": " + Counted(expected, "row", "rows") + " as expected, " + std::to_string(differing) +
                       (differing == 1 ? " differs" : " differ") + ". Wall time " + Seconds(summary.wallSeconds) +
                       " with " + Counted(summary.jobs, "job", "jobs") + ".";
    if (const RowResult* slowest = Slowest(results))
        text += " Slowest: " + slowest->row.bench + " (" + slowest->row.suite + "), " + Seconds(slowest->seconds) + ".";
    return text;
}

std::string Html(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

void PrintMatrix(const std::vector<RowResult>& results, const MatrixSummary& summary, std::ostream& out)
{
    const std::vector<MarkedLine> lines = TableLines(results);
    std::array<std::size_t, kColumns.size()> widths{};
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        widths[c] = std::string(kColumns[c]).size();
        for (const MarkedLine& line : lines)
            widths[c] = std::max(widths[c], line.cells[c].size());
    }
    auto print = [&](const TableLine& cells, bool differs) {
        std::string text = differs ? "! " : "  ";
        for (std::size_t c = 0; c < cells.size(); ++c)
            text += cells[c] + (c + 1 < cells.size() ? std::string(widths[c] - cells[c].size() + 2, ' ') : "");
        out << text << '\n';
    };
    TableLine heading;
    std::copy(kColumns.begin(), kColumns.end(), heading.begin());
    print(heading, false);
    for (const MarkedLine& line : lines)
        print(line.cells, line.differs);
    out << '\n';
    for (const RowResult& result : results) {
        if (!result.differs())
            continue;
        out << "DIFFERS: " << result.row.name() << " (" << result.row.suite << " on " << result.row.bench << ")\n";
        for (const std::string& difference : result.outcome.differences())
            out << "    " << difference << '\n';
        if (!result.reportPath.empty())
            out << "    report: " << result.reportPath.string() << '\n';
        if (!result.keptHome.empty())
            out << "    kept: " << result.keptHome.string() << '\n';
    }
    out << Counts(results, summary) << std::endl;
}

void WriteMatrixPage(const std::vector<RowResult>& results, const MatrixSummary& summary, const std::filesystem::path& file)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream page(file, std::ios::trunc);
    if (!page)
        throw std::runtime_error("cannot write " + file.string());
    page << "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>Bench matrix</title>\n"
            "<style>body{font-family:sans-serif} table{border-collapse:collapse} td,th{border:1px solid #999;padding:2px 6px}"
            " tr.differs{background:#f4b4b4} td.passed{color:#070} td.failed{color:#a00}</style></head><body>\n"
            "<h1>Bench matrix</h1>\n<p>" << Html(Counts(results, summary)) << "</p>\n<table>\n<tr>";
    for (const char* column : kColumns)
        page << "<th>" << column << "</th>";
    page << "</tr>\n";
    for (const MarkedLine& line : TableLines(results)) {
        page << (line.differs ? "<tr class='differs'>" : "<tr>");
        for (std::size_t c = 0; c < line.cells.size(); ++c) {
            const bool verdict = c == 3 || c == 4;
            page << (verdict ? "<td class='" + Html(line.cells[c]) + "'>" : std::string("<td>")) << Html(line.cells[c]) << "</td>";
        }
        page << "</tr>\n";
    }
    page << "</table>\n";
    for (const RowResult& result : results) {
        if (!result.differs())
            continue;
        page << "<h2>Differs: " << Html(result.row.name()) << "</h2>\n<p>" << Html(result.row.suite) << " on "
             << Html(result.row.bench) << "</p>\n<ul>";
        for (const std::string& difference : result.outcome.differences())
            page << "<li>" << Html(difference) << "</li>";
        page << "</ul>\n";
        if (!result.reportPath.empty())
            page << "<p>Report: <a href='file://" << Html(result.reportPath.string()) << "'>" << Html(result.reportPath.string())
                 << "</a></p>\n";
    }
    page << "</body></html>\n";
    if (!page)
        throw std::runtime_error("cannot write " + file.string());
}

std::filesystem::path DefaultPageFile()
{
    // The documents folder is made first, as `make run` makes it: the folders below it are found
    // only in one that exists, and without it the page would go below the working folder.
    const std::filesystem::path documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (std::error_code error; !documents.empty() && !std::filesystem::create_directories(documents, error) && error)
        throw std::runtime_error("cannot make the documents folder " + documents.string() + ": " + error.message());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    return std::filesystem::path(GetNorvaneDocsPathName().std_string()) / "Zel Reports" / "benchmatrix" / stamp / "BenchMatrix.html";
}

} // namespace benchmatrix
