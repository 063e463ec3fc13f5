// The signals that end the program from outside: SIGTERM (the desktop
// session ends, the system shuts down) and SIGINT (Ctrl+C in a terminal).
// They reach the program's window as a request to quit, delivered from its
// event loop, so that a run that works finishes or rolls back first and the
// program then ends the normal way, removing its temporary folders.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace morvane {

class TQuitSignals {
public:
    // Calls onQuit from the event loop after each SIGTERM or SIGINT. One at a
    // time: the handlers before are restored when it ends.
    explicit TQuitSignals(std::function<void()> onQuit);
    ~TQuitSignals();
    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;

private:
    void Received();

    std::function<void()> onQuit_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct TSaved;
    std::unique_ptr<TSaved> saved_;
};

// Where the desktop goes away under the program (its display connection
// breaks), the toolkit ends the process from inside the event loop; the
// program then ends at once, removing its temporary folder, without running
// the destructors of objects the toolkit still depends on. Call it when
// everything is made, just before the event loop runs; EventLoopEnded when it
// has returned.
void EndAtOnceIfTheDesktopGoes();
void EventLoopEnded();

} // namespace morvane
