#pragma once

#include "simulator/policy.hpp"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vigil {

/// What a set of simulated runs was asked to do, for the report's heading.
struct ReportInput {
    Policy policy;
    double hours = 0;
    std::string goal = "none";
    double fps = 60;
    std::uint64_t firstSeed = 1;
    std::string startSave = "fresh";
};

struct ReportFiles {
    /// 0 when everything was written (charts may still be missing without gnuplot), 1 when a
    /// file could not be written, 2 when the input could not be read.
    int code = 0;
    bool ok() const { return code == 0; }
    std::filesystem::path page;
};

/// The summary of runs: every run's figures and, over the runs, the median, 10th and 90th
/// percentiles of each; the stages one by one; curves over play time; and the policy's targets
/// judged. Deterministic: the same runs give the same summary.
nlohmann::json summarize(const ReportInput& input, const std::vector<nlohmann::json>& runs);

/// p-th percentile (0..1) of the values, linear between ranks; 0 for none.
double percentile(std::vector<double> values, double p);

/// Writes summary.json, timeline.csv, the charts (when gnuplot is there) and index.html into
/// `dir`; says on `err` what it could not do.
ReportFiles writeReport(const std::filesystem::path& dir, const ReportInput& input,
                        const std::vector<nlohmann::json>& runs, std::ostream& err);

/// Reads the reports in `a` and `b` and draws them on the same axes into `out`, with a table of
/// their figures side by side.
ReportFiles writeComparison(const std::filesystem::path& a, const std::filesystem::path& b,
                            const std::filesystem::path& out, std::ostream& err);

namespace report {

/// Reading a summary, which may be another version's or edited by hand: a key that is missing,
/// an index past the end or a value of another kind reads as null (0, the fallback text, no
/// items), never as a fault.
const nlohmann::json& field(const nlohmann::json& j, const char* key);
const nlohmann::json& item(const nlohmann::json& j, std::size_t i);
/// The items of an array; none for anything else.
const nlohmann::json& items(const nlohmann::json& j);
double num(const nlohmann::json& j);
std::string textOf(const nlohmann::json& j, const char* key, const std::string& fallback);
bool flagOf(const nlohmann::json& j, const char* key);

/// The charts of a report or a comparison: data files and a gnuplot script written into `dir`,
/// then gnuplot run on it. Each summary is drawn as one set of lines, labelled. Returns the PNG
/// files drawn, or none (and a line on `err`) when gnuplot is missing or fails.
std::vector<std::string> drawCharts(const std::filesystem::path& dir, const std::vector<nlohmann::json>& summaries,
                                    const std::vector<std::string>& labels, const std::vector<nlohmann::json>& runs,
                                    std::ostream& err);

/// The HTML page of a report (one summary) or a comparison (two).
std::string page(const std::vector<nlohmann::json>& summaries, const std::vector<std::string>& labels,
                 const std::vector<std::string>& charts, const std::string& chartsMissing);

} // namespace report

} // namespace vigil
