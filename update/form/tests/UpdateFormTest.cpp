#include "ModalHelper.h"
#include "morvane/F_DBMorvane.h"
#include "morvane/F_SelectDBForm.h"
#include "morvane/MethList.h"
#include "morvane/StatusL.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvane;

namespace {

// What the window shows and refuses while the conversion works.
struct TDuringRun {
    bool progressShown = false;
    bool closeEnabled = true;
    bool stillVisibleAfterClose = false;
    QString caption;
};

class TFakeLibraries : public TUpdateLibraries, TOldProject, TNewProject, TModelTreeConversion {
public:
    std::function<void()> onConvert;
    TStatusLineAbstract* boundStatusLine = nullptr;

    void Bind(TStatusLineAbstract* statusLine51, plat::ui::TUiHost*, TUpdateRunView&) override {
        boundStatusLine = statusLine51;
    }
    TOldProject& OldProject() override { return *this; }
    TNewProject& NewProject() override { return *this; }
    TModelTreeConversion& Conversion() override { return *this; }

    bool Open(const fs::path&) override { return true; }
    std::string GetDescription() override { return "Oud"; }
    int GetDatabaseType() override { return 1; }
    bool Close() override { return true; }
    bool CreateNewDatabase(const fs::path& folder, const std::string&) override {
        std::ofstream(folder / "DBID.DB") << "x";
        return true;
    }
    bool Compress(const fs::path&) override { return true; }
    void ConvertModelTree() override {
        if (onConvert)
            onConvert();
    }
};

class UpdateFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("morvane_form_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        ::setenv("ZT_CONFIG_DIR", (root / "config").c_str(), 1);
        fs::create_directories(root / "methods");
        fs::create_directories(root / "Noise");
        std::ofstream(root / "Noise" / "DBID.DB") << "x";
        form = std::make_unique<TfrmDBUpdate>(libraries, root / "methods");
    }
    void TearDown() override {
        form.reset();
        fs::remove_all(root);
    }

    fs::path root;
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost hostScope{host};
    plat::ui::TScriptedMessagePresenter messages;
    plat::ui::TScopedMessagePresenter messagesScope{messages};
    TFakeLibraries libraries;
    std::unique_ptr<TfrmDBUpdate> form;
};

TEST_F(UpdateFormTest, StartsOnTheSelectionPageWithNothingToStart) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Project updaten naar V5.22"));
    EXPECT_EQ(form->edInput->text(), QStringLiteral("Selecteer oud Zantor project ---->"));
    EXPECT_EQ(form->lblNewProj->text(),
              QStringLiteral("Nieuw project folder (nieuw of lege folder vereist)"));
    EXPECT_EQ(form->btnUpdate->text(), QStringLiteral("Start Update"));
    EXPECT_EQ(form->btnClose->text(), QStringLiteral("Sluiten"));
    EXPECT_FALSE(form->btnUpdate->isEnabled());
    EXPECT_FALSE(form->btnOutput->isEnabled());
    EXPECT_TRUE(form->edOutput->isReadOnly());
    EXPECT_TRUE(form->pnlProgress->isHidden());
    EXPECT_EQ(qarn::Identity().ProductName, "ZANTOR");
    ASSERT_NE(StatusLine51, nullptr);
    EXPECT_EQ(libraries.boundStatusLine, StatusLine51);
    EXPECT_NE(MethodList, nullptr);
}

TEST_F(UpdateFormTest, ChosenProjectProposesItsFolderAndStartIsOfferedOnlyForAnEmptyOne) {
    fs::create_directories(root / "Noise_v5.22");
    std::ofstream(root / "Noise_v5.22" / "taken.txt") << "x";
    EXPECT_TRUE(form->ProjectFolderSelected(root / "Noise" / ""));
    EXPECT_EQ(form->edOutput->text().toStdString(), (root / "Noise_v5.22" / "").string());
    EXPECT_FALSE(form->edOutput->isReadOnly());
    EXPECT_TRUE(form->btnOutput->isEnabled());
    EXPECT_FALSE(form->btnUpdate->isEnabled());

    form->edOutput->setText(QString::fromStdString((root / "other" / "").string()));
    EXPECT_TRUE(form->btnUpdate->isEnabled());
}

TEST_F(UpdateFormTest, TheWindowStaysOpenWhileARunWorks) {
    form->show();
    form->ProjectFolderSelected(root / "Noise" / "");
    TDuringRun during;
    libraries.onConvert = [&] {
        during.progressShown = form->pnlProgress->isVisible();
        during.closeEnabled = form->btnClose->isEnabled();
        during.caption = form->windowTitle();
        form->close();
        during.stillVisibleAfterClose = form->isVisible();
    };
    form->btnUpdate->click();

    EXPECT_TRUE(during.progressShown);
    EXPECT_FALSE(during.closeEnabled);
    EXPECT_TRUE(during.stillVisibleAfterClose);
    EXPECT_EQ(during.caption, QStringLiteral("4/4 - Updaten project naar V5.22..."));
    ASSERT_EQ(messages.StandardShown().size(), 1u);
    EXPECT_EQ(messages.StandardShown()[0].second, "Update klaar");
    EXPECT_TRUE(fs::exists(root / "Noise_v5.22" / "DBID.DB"));
    EXPECT_TRUE(form->pnlSelect->isVisible());
    EXPECT_TRUE(form->btnClose->isEnabled());
    EXPECT_FALSE(form->btnUpdate->isEnabled());

    form->close();
    EXPECT_FALSE(form->isVisible());
}

// "Selecteer" opens the project-folder dialog on the remembered project
// folder; the folder it delivers becomes the old project.
TEST_F(UpdateFormTest, TheProjectDialogStartsInTheRememberedFolderAndDeliversTheProject) {
    qarn::TIniFiles().WriteString("Directories", "DatabaseDir", root.string(), qarn::imUser);
    fs::path startFolder;
    bool taken = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TL_DatabaseForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        startFolder = dialog->Model().Folder;
        taken = dialog->Model().OnFolderSelected(root / "Noise" / "");
        dialog->reject();
    });
    form->btnInput->click();

    EXPECT_EQ(startFolder, root);
    EXPECT_TRUE(taken);
    EXPECT_EQ(form->edInput->text().toStdString(), (root / "Noise" / "").string());
    EXPECT_EQ(form->edOutput->text().toStdString(), (root / "Noise_v5.22" / "").string());
    EXPECT_TRUE(form->btnUpdate->isEnabled());
}

} // namespace
