// What the layer checks read in a C++ source file: the names its #include
// lines name, its code without comments and literals, and the libraries its
// string literals name.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace layers {

struct TSourceText {
    // The text with comments and the contents of literals blanked; the lines
    // stay where they were.
    std::string Code;
    std::vector<std::string> Literals;
};

TSourceText SplitSource(const std::string& text);

std::vector<std::string> IncludeNames(const std::string& text);

// The libraries that the string literals name by file name, by module name:
// "ZTS_DB50.so" and "ZTS_DBUP50.DLL" name ZTS_DB50 and ZTS_DBUP50, the mask
// "ZTM*.DLL" names ZTM*.
std::set<std::string> NamedLibraries(const TSourceText& source);

} // namespace layers
