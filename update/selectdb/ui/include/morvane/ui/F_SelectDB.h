// The project-folder dialog: a folder list with the project folders marked by
// the program's icon and their version, navigation buttons, OK and Cancel.
// The dialog draws its own icons (Qt resources in resources/), as a desktop
// theme may offer none.
#pragma once

#include "morvane/F_SelectDB.h"

#include <QDialog>
#include <QIcon>

class QAction;
class QPushButton;
class QToolBar;

namespace qarn {
class TqarnShellComboBox;
class TqarnShellListView;
struct TShellItemData;
} // namespace qarn

namespace morvane {

// The program's icon: the application's and the window's, and the mark of a
// project folder in the project-folder dialog.
QIcon ProgramIcon();
// The icon of an ordinary folder in the project-folder dialog.
QIcon FolderIcon();

class TL_DatabaseForm : public QDialog, public TSelectDbView {
public:
    explicit TL_DatabaseForm(QWidget* parent = nullptr);
    ~TL_DatabaseForm() override;

    TL_DatabaseFormModel& Model() { return model_; }
    // Runs the dialog modally; on OK Model().Folder holds the chosen folder.
    bool Execute();

    qarn::TqarnShellComboBox* DirectoryComboBox;
    qarn::TqarnShellListView* LvNormal;
    QToolBar* ToolBar1;
    QAction* ActionBack;
    QAction* ActionUp;
    QAction* ActionViewIcons;
    QAction* ActionViewReport;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

    void SetInputEnabled(bool enabled) override;
    void UpdateButtons();
    // OK on the selected item.
    void OkClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowStartFolder();
    void ItemData(qarn::TShellItemData& item);
    bool OpenItem(const std::filesystem::path& item);
    void OpenFolder(const std::filesystem::path& folder);
    void Back();
    void Up();

    TL_DatabaseFormModel model_;
    bool shown_ = false;
};

} // namespace morvane
