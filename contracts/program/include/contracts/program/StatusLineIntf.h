// The program's status lines as the libraries see them. The program owns the
// objects and lends them to the project-database libraries, the version-update
// library and the calculation-method plug-ins, which call them only through
// these virtual operations, in this slot order. Texts are UTF-8.
//
// Every operation catches its own failures: nothing raised inside the program
// reaches the library that called it.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// The status line handed to the 5.1 database library and the method plug-ins.
// At most one progress runs at a time; it is known by the handle that
// BeginProgress answers (0: refused).
class TStatusLineAbstract {
public:
    // Ends a running progress and begins a new one.
    virtual std::int32_t RestartProgress(const std::string& caption, std::int32_t max,
                                         bool busy) = 0;
    // A max below 0 shows a running indicator instead of a counted gauge; busy
    // shows the busy cursor until EndProgress.
    virtual std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy) = 0;
    virtual void StepProgress(std::int32_t handle, std::int32_t position, bool processMessages) = 0;
    virtual void EndProgress(std::int32_t handle) = 0;
    // With handle 0 the status text is set while no progress runs.
    virtual bool SetText(std::int32_t handle, const std::string& text) = 0;
    virtual void GetText(std::string& text) = 0;
    // Shows text without keeping it; an empty text shows the kept text again.
    virtual void ShowText(const std::string& text) = 0;
    virtual bool ShowHelp(std::int32_t context) = 0;

protected:
    // Borrowed, never freed by the libraries.
    ~TStatusLineAbstract() = default;
};

namespace v50 {

// The status line handed to the 5.0 database library, which passes it on to
// the version-update library: the same behaviour in another slot order.
class TStatusLineIntf {
public:
    virtual std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy) = 0;
    // Answers true in every case.
    virtual bool StepProgress(std::int32_t handle, std::int32_t position) = 0;
    // False, doing nothing, unless handle is the running progress.
    virtual bool EndProgress(std::int32_t handle) = 0;
    virtual bool SetText(std::int32_t handle, const std::string& text) = 0;
    virtual void GetText(std::string& text) = 0;
    virtual void ShowText(const std::string& text) = 0;
    virtual std::int32_t RestartProgress(const std::string& caption, std::int32_t max,
                                         bool busy) = 0;

protected:
    ~TStatusLineIntf() = default;
};

} // namespace v50
} // namespace morvane
