// The progress window of an import or export on the Qt desktop: a framed
// message that stays up, and cannot be closed, while the copy runs.
#pragma once

#include "qarn/F_ImportExport.h"

#include <QDialog>

class QFrame;
class QLabel;

namespace qarn {

class TfrmImportExport : public QDialog, public TImportExportWindow {
public:
    explicit TfrmImportExport(TImportExportFormModel& model);

    // Takes the model's texts, fits the layout to the message and shows.
    void ShowWindow() override;
    // Escape and the close box are refused while the copy runs.
    void reject() override;

    QFrame* Bevel1;
    QLabel* LblMessage;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TImportExportFormModel& model_;
};

} // namespace qarn
