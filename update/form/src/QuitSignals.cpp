#include "morvane/QuitSignals.h"

#include <plat/Files.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace morvane {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The pipe's writing end, for the handler: a signal handler may only write.
std::atomic<int> GSignalPipe{-1};

extern "C" void WriteSignal(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    if (const int fd = GSignalPipe.load(); fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = savedErrno;
}

std::atomic<bool> GEventLoopRuns{false};

void EndAtExit() {
    if (!GEventLoopRuns.load())
        return;
    // Reached through exit() while the event loop runs: the toolkit has lost
    // its desktop. Only this process's own folder is removed here; the
    // libraries' folders go at the next start (RemoveOrphanedTempFolders).
    plat::RemoveProcessTempFolder();
    std::_Exit(EXIT_FAILURE);
}

} // namespace

struct TQuitSignals::TSaved {
    struct sigaction Before[std::size(kSignals)] = {};
};

TQuitSignals::TQuitSignals(std::function<void()> onQuit)
    : onQuit_(std::move(onQuit)), saved_(std::make_unique<TSaved>()) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    GSignalPipe.store(pipe_[1]);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Received(); });
    struct sigaction action = {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &saved_->Before[i]);
}

TQuitSignals::~TQuitSignals() {
    if (pipe_[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &saved_->Before[i], nullptr);
    GSignalPipe.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TQuitSignals::Received() {
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (onQuit_)
        onQuit_();
}

void EndAtOnceIfTheDesktopGoes() {
    static const bool registered = std::atexit(EndAtExit) == 0;
    (void)registered;
    GEventLoopRuns.store(true);
}

void EventLoopEnded() {
    GEventLoopRuns.store(false);
}

} // namespace morvane
