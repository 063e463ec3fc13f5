// The UI host on the Qt desktop: the override cursor for busy, the main
// window's enabled state, pending events and help requests.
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

    // A QApplication must exist; mainWindow may be null and set later.
    explicit TQtUiHost(QWidget* mainWindow = nullptr);

    void SetMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }
    // Where help requests go; without one they are only logged, as there is
    // no help viewer.
    void SetHelpHandler(THelpHandler handler) { help_ = std::move(handler); }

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
};

} // namespace plat::ui
