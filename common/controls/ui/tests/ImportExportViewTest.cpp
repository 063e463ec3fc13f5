// The import and export progress window on the (offscreen) Qt desktop: its
// texts and layout, and that it cannot be closed while the copy runs.
#include "qarn/ui/F_ImportExport.h"
#include <qarn/L_Identity.h>

#include <QFrame>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace qarn;

// Runs once for import and once for export with the same checks: the mode word appears twice in
// the message and the text wraps. The layout follows from the label: a bevel at (8, 8), 300 wide
// and 16 taller than the label, in a window 315 wide and 16 taller than the bevel. A 48-pixel
// label therefore gives a 64-pixel bevel and an 80-pixel window.
TEST(ImportExportForm, TheWindowFitsItsMessageAndStaysWhileBusy) {
    qarn::SetProductIdentity("V5.05");
    for (const bool isExport : {false, true}) {
        TImportExportFormModel model;
        model.SetMode(isExport);
        model.Busy = true;
        TfrmImportExport form(model);
        form.ShowWindow();
        const std::string kind = isExport ? "export" : "import";
        EXPECT_EQ(form.windowTitle().toStdString(),
                  isExport ? "Export Zantor project" : "Import Zantor project");
        EXPECT_EQ(form.LblMessage->text().toStdString(),
                  "Performing " + kind +
                      " of Zantor project. This is a lengthy process. Please wait for the " + kind +
                      " to finish...");
        EXPECT_GT(form.LblMessage->height(), form.LblMessage->fontMetrics().height())
            << "the message wraps";
        EXPECT_EQ(form.Bevel1->geometry(), QRect(8, 8, 300, 16 + form.LblMessage->height()));
        EXPECT_EQ(form.width(), 315);
        EXPECT_EQ(form.height(), form.Bevel1->height() + 16);

        // Both close() and reject() are tried while Busy is set, and neither may hide the form;
        // once Busy is cleared, the same close() goes through.
        form.close();
        form.reject();
        EXPECT_TRUE(form.isVisible()) << "closing is refused while the copy runs";
        model.Busy = false;
        form.close();
        EXPECT_FALSE(form.isVisible());
    }
}

} // namespace
