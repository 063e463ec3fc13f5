#include "db51/ImportExport.h"

#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "db51/ProjectSelection.h"
#include "db51/db_Pdx.h"
#include "plat/Files.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_MsgDlg.h"

namespace fs = std::filesystem;

namespace db51 {
namespace {

// The engine database name of the other project of an import or export.
constexpr const char* kOtherDatabaseName = "ZT510TEMP";

constexpr int kImportHelpContext = 1480;
constexpr int kExportHelpContext = 1240;

constexpr const char* kImportRefused =
    "2|Invalid Project|OK||Import project must be different from current project";
constexpr const char* kExportRefused =
    "2|Invalid Project|OK||Export project must be different from current project.";

TProjectSelectionDialog& SelectionDialog() {
    static TProjectSelectionDialog dialog;
    return dialog;
}

TImportExportWindowFactory& WindowFactory() {
    static TImportExportWindowFactory factory;
    return factory;
}

// Folders compared as text without regard to case, each with a trailing delimiter.
bool SameFolder(const fs::path& a, const fs::path& b) {
    return plat::SameFileName(IncludeDelimiter(a).string(), IncludeDelimiter(b).string());
}

} // namespace

void SetProjectSelectionDialog(TProjectSelectionDialog dialog) {
    SelectionDialog() = std::move(dialog);
}

bool SelectProject(TProjectSelection& selection) {
    if (!SelectionDialog()) {
        plat::ui::MessagePresenter().ShowStandardMessage(
            plat::ui::TStandardKind::Error, "Project selection - not available in this version");
        return false;
    }
    return SelectionDialog()(selection);
}

void SetImportExportWindowFactory(TImportExportWindowFactory factory) {
    WindowFactory() = std::move(factory);
}

// --- The folder tester ------------------------------------------------------------------

bool TTestOpenDatabase::TestImport(const fs::path& folder) {
    if (!SameFolder(folder, current_.GetProjectPath()) &&
        !SameFolder(folder, current_.GetDatabasePath()))
        return other_.Open(folder);
    qarn::MessageStr(kImportRefused);
    return false;
}

bool TTestOpenDatabase::TestExport(const fs::path& folder) {
    if (!SameFolder(folder, current_.GetProjectPath()))
        return other_.Open(folder);
    qarn::MessageStr(kExportRefused);
    return false;
}

// --- Import and export --------------------------------------------------------------------

void ImportModels(TDataTypesbase& current) {
    TDataTypesbase other(kOtherDatabaseName);
    TTestOpenDatabase tester(current, other);
    TProjectSelection selection;
    selection.Caption = "Select Project to Import";
    selection.HelpContext = kImportHelpContext;
    selection.StartFolder = current.GetDatabasePath();
    selection.OnOpen = [&tester](const fs::path& folder) { return tester.TestImport(folder); };
    if (!SelectProject(selection))
        return;
    // A copy of the current project in another folder is the same project.
    if (current.GetDatabaseId() == other.GetDatabaseId()) {
        qarn::MessageStr(kImportRefused);
        return;
    }
    qarn::RunWithProgressForm(WindowFactory(), false,
                              [&] { other.CopyModelToDatabase(0, current); });
}

void ExportModels(TDataTypesbase& current, std::int32_t mapId) {
    TDataTypesbase other(kOtherDatabaseName);
    TTestOpenDatabase tester(current, other);
    TProjectSelection selection;
    selection.Caption = "Select Destination Project";
    selection.HelpContext = kExportHelpContext;
    selection.StartFolder = current.GetProjectPath();
    selection.OnOpen = [&tester](const fs::path& folder) { return tester.TestExport(folder); };
    // The dialog's texts are UTF-8; the identity table keeps stored bytes.
    selection.OnNewDatabase = [&other](const fs::path& folder, const std::string& description) {
        return other.CreateNewDatabase(folder, plat::Utf8ToCp1252(description));
    };
    if (!SelectProject(selection))
        return;
    if (current.GetDatabaseId() == other.GetDatabaseId()) {
        qarn::MessageStr(kExportRefused);
        return;
    }
    qarn::RunWithProgressForm(WindowFactory(), true,
                              [&] { current.CopyModelToDatabase(mapId, other); });
}

} // namespace db51
