// The project selection dialog of the database libraries (TL_DatabaseForm):
// the shell folder list with project folders marked and described, a list
// of recent projects, and the Info, New, Compress and Decompress actions,
// over a TL_DatabaseFormModel; with the new-project (TFormNewDB) and
// project-information (TF_DBInfo) dialogs it opens.
#pragma once

#include "qarn/F_InfoDb.h"
#include "qarn/F_NewDb.h"
#include "qarn/L_dbsele.h"

#include <QDialog>
#include <QIcon>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;

namespace qarn {

class TqarnShellComboBox;
class TqarnShellListView;
struct TShellItemData;

class TL_DatabaseForm : public QDialog, public TDatabaseFormView {
public:
    TL_DatabaseForm(TProjectDialogRules rules, QWidget* parent = nullptr);
    ~TL_DatabaseForm() override;

    TL_DatabaseFormModel& Model() { return model_; }
    void SetCaption(const std::string& text);
    // Shows the dialog modally; True on OK, with the chosen folder in
    // Model().StartFolder.
    bool Execute(bool openAfterCreate);

    TqarnShellComboBox* DirectoryComboBox;
    TqarnShellListView* LvNormal;
    QTreeWidget* LvRecent;
    QToolBar* ToolBar1;
    QAction *ActionBack, *ActionUp, *ActionNewFolder, *ActionLargeIcons, *ActionDetails;
    QPushButton *BtnInfo, *BtnNew, *BtnCompress, *BtnDecompress, *BtnRecent;
    QPushButton *BtnOk, *BtnCancel, *BtnHelp;

    void SetInputEnabled(bool enabled) override;
    void UpdateActions();
    void OkClicked();
    // The selected entry of the list showing.
    std::filesystem::path Selected() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowStart();
    void ShowFolder(const std::filesystem::path& folder);
    void FillRecent();
    void ItemData(TShellItemData& item);
    bool OpenItem(const std::filesystem::path& item);
    void Back();
    void Up();
    void Recent();
    void NewProject();
    void Compress(bool compress);
    void Info();

    TL_DatabaseFormModel model_;
    QIcon projectIcon_;
    bool shown_ = false;
};

class TqarnCustomEdit;

// The new-project dialog over its model; its two fields are the maker's
// string edits, checked by the form's entry-field controller.
class TFormNewDB : public QDialog {
public:
    explicit TFormNewDB(TFormNewDBModel& model, QWidget* parent = nullptr);
    TqarnCustomEdit* EdtFolder;
    TqarnCustomEdit* EdtDescription;
    QPushButton *BtnOk, *BtnCancel;
    void OkClicked();

private:
    TFormNewDBModel& model_;
};

// The project-information dialog over its model.
class TF_DBInfo : public QDialog {
public:
    explicit TF_DBInfo(TF_DBInfoModel& model, QWidget* parent = nullptr);
    QLabel *LblDescription, *LblLocation, *LblSize, *LblCompressed, *LblCreatedBy, *LblCreated,
        *LblVersion;
    QPushButton *BtnChange, *BtnClose;

private:
    TF_DBInfoModel& model_;
};

} // namespace qarn
