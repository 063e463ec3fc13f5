// The figures of a verify-and-repair run over a 5.0 project: the size of the
// project's files before and after, and the statistics lines the run ends with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace db50 {

// The bytes of every file directly in a model folder ("*.MAP") of folder, and
// of every file of folder named after one of tableNames with any extension.
double ProjectSize(const std::filesystem::path& folder, const std::vector<std::string>& tableNames);

// "Statistics:" and the size before, the size after (both in kb) and the
// reduction in percent, or the increase where the project grew. A project
// without any size shows no reduction.
std::vector<std::string> StatisticsLines(double sizeBefore, double sizeAfter);

} // namespace db50
