#include "morvane/ProgramLibraries.h"

#include "morvane/DB_WRAP.h"

#include <db50/DbIntf.h>
#include <plat/Exceptions.h>

namespace morvane {

namespace {

TDataTypesbaseWrapper& BoundDatabase51() {
    if (!Database51)
        throw plat::Exception("The 5.1 database library is not bound");
    return *Database51;
}

// Steps whose client layer is not part of this build yet: each raises, so
// that the run reports its failure instead of pretending to convert.
class TUnboundOldProject final : public TOldProject, public TModelTreeConversion {
public:
    bool Open(const std::filesystem::path&) override { Missing("the 5.0 client layer"); }
    std::string GetDescription() override { Missing("the 5.0 client layer"); }
    int GetDatabaseType() override { Missing("the 5.0 client layer"); }
    bool Close() override { return true; }
    void ConvertModelTree() override { Missing("the model conversion"); }

private:
    [[noreturn]] static void Missing(const std::string& what) {
        throw plat::Exception(what + " is not available in this build");
    }
};

class TProgramLibraries final : public TUpdateLibraries {
public:
    void Bind(TStatusLineAbstract* statusLine51, plat::ui::TUiHost* application,
              TUpdateRunView&) override {
        BindDatabase51(statusLine51, application);
    }
    TOldProject& OldProject() override { return unbound_; }
    TNewProject& NewProject() override { return new_; }
    TModelTreeConversion& Conversion() override { return unbound_; }

private:
    TUnboundOldProject unbound_;
    TNewProject51 new_;
};

} // namespace

bool TOldProject50::Open(const std::filesystem::path& folder) {
    return database_.Open(folder);
}

std::string TOldProject50::GetDescription() {
    std::string text;
    database_.GetDescription(text);
    return text;
}

int TOldProject50::GetDatabaseType() {
    return database_.GetDatabaseType();
}

bool TOldProject50::Close() {
    database_.Close();
    return true;
}

bool TNewProject51::CreateNewDatabase(const std::filesystem::path& folder,
                                      const std::string& description) {
    return BoundDatabase51().CreateNewDatabase(folder, description);
}

bool TNewProject51::Open(const std::filesystem::path& folder) {
    return BoundDatabase51().Open(folder);
}

bool TNewProject51::Close() {
    return BoundDatabase51().Close();
}

bool TNewProject51::Compress(const std::filesystem::path& folder) {
    return BoundDatabase51().Compress(folder);
}

std::unique_ptr<TUpdateLibraries> MakeProgramLibraries() {
    return std::make_unique<TProgramLibraries>();
}

} // namespace morvane
