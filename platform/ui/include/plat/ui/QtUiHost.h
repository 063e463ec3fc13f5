// The UI host on the Qt desktop: the override cursor for busy, the main
// window's enabled state, pending events and help requests.
//
// The main window is marked as such on the widget itself, so that the
// message boxes of every deliverable in the process (each has a host of its
// own) find the window they belong to: QtMainWindow().
#pragma once

#include "plat/ui/UiHost.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace plat::ui {

class TQtUiHost : public TUiHost {
public:
    using THelpHandler = std::function<void(const std::string& helpFile, int context)>;
    using TLockHandler = std::function<void(bool enabled)>;

    // A QApplication must exist; mainWindow may be null and set later.
    explicit TQtUiHost(QWidget* mainWindow = nullptr);
    ~TQtUiHost() override;
    TQtUiHost(const TQtUiHost&) = delete;
    TQtUiHost& operator=(const TQtUiHost&) = delete;

    void SetMainWindow(QWidget* mainWindow);
    // Where help requests go; without one they are only logged, as there is
    // no help viewer.
    void SetHelpHandler(THelpHandler handler) { help_ = std::move(handler); }
    // What disabling the main window does instead of disabling it whole: a
    // window that keeps a part of it usable during long work (a button that
    // stops the work) disables the rest itself.
    void SetLockHandler(TLockHandler handler) { lock_ = std::move(handler); }

    void BeginBusyCursor() override;
    void EndBusyCursor() override;
    bool HasMainWindow() const override { return !mainWindow_.isNull(); }
    void SetMainWindowEnabled(bool enabled) override;
    bool ProcessPendingEvents() override;
    void ShowHelp(const std::string& helpFile, int context) override;

private:
    QPointer<QWidget> mainWindow_;
    QObject context_; // owns the connection to the application's quit signal
    bool terminating_ = false;
    THelpHandler help_;
    TLockHandler lock_;
};

// The window of the process's main host (null when there is none): the
// window a message belongs to when no window of the application is active.
QWidget* QtMainWindow();

} // namespace plat::ui
