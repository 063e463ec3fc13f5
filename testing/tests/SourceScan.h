// What the layer checks read in a C++ source file: the names its #include
// lines name.
#pragma once

#include <string>
#include <vector>

namespace layers {

std::vector<std::string> IncludeNames(const std::string& text);

} // namespace layers
