// The progress window of the database libraries' import and export of
// models (TfrmImportExport), without its widgets: texts, the layout fitted
// to the message, and the rule that it cannot be closed while the copy runs.
// Each library installs the window it shows through a factory of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qarn {

class TImportExportFormModel {
public:
    static constexpr int kClientWidth = 315;
    static constexpr int kBevelLeft = 8;
    static constexpr int kBevelTop = 8;
    static constexpr int kBevelWidth = 300;
    static constexpr int kLabelLeft = 16;
    static constexpr int kLabelTop = 16;
    // The label keeps the bevel's inner margin on its right side too.
    static constexpr int kLabelWidth = kBevelWidth - 2 * (kLabelLeft - kBevelLeft);

    // Sets the caption and the message of an export or an import.
    void SetMode(bool isExport);
    // Fits the bevel around the message and the window around the bevel.
    void FitToLabel(int labelHeight);
    bool CanClose() const { return !Busy; }

    bool Busy = false;
    bool IsExport = false;
    std::string Caption;
    std::string Message;
    int BevelHeight = 65;
    int ClientHeight = 79;
};

// The window over a TImportExportFormModel; it shows until it is destroyed.
class TImportExportWindow {
public:
    virtual ~TImportExportWindow() = default;
    virtual void ShowWindow() = 0;
};

using TImportExportWindowFactory =
    std::function<std::unique_ptr<TImportExportWindow>(TImportExportFormModel& form)>;

// Runs copy with the window that factory makes (none without a factory) shown,
// the host's window locked and the busy cursor on; the window goes when the
// copy ends, however it ends.
void RunWithProgressForm(const TImportExportWindowFactory& factory, bool isExport,
                         const std::function<void()>& copy);

} // namespace qarn
