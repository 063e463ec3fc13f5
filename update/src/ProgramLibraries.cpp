#include "ProgramLibraries.h"

#include <plat/Exceptions.h>

namespace morvane {

namespace {

// The client layers and the conversion are not part of this build yet: every
// step that needs them raises, so the run reports its failure instead of
// pretending to convert.
class TUnboundLibraries final : public TUpdateLibraries,
                                TOldProject,
                                TNewProject,
                                TModelTreeConversion {
public:
    void Bind(TStatusLineAbstract*, plat::ui::TUiHost*) override {}
    TOldProject& OldProject() override { return *this; }
    TNewProject& NewProject() override { return *this; }
    TModelTreeConversion& Conversion() override { return *this; }

    bool Open(const std::filesystem::path&) override { Missing("the 5.0 client layer"); }
    std::string GetDescription() override { Missing("the 5.0 client layer"); }
    int GetDatabaseType() override { Missing("the 5.0 client layer"); }
    bool Close() override { return true; }
    bool CreateNewDatabase(const std::filesystem::path&, const std::string&) override {
        Missing("the 5.1 client layer");
    }
    bool Compress(const std::filesystem::path&) override { Missing("the 5.1 client layer"); }
    void ConvertModelTree() override { Missing("the model conversion"); }

private:
    [[noreturn]] static void Missing(const std::string& what) {
        throw plat::Exception(what + " is not available in this build");
    }
};

} // namespace

std::unique_ptr<TUpdateLibraries> MakeProgramLibraries() {
    return std::make_unique<TUnboundLibraries>();
}

} // namespace morvane
