// Importing the models of another 5.0 project into the current one, and
// exporting a branch of the current project's model tree into another
// project, which the user picks (or, for an export, creates) in the project
// selection dialog. A progress window shows while the copy runs.
//
// The copy (TModelExporter) recreates the top entry and folder a model lives
// in, records in every copied entry where it came from, and carries groups,
// elements, control values and method records with their ids translated. It
// is all or nothing: what it added to the target is taken out again when any
// step fails.
//
// The id translations are scratch tables IDADM + three hex digits in the
// module temporary folder (db50/IdAdmin.h), each object a name of its own.
// The element and control-value tables note in a TExportJournal
// (db50/ExportJournal.h) every element, geometry, attribute and category
// record they add to the target, the copy notes its entries, and a failure
// deletes exactly these (and the model folders it made) before it is
// raised. An element keeps its earlier id on a copy back only when its
// origin is the target. The pick goes through the project selection seam
// (db50/ProjectDialogs.h); the progress window is the common
// TImportExportFormModel, whose Qt view InstallImportExportWindow (db50_ui)
// installs with the library's Qt desktop.
#pragma once

#include "db50/ExportJournal.h"
#include <contracts/db50/DbIntf.h>
#include <qarn/F_ImportExport.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace db50 {

class TMapTable;

class TModelExporter {
public:
    TModelExporter(TDataTypesbaseInterface& source, TDataTypesbaseInterface& target);

    // Copies the branch of each of mapIds (the entry and everything below it,
    // each opened in the source for the copy) from the source into the target
    // in the copy mode that mode names (0: a fresh copy that remembers its
    // origin; the mode changes per entry for entries that came from the target
    // or from a third project). When a step fails, everything the copy added to
    // the target is removed and the failure is raised; when that removal fails
    // too, an error saying so is raised.
    void Export(const std::vector<std::int32_t>& mapIds, int mode);

    // The date and time the copy started; the copied entries carry it.
    double Start() const { return start_; }

private:
    void CopyBranch(std::int32_t sourceId, int mode);
    void CopyModelData(std::int32_t sourceId, std::int32_t newId, int mode);
    std::int32_t TargetEntry(std::int32_t sourceId, int& mode);
    std::int32_t TargetParent(const TMapInfo& info, int mode);
    std::int32_t TargetTop(std::int32_t sourceId, int mode);
    // The target entry for the source entry info by its origin: made by this
    // copy (modes 0 and 2) or the one it came from (mode 1); 0 when none.
    std::int32_t FindInTarget(std::int32_t sourceId, const TMapInfo& info, int mode);
    std::int32_t AddToTarget(TMapInfo& info, std::int32_t sourceId, std::int32_t parentId,
                             int mode);
    std::int32_t CreateModelFolder(const TMapInfo& model, int mode);
    // Removes what the journal says this copy added; False when a step failed.
    bool RollBack();

    TDataTypesbaseInterface& source_;
    TDataTypesbaseInterface& target_;
    TMapTable& sourceMaps_;
    TMapTable& targetMaps_;
    double start_ = 0;
    TExportJournal journal_;
    // The names in the target's folder when the copy started: a model folder
    // the copy made is removed whole when the copy fails.
    std::set<std::string> foldersBefore_;
};

// Tests a folder chosen in the selection dialog: the current project is
// refused with a message; any other folder is opened in the other project
// object, and the answer is whether that open succeeded.
class TTestOpenDatabase {
public:
    TTestOpenDatabase(TDataTypesbaseInterface& current, TDataTypesbaseInterface& other)
        : current_(current), other_(other) {}

    bool TestImport(const std::filesystem::path& folder);
    bool TestExport(const std::filesystem::path& folder);

private:
    bool Test(const std::filesystem::path& folder, const char* refusal);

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

// Lets the user pick a project and copies all its top entries with what lies
// below them into current. Copy errors are raised once everything the import
// made is freed and taken out of current again.
void ImportModels(TDataTypesbaseInterface& current);
// Lets the user pick or create a project and copies the branch of mapId of
// current into it. Copy errors are raised once everything is freed and the
// other project is as it was.
void ExportModels(TDataTypesbaseInterface& current, std::int32_t mapId);

} // namespace db50
