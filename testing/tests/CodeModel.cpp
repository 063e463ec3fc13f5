#include "CodeModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace layers {

namespace fs = std::filesystem;

namespace {

QJsonObject ReadJson(const fs::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.string());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
    if (!document.isObject())
        throw std::runtime_error(file.string() + ": " + error.errorString().toStdString());
    return document.object();
}

std::string Text(const QJsonValue& value) {
    return value.toString().toStdString();
}

// CMake writes a new index with every run and names it by its time.
fs::path NewestIndex(const fs::path& reply) {
    fs::path newest;
    if (fs::is_directory(reply))
        for (const fs::directory_entry& entry : fs::directory_iterator(reply)) {
            const fs::path& file = entry.path();
            if (file.filename().string().rfind("index-", 0) == 0 && file > newest)
                newest = file;
        }
    if (newest.empty())
        throw std::runtime_error(
            "no CMake file-API reply in " + reply.string() +
            ": configure the build folder again (scripts/build.sh asks for the code model "
            "before CMake runs)");
    return newest;
}

// The command a backtrace ends in.
std::string Command(const QJsonObject& target, const QJsonValue& backtrace) {
    const QJsonObject graph = target["backtraceGraph"].toObject();
    const QJsonObject node = graph["nodes"].toArray()[backtrace.toInt()].toObject();
    if (!node.contains("command"))
        return {};
    return Text(graph["commands"].toArray()[node["command"].toInt()]);
}

// The words of the CMake commands that begin on given lines of the tree's
// CMake files, each up to its closing parenthesis.
class TCommandWords {
public:
    explicit TCommandWords(fs::path sourceFolder) : sourceFolder_(std::move(sourceFolder)) {}

    const std::set<std::string>& At(const std::string& file, int line) {
        const auto key = std::make_pair(file, line);
        if (const auto found = words_.find(key); found != words_.end())
            return found->second;
        return words_[key] = Read(file, line);
    }

private:
    std::set<std::string> Read(const std::string& file, int line) const {
        std::ifstream in(sourceFolder_ / file);
        std::string skipped;
        for (int number = 1; number < line; ++number)
            std::getline(in, skipped);
        std::set<std::string> words;
        int depth = 0;
        bool opened = false;
        std::string word;
        for (char c; (!opened || depth > 0) && in.get(c);) {
            if (c == '(' || c == ')') {
                depth += c == '(' ? 1 : -1;
                opened = true;
            }
            if (std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '"') {
                if (!word.empty())
                    words.insert(word);
                word.clear();
            } else {
                word += c;
            }
        }
        return words;
    }

    fs::path sourceFolder_;
    std::map<std::pair<std::string, int>, std::set<std::string>> words_;
};

// Whether a command on the backtrace, or a call that led to it, names name.
bool BacktraceNames(const QJsonObject& target, int backtrace, const std::string& name,
                    TCommandWords& words) {
    const QJsonObject graph = target["backtraceGraph"].toObject();
    const QJsonArray nodes = graph["nodes"].toArray();
    for (QJsonValue at = backtrace; at.isDouble(); at = nodes[at.toInt()]["parent"]) {
        const QJsonObject node = nodes[at.toInt()].toObject();
        if (node.contains("line") &&
            words.At(Text(graph["files"][node["file"].toInt()]), node["line"].toInt()).count(name))
            return true;
    }
    return false;
}

struct TReply {
    fs::path BuildFolder;
    fs::path SourceFolder;
    std::map<std::string, QJsonObject> Targets; // by id
    std::map<std::string, std::set<std::string>> Dependencies;
    std::map<fs::path, std::string> Artifacts; // file -> target name
};

