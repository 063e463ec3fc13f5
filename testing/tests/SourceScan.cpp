#include "SourceScan.h"

#include <regex>
#include <sstream>

namespace layers {

std::vector<std::string> IncludeNames(const std::string& text) {
    static const std::regex include(R"re(^\s*#\s*include\s*[<"]([^>"]+)[>"])re");
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, include))
            names.push_back(match[1]);
    }
    return names;
}

} // namespace layers
