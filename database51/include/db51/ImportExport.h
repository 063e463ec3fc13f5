// Importing the models of another 5.1 project into the current one, and
// exporting a branch of the current project's model tree into another
// project, which the user picks (or, for an export, creates) in the project
// selection dialog. A progress window shows while the copy runs; the copy is
// the project object's CopyModelToDatabase.
//
// The pick goes through the project selection seam (db51/ProjectSelection.h);
// until a selection dialog is installed the user is told it is not
// available and nothing is copied. The progress window's behaviour is the
// common TImportExportFormModel (qarn/F_ImportExport.h), shared with the 5.0
// library; InstallImportExportWindow (db51_ui) makes its view the common Qt
// TfrmImportExport (qarn/ui/F_ImportExport.h) when the library's Qt desktop
// is installed. Copy errors reach the user as an error message.
#pragma once

#include "contracts/db51/db_intf.h"
#include <qarn/F_ImportExport.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace db51 {

class TDataTypesbase;

// Tests a folder chosen in the selection dialog: the current project is
// refused with a message; any other folder is opened in the other project
// object, and the answer is whether that open succeeded.
class TTestOpenDatabase {
public:
    TTestOpenDatabase(TDataTypesbaseInterface& current, TDataTypesbaseInterface& other)
        : current_(current), other_(other) {}

    // Neither the current project's working folder nor its own folder.
    bool TestImport(const std::filesystem::path& folder);
    // Not the current project's working folder.
    bool TestExport(const std::filesystem::path& folder);

private:
    TDataTypesbaseInterface& current_;
    TDataTypesbaseInterface& other_;
};

// The progress window (qarn/F_ImportExport.h).
using qarn::TImportExportFormModel;
using qarn::TImportExportWindow;
using qarn::TImportExportWindowFactory;

// Installs the window every import and export shows from now on (the Qt
// form); without one they show no window.
void SetImportExportWindowFactory(TImportExportWindowFactory factory);

// Lets the user pick a project and copies its whole model tree into current.
// Copy errors are raised once everything the import made is freed.
void ImportModels(TDataTypesbase& current);
// Lets the user pick or create a project and copies the branch of mapId of
// current into it. Copy errors are raised once everything is freed.
void ExportModels(TDataTypesbase& current, std::int32_t mapId);

} // namespace db51
