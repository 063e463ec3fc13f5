// The libraries and the conversion that the update run uses in the program:
// the old project through the 5.0 client layer, the new one through the 5.1
// client layer, and the model conversion between them. Bind binds ZTS_DB50
// from the program folder with StatusLine50 (loaded at run time, its exports
// looked up under their symbol version), ZTS_DB51 (linked at load time) with
// the given 5.1 status line, both with the program's host, and makes the
// model conversion over both client layers with the run's view; the
// conversion reads the old models through the 5.0 wrapper and its element
// cache (TOldProjectModels50).
#pragma once

#include "morvane/ModelConversion.h"
#include "morvane/UpdateRun.h"
#include <plat/ui/UiHost.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

// The old project through the program's 5.0 database wrapper.
class TOldProject50 final : public TOldProject {
public:
    // The version-update library is asked in libraryFolder, where the 5.0
    // library loads it from.
    explicit TOldProject50(std::filesystem::path libraryFolder)
        : libraryFolder_(std::move(libraryFolder)) {}

    bool Open(const std::filesystem::path& folder) override;
    bool CanUpdateVersion(std::int32_t version) override;
    std::string GetDescription() override;
    int GetDatabaseType() override;
    bool Close() override;
    std::string VersionUpdateNotes() override { return versionUpdateNotes_; }

private:
    std::filesystem::path libraryFolder_;
    std::string versionUpdateNotes_;
};

// The old project's models as the conversion reads them, through the
// program's 5.0 database wrapper and its element cache.
class TOldProjectModels50 final : public TOldProjectModels {
public:
    db50::TMapTableInterface& MapTable() override;
    db50::TGrpTableInterface& GrpTable() override;
    db50::TCtlTableInterface& CtlTable() override;
    db50::TMapMethodTableInterface& MapMethodTable() override;
    std::filesystem::path ProjectPath() override;
    bool OpenModel(std::int32_t mapId) override;
    bool CloseModel(std::int32_t mapId) override;
    std::vector<db50::TElementData*> ModelItems(std::int32_t mapId) override;
    void ReleaseItem(std::int32_t mapId, std::int32_t id) override;
};

// The new project through the program's 5.1 database wrapper.
class TNewProject51 final : public TNewProject {
public:
    bool CreateNewDatabase(const std::filesystem::path& folder,
                           const std::string& description) override;
    bool Open(const std::filesystem::path& folder) override;
    bool Close() override;
    bool Compress(const std::filesystem::path& folder) override;
    // The library keeps the setting in the product's ini files, which the
    // program shares with it.
    void RememberProject(const std::filesystem::path& folder) override;
};

// The model conversion over the two client layers, made once the libraries
// are bound.
class TProgramConversion final : public TModelTreeConversion {
public:
    void Bind(TStatusLineAbstract& statusLine51, TUpdateRunView& view);
    void ConvertModelTree() override;
    std::vector<std::string> LeftOut() const override;
    std::vector<std::string> Differences() override;

private:
    TOldProjectModels50 models_;
    std::unique_ptr<TModelConverter> converter_;
};

// The program's host as the libraries are lent it: every call goes on to the
// program's host, and a library without a desktop of its own shows its
// messages in the host's presenter or, where the host lends none (a host
// without a window), in the program's own. So a library's message, such as
// why the old project could not be opened, reaches the user wherever the
// program runs, and is never lost.
class TLentHost final : public plat::ui::TUiHost {
public:
    explicit TLentHost(plat::ui::TUiHost& host) : host_(host) {}

    void BeginBusyCursor() override { host_.BeginBusyCursor(); }
    void EndBusyCursor() override { host_.EndBusyCursor(); }
    bool HasMainWindow() const override { return host_.HasMainWindow(); }
    void SetMainWindowEnabled(bool enabled) override { host_.SetMainWindowEnabled(enabled); }
    bool ProcessPendingEvents() override { return host_.ProcessPendingEvents(); }
    void ShowHelp(const std::string& helpFile, int context) override {
        host_.ShowHelp(helpFile, context);
    }
    plat::ui::TMessagePresenter* Presenter() override;
    bool StopRequested() const override { return host_.StopRequested(); }

private:
    plat::ui::TUiHost& host_;
};

// The program's libraries: binds the 5.0 library found in libraryFolder and
// the 5.1 library, both with the program's host lent as TLentHost; unbinds
// them when it ends.
class TProgramLibraries final : public TUpdateLibraries {
public:
    explicit TProgramLibraries(std::filesystem::path libraryFolder)
        : libraryFolder_(std::move(libraryFolder)), old_(libraryFolder_) {}
    ~TProgramLibraries() override;

    void Bind(TStatusLineAbstract* statusLine51, plat::ui::TUiHost* application,
              TUpdateRunView& view) override;
    // The libraries let go of the status lines and the application given to
    // Bind, and both project objects are released.
    void Unbind();
    TOldProject& OldProject() override { return old_; }
    TNewProject& NewProject() override { return new_; }
    TModelTreeConversion& Conversion() override { return conversion_; }

private:
    std::filesystem::path libraryFolder_;
    TOldProject50 old_;
    TNewProject51 new_;
    TProgramConversion conversion_;
    std::unique_ptr<TLentHost> lentHost_;
    bool bound_ = false;
};

} // namespace morvane
