#include "SourceScan.h"

#include <cctype>
#include <regex>
#include <sstream>

namespace layers {

namespace {

bool IdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Splits a text into code, comments and literals, one character at a time.
class TSplitter {
public:
    explicit TSplitter(const std::string& text) : text_(text) {}

    TSourceText Split() {
        while (at_ < text_.size()) {
            if (Starts("//"))
                Blank(text_.find('\n', at_));
            else if (Starts("/*"))
                Blank(End(text_.find("*/", at_ + 2), 2));
            else if (text_[at_] == '"' && at_ > 0 && text_[at_ - 1] == 'R')
                RawString();
            else if (text_[at_] == '"')
                Quoted('"');
            else if (text_[at_] == '\'' && (at_ == 0 || !IdentifierChar(text_[at_ - 1])))
                Quoted('\''); // not a digit separator (1'000)
            else
                result_.Code += text_[at_++];
        }
        return result_;
    }

private:
    bool Starts(const char* what) const {
        return text_.compare(at_, std::char_traits<char>::length(what), what) == 0;
    }

    std::size_t End(std::size_t found, std::size_t length) const {
        return found == std::string::npos ? text_.size() : found + length;
    }

    // Blanks up to end, keeping line breaks so that lines keep their numbers.
    void Blank(std::size_t end) {
        end = std::min(end, text_.size());
        for (; at_ < end; ++at_)
            result_.Code += text_[at_] == '\n' ? '\n' : ' ';
    }

    void Quoted(char quote) {
        std::string literal;
        result_.Code += text_[at_++];
        while (at_ < text_.size() && text_[at_] != quote && text_[at_] != '\n') {
            if (text_[at_] == '\\' && at_ + 1 < text_.size())
                literal += text_[at_++];
            literal += text_[at_++];
        }
        result_.Code += std::string(literal.size(), ' ');
        if (at_ < text_.size() && text_[at_] == quote)
            result_.Code += text_[at_++];
        if (quote == '"')
            result_.Literals.push_back(literal);
    }

    // R"delimiter( ... )delimiter"
    void RawString() {
        const std::size_t open = text_.find('(', at_);
        if (open == std::string::npos) {
            result_.Code += text_[at_++];
            return;
        }
        const std::string close = ")" + text_.substr(at_ + 1, open - at_ - 1) + "\"";
        const std::size_t end = End(text_.find(close, open), close.size());
        result_.Literals.push_back(text_.substr(open + 1, end - close.size() - open - 1));
        Blank(end);
    }

    const std::string& text_;
    std::size_t at_ = 0;
    TSourceText result_;
};

} // namespace

TSourceText SplitSource(const std::string& text) {
    return TSplitter(text).Split();
}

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

std::set<std::string> NamedLibraries(const TSourceText& source) {
    // The system makes these names from the product's short form "ZT" and the
    // rest, so a literal may hold the rest alone ("S_DBUP50.DLL", "M*.DLL").
    static const std::regex library(
        R"((?:^|[^\w])(?:ZT)?(S_[A-Z0-9_]+|M\*)\.(?:DLL|dll|so)(?!\w))");
    std::set<std::string> modules;
    for (const std::string& literal : source.Literals)
        for (auto it = std::sregex_iterator(literal.begin(), literal.end(), library);
             it != std::sregex_iterator(); ++it)
            modules.insert("ZT" + (*it)[1].str());
    return modules;
}

} // namespace layers
