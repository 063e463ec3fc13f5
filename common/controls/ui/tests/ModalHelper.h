// Driving Qt widgets in offscreen tests: actions on a modal dialog run from
// inside its event loop, and waits are bounded, so no test ever hangs.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs action with the active modal widget as soon as there is one; a test
// that never shows one fails after five seconds instead of hanging.
void WhenModal(std::function<void(QWidget*)> action, int waitedMs = 0);
void PressKey(QWidget* target, int key);

// Lets the event loop run until pred holds; false once five seconds have
// passed without it, so a test that waits for a worker never hangs.
template <class Pred> bool WaitFor(Pred pred) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > 5000)
            return false;
        QApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}
