// The import and export progress window on the (offscreen) Qt desktop: its
// layout, and an export that shows it and keeps it open while it copies.
#include "ExchangeFixture.h"
#include "db51/HostStatusLine.h"
#include "db51/ProjectSelection.h"
#include "db51/ui/ImportExport.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

namespace db51::test {
namespace {

// Returns the first visible TfrmImportExport among the top-level windows, or null when none is
// showing.
TfrmImportExport* ShownForm() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TfrmImportExport*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Runs Check whenever the library sets a status text.
class TWatchingStatusLine : public TStatusLineAbstract {
public:
    explicit TWatchingStatusLine(std::function<void(const std::string&)> check)
        : check_(std::move(check)) {}

    // The progress calls answer 1 as their handle and otherwise do nothing; only SetText is of use
    // to the tests.
    std::int32_t RestartProgress(const std::string&, std::int32_t, bool) override { return 1; }
    std::int32_t BeginProgress(const std::string&, std::int32_t, bool) override { return 1; }
    void StepProgress(std::int32_t, std::int32_t, bool) override {}
    void EndProgress(std::int32_t) override {}
    // The comma operator runs check_ on the text, then answers true.
    bool SetText(std::int32_t, const std::string& text) override { return check_(text), true; }
    void GetText(std::string& text) override { text.clear(); }
    void ShowText(const std::string&) override {}
    bool ShowHelp(std::int32_t) override { return true; }

private:
    std::function<void(const std::string&)> check_;
};

class ImportExportFormTest : public ExchangeTest {
protected:
    int argc_ = 1;
    char name_[24] = "db51_ui_tests";
    char* argv_[2] = {name_, nullptr};
    // Members are built in declaration order, so argc_ and argv_ are ready before app_ is
    // constructed from them.
    QApplication app_{argc_, argv_};
};

TEST_F(ImportExportFormTest, TheWindowFitsItsMessageAndStaysWhileBusy) {
    TImportExportFormModel model;
    model.SetMode(true);
    // Busy is set before the window shows, so the close attempts below are refused.
    model.Busy = true;
    TfrmImportExport form(model);
    form.ShowWindow();
    EXPECT_EQ(form.windowTitle(), "Export Zantor project");
    EXPECT_EQ(form.LblMessage->text().toStdString(), model.Message);
    EXPECT_TRUE(form.LblMessage->wordWrap());
    // The label sits at 16,16 with a fixed width, and its height grows as the message wraps.
    EXPECT_EQ(form.LblMessage->geometry(),
              QRect(16, 16, TImportExportFormModel::kLabelWidth, form.LblMessage->height()));
    EXPECT_GT(form.LblMessage->height(), form.LblMessage->fontMetrics().height())
        << "the message wraps";
    // The bevel sits 8 pixels in, and its height is the label's plus 16.
    EXPECT_EQ(form.Bevel1->geometry(), QRect(8, 8, 300, 16 + form.LblMessage->height()));
    EXPECT_EQ(form.width(), 315);
    EXPECT_EQ(form.height(), form.Bevel1->height() + 16);

    form.close();
    // Tries both close and reject, because each path checks Busy on its own.
    form.reject();
    EXPECT_TRUE(form.isVisible()) << "closing is refused while the copy runs";
    model.Busy = false;
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ImportExportFormTest, AnExportShowsTheWindowWhileItCopies) {
    InstallImportExportWindow();
    TDataTypesbase& a = NewProject("A");
    const TBuiltModel model = BuildModel(a, 0, "Model");
    TDataTypesbase& b = NewProject("B");
    b.Close();

    std::vector<std::string> seen;
    // The check runs at the moment the copy status arrives: it tries to close the window and
    // records whether the window stayed open.
    TWatchingStatusLine statusLine([&](const std::string& text) {
        if (text != "Copying items...")
            return;
        TfrmImportExport* form = ShownForm();
        if (!form) {
            seen.push_back("no window");
            return;
        }
        form->close();
        seen.push_back(form->windowTitle().toStdString() +
                       (form->isVisible() ? " stays" : " closed"));
    });
    TStatusLineAbstract* before = SetHostStatusLine(&statusLine);
    SetProjectSelectionDialog(
        [&](TProjectSelection& selection) { return selection.OnOpen(Folder("B")); });
    a.ExportDatabase(model.MapId);
    // Clears the hooks this test set, so later tests do not inherit them.
    SetProjectSelectionDialog({});
    SetHostStatusLine(before);
    SetImportExportWindowFactory({});

    EXPECT_EQ(seen, std::vector<std::string>{"Export Zantor project stays"});
    EXPECT_EQ(ShownForm(), nullptr) << "the window goes when the export ends";
    EXPECT_TRUE(messages_.StandardShown().empty());
    ASSERT_TRUE(b.Open(Folder("B")));
    // B now holds one child at level 0, the model the export copied.
    EXPECT_EQ(Children(b, 0).size(), 1u);
}

} // namespace
} // namespace db51::test
