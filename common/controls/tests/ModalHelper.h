// Driving modal dialogs in offscreen tests: the action runs once the dialog
// is shown, from inside its event loop, so no test ever waits for a person.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs Action with the active modal widget as soon as there is one; a test
// that never shows one fails after five seconds instead of hanging.
void WhenModal(std::function<void(QWidget*)> action, int waitedMs = 0);
void PressKey(QWidget* target, int key);
