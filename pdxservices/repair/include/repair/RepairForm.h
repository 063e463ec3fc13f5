// The behaviour of the "Verify and repair" dialog, without a toolkit: its
// texts, the state of its buttons, the lines of its status memo and the run
// that its Start button begins. A view (the Qt form) shows this state.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace repair {

using TLogEvent = std::function<void(const std::string& line)>;

// The database object the dialog repairs: the project objects of both
// database libraries.
class TRepairDatabase {
public:
    virtual ~TRepairDatabase() = default;
    // Receives every line of the run; an empty event stops the lines.
    virtual void SetOnLog(TLogEvent onLog) = 0;
    // Verifies and repairs the project in projectPath (empty: the open one).
    virtual bool VerifyAndRepair(const std::string& projectPath) = 0;
};

inline constexpr int kRepairHelpContext = 1581;

class TRepairFormModel {
public:
    struct TButton {
        bool Visible = true;
        bool Enabled = true;
        bool Default = false;
    };

    TRepairFormModel(); // FormCreate

    // 0: not yet set; 1: the open of a damaged project; 2: on request.
    void SetRepairMode(int mode);
    int RepairMode() const { return repairMode_; }
    void FormActivate();
    // Start: runs the repair with the status lines going to the memo. Calling
    // repaint lets the view show the cleared memo and disabled buttons first.
    void StartClick(TRepairDatabase& database, const std::function<void()>& repaint = {});
    void AddStatusLine(const std::string& text);

    std::string Caption = "Verify and repair";
    int HelpContext = 0;
    std::string ProjectPath;
    bool Succeeded = false;
    std::vector<std::string> Lines;
    TButton Start, Close, Help;
    // Close takes the focus after a run.
    bool FocusClose = false;
    // Called with each line added to the memo, and with nothing after the memo
    // was cleared or filled anew.
    std::function<void()> OnLinesChanged;

private:
    int repairMode_ = 0;
};

// Shows the repair dialog; the desktop installs the presenter that does.
class TRepairDialogPresenter {
public:
    virtual ~TRepairDialogPresenter() = default;
    // Runs the dialog for database in mode (with projectPath in mode 1) and
    // answers whether the repair succeeded.
    virtual bool Execute(TRepairDatabase& database, int mode, const std::string& projectPath) = 0;
};

// Installs presenter (not owned; null removes it) and answers the one before.
TRepairDialogPresenter* SetRepairDialogPresenter(TRepairDialogPresenter* presenter);

// The repair dialog in mode 1 (a project that failed to open, projectPath
// its folder) or 2 (the open project, on request). Without a presenter there
// is nobody to ask: no repair runs and the answer is false.
bool ShowRepairDialog(TRepairDatabase& database, int mode, const std::string& projectPath);

} // namespace repair