TReply ReadReply(const fs::path& buildFolder) {
    const fs::path reply = buildFolder / ".cmake/api/v1/reply";
    const QJsonObject index = ReadJson(NewestIndex(reply));
    const QJsonValue codeModelFile = index["reply"]["codemodel-v2"]["jsonFile"];
    if (!codeModelFile.isString())
        throw std::runtime_error("the CMake reply in " + reply.string() +
                                 " has no code model: the build wrote no codemodel-v2 query");
    const QJsonObject codeModel = ReadJson(reply / Text(codeModelFile));
    TReply model{buildFolder, Text(codeModel["paths"]["source"]), {}, {}, {}};
    const QJsonArray targets = codeModel["configurations"][0]["targets"].toArray();
    for (const QJsonValue& entry : targets) {
        const QJsonObject target = ReadJson(reply / Text(entry["jsonFile"]));
        const std::string id = Text(target["id"]);
        model.Targets[id] = target;
        for (const QJsonValue& dependency : target["dependencies"].toArray())
            model.Dependencies[id].insert(Text(dependency["id"]));
        for (const QJsonValue& artifact : target["artifacts"].toArray())
            model.Artifacts[(buildFolder / Text(artifact["path"])).lexically_normal()] =
                Text(target["name"]);
    }
    return model;
}

// CMake lists under a target, with the backtrace of the command that named
// them, also what the named targets pass on in turn. A target is the
// command's own when the command (or a call that led to it) names it, or when
// no other target the command brought in depends on it: then it came through
// a variable or an interface library that the code model does not list.
std::set<std::string> NamedLinks(const TReply& model, const QJsonObject& target,
                                 TCommandWords& words) {
    std::map<int, std::vector<std::string>> byCommand;
    for (const QJsonValue& dependency : target["dependencies"].toArray())
        if (Command(target, dependency["backtrace"]) == "target_link_libraries")
            byCommand[dependency["backtrace"].toInt()].push_back(Text(dependency["id"]));
    std::set<std::string> links;
    for (const auto& [backtrace, ids] : byCommand)
        for (const std::string& id : ids) {
            const std::string name = Text(model.Targets.at(id)["name"]);
            const bool inherited =
                std::any_of(ids.begin(), ids.end(), [&](const std::string& other) {
                    const auto found = model.Dependencies.find(other);
                    return other != id && found != model.Dependencies.end() &&
                           found->second.count(id);
                });
            if (!inherited || BacktraceNames(target, backtrace, name, words))
                links.insert(name);
        }
    return links;
}

// A link option may name a target's file, e.g. to put a library ahead of all
// others on the command line.
std::set<std::string> FlagLinks(const TReply& model, const QJsonObject& target) {
    std::set<std::string> links;
    for (const QJsonValue& fragment : target["link"]["commandFragments"].toArray()) {
        if (Text(fragment["role"]) != "flags")
            continue;
        std::string text = Text(fragment["fragment"]);
        if (text.size() > 1 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        const auto found = model.Artifacts.find((model.BuildFolder / text).lexically_normal());
        if (found != model.Artifacts.end())
            links.insert(found->second);
    }
    return links;
}

std::vector<std::string> OwnSources(const QJsonObject& target) {
    std::vector<std::string> sources;
    for (const QJsonValue& source : target["sources"].toArray())
        if (!source["isGenerated"].toBool())
            sources.push_back(Text(source["path"]));
    return sources;
}

} // namespace

std::vector<TTarget> ReadCodeModel(const fs::path& buildFolder) {
    const TReply model = ReadReply(buildFolder);
    TCommandWords words(model.SourceFolder);
    std::vector<TTarget> targets;
    for (const auto& [id, target] : model.Targets) {
        std::set<std::string> links = NamedLinks(model, target, words);
        links.merge(FlagLinks(model, target));
        links.erase(Text(target["name"]));
        targets.push_back({Text(target["name"]), Text(target["type"]),
                           Text(target["paths"]["source"]), OwnSources(target),
                           std::vector<std::string>(links.begin(), links.end())});
    }
    std::sort(targets.begin(), targets.end(),
              [](const TTarget& a, const TTarget& b) { return a.Name < b.Name; });
    return targets;
}

} // namespace layers
