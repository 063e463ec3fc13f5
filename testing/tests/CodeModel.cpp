#include "CodeModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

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

// The tree's target whose file a word of a link line names: a path (of the
// build folder or absolute), or a library the linker looks for in folders:
// "-l:FILE", or "-lNAME" for libNAME.so, libNAME.a or, as CMake writes a
// library file without a soname, NAME.so.
const std::string* TargetOfFile(const TReply& model, const std::string& word,
                                const std::vector<fs::path>& folders) {
    std::vector<std::string> names;
    if (word.rfind("-l:", 0) == 0)
        names = {word.substr(3)};
    else if (word.rfind("-l", 0) == 0)
        names = {"lib" + word.substr(2) + ".so", "lib" + word.substr(2) + ".a",
                 word.substr(2) + ".so"};
    else
        names = {word};
    for (const std::string& name : names) {
        if (word.rfind("-l", 0) != 0) {
            const auto found = model.Artifacts.find((model.BuildFolder / name).lexically_normal());
            if (found != model.Artifacts.end())
                return &found->second;
        }
        for (const fs::path& folder : folders) {
            const auto found = model.Artifacts.find((folder / name).lexically_normal());
            if (found != model.Artifacts.end())
                return &found->second;
        }
    }
    return nullptr;
}

// The names of the targets CMake links into target: named by its link
// commands or passed on by those (order-only dependencies left out).
std::set<std::string> LinkDependencies(const TReply& model, const QJsonObject& target) {
    std::set<std::string> names;
    for (const QJsonValue& dependency : target["dependencies"].toArray())
        if (Command(target, dependency["backtrace"]) == "target_link_libraries")
            names.insert(Text(model.Targets.at(Text(dependency["id"]))["name"]));
    return names;
}

// A link line may name a target's file rather than the target: a link option
// to put a library ahead of all others ("-Wl,$<TARGET_FILE:...>"), or a plain
// path among the libraries, which CMake links without knowing the target it
// came from. A fragment names the target when one of its words, split at
// commas, quotes and blanks, is that file. Among the libraries, the files of
// the targets CMake links are its own doing, judged by NamedLinks.
std::set<std::string> FileLinks(const TReply& model, const QJsonObject& target,
                                const std::set<std::string>& linked) {
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s\"']+"));
    const QJsonArray fragments = target["link"]["commandFragments"].toArray();
    std::vector<fs::path> folders;
    for (const QJsonValue& fragment : fragments) {
        const std::string text = Text(fragment["fragment"]);
        if (Text(fragment["role"]) == "libraryPath" && text.rfind("-L", 0) == 0)
            folders.push_back(model.BuildFolder / text.substr(2));
    }
    std::set<std::string> links;
    for (const QJsonValue& fragment : fragments) {
        const bool option = Text(fragment["role"]) == "flags";
        const QStringList words =
            fragment["fragment"].toString().split(kSeparators, Qt::SkipEmptyParts);
        for (const QString& word : words)
            if (const std::string* name = TargetOfFile(model, word.toStdString(), folders))
                if (option || !linked.count(*name))
                    links.insert(*name);
    }
    return links;
}

// The libraries a binary needs when it is loaded (its DT_NEEDED entries), and
// its own name for the loader (DT_SONAME), as readelf lists them.
struct TDynamicSection {
    std::vector<std::string> Needed;
    std::string Soname;
};

TDynamicSection ReadDynamicSection(const fs::path& binary) {
    QProcess readelf;
    readelf.start(QStringLiteral(ZT_READELF),
                  {QStringLiteral("-d"), QStringLiteral("-W"), QString::fromStdString(binary)});
    if (!readelf.waitForFinished(-1) || readelf.exitStatus() != QProcess::NormalExit ||
        readelf.exitCode() != 0)
        throw std::runtime_error(ZT_READELF " cannot read " + binary.string() + ": " +
                                 readelf.readAllStandardError().toStdString());
    static const QRegularExpression kEntry(
        QStringLiteral(R"(\((NEEDED|SONAME)\)\s+[^\[]*\[([^\]]+)\])"));
    TDynamicSection section;
    for (const QString& line : QString::fromUtf8(readelf.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = kEntry.match(line);
        if (!match.hasMatch())
            continue;
        if (match.captured(1) == QLatin1String("NEEDED"))
            section.Needed.push_back(match.captured(2).toStdString());
        else
            section.Soname = match.captured(2).toStdString();
    }
    return section;
}

bool IsBinary(const QJsonObject& target) {
    const QString type = target["type"].toString();
    return type == QLatin1String("EXECUTABLE") || type == QLatin1String("SHARED_LIBRARY") ||
           type == QLatin1String("MODULE_LIBRARY");
}

// Target id -> for each library its built files need when they are loaded,
// the tree's targets that build a file of that name (the identity probes of
// the tests share their deliverables' names): a link the CMake files hide (a
// library named by its file) still shows in what the linker wrote. The files
// must be built: a missing one is an error, not a binary without links.
std::map<std::string, std::vector<std::set<std::string>>> NeededLinks(const TReply& model) {
    std::map<std::string, std::vector<std::string>> needed;
    std::map<std::string, std::set<std::string>> byLoadName; // file name or soname -> targets
    for (const auto& [id, target] : model.Targets) {
        if (!IsBinary(target))
            continue;
        for (const QJsonValue& artifact : target["artifacts"].toArray()) {
            const fs::path file = model.BuildFolder / Text(artifact["path"]);
            if (!fs::exists(file))
                throw std::runtime_error(file.string() +
                                         " is not built: the layer check reads what every "
                                         "binary of the build needs; build everything first");
            const TDynamicSection section = ReadDynamicSection(file);
            byLoadName[file.filename().string()].insert(Text(target["name"]));
            if (!section.Soname.empty())
                byLoadName[section.Soname].insert(Text(target["name"]));
            needed[id].insert(needed[id].end(), section.Needed.begin(), section.Needed.end());
        }
    }
    std::map<std::string, std::vector<std::set<std::string>>> links;
    for (const auto& [id, libraries] : needed)
        for (const std::string& library : libraries)
            if (const auto found = byLoadName.find(library); found != byLoadName.end())
                links[id].push_back(found->second);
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
    std::map<std::string, std::vector<std::set<std::string>>> needed = NeededLinks(model);
    std::vector<TTarget> targets;
    for (const auto& [id, target] : model.Targets) {
        std::set<std::string> links = NamedLinks(model, target, words);
        const std::set<std::string> linked = LinkDependencies(model, target);
        links.merge(FileLinks(model, target, linked));
        // What the linker wrote beyond the links CMake knows of: a library
        // that a target CMake links builds, or passes on, is judged above.
        for (const std::set<std::string>& candidates : needed[id])
            if (std::none_of(candidates.begin(), candidates.end(),
                             [&](const std::string& name) { return linked.count(name) > 0; }))
                links.insert(candidates.begin(), candidates.end());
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
