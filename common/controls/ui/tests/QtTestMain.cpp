// One QApplication for every test of a Qt test executable, and the helpers
// that drive its modal dialogs.
#include "ModalHelper.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// One QApplication serves the whole test program, created before the first test and deleted after
// the last. argc_ and argv_ live in the object because Qt requires them to stay valid as long as
// the QApplication exists.
class TQtApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char name_[16] = "zt_qt_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new TQtApplication);

} // namespace

// Checks every 10 ms from the event loop that runs the modal dialog. Each retry adds 10 to
// waitedMs, so after 500 empty tries the test fails instead of waiting forever.
void WhenModal(std::function<void(QWidget*)> action, int waitedMs) {
    QTimer::singleShot(10, [action = std::move(action), waitedMs]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            action(modal);
        } else if (waitedMs >= 5000) {
            ADD_FAILURE() << "no modal dialog appeared";
        } else {
            WhenModal(std::move(action), waitedMs + 10);
        }
    });
}

void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}
