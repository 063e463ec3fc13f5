// Status lines for tests, one for each library's contract: they note every
// progress call, text and help request in order, so a test can check what a
// library showed, or just hand one in where a status line is needed.
#pragma once

#include "contracts/program/StatusLineIntf.h"

#include <cstdint>
#include <string>
#include <vector>

// One StepProgress call.
struct TStatusStep {
    std::int32_t Handle = 0;
    std::int32_t Position = 0;
    bool ProcessMessages = false;
};

// What both status lines note; the handles they answer are the test's choice,
// so that a test can tell which progress a step or an end belongs to.
class TStatusRecord {
public:
    // Progress calls in order: "Begin CAPTION MAX", "Restart CAPTION MAX"
    // (both with " busy" when asked for the busy cursor), "Step POSITION" and
    // "End HANDLE".
    std::vector<std::string> Log;
    std::vector<TStatusStep> Steps;
    // Every SetText as "HANDLE:TEXT".
    std::vector<std::string> Texts;
    // The kept text, as GetText answers it.
    std::string Text;
    // Notes nothing: for long runs whose status a test does not check.
    bool Quiet = false;

protected:
    TStatusRecord(std::int32_t beginHandle, std::int32_t restartHandle)
        : beginHandle_(beginHandle), restartHandle_(restartHandle) {}

    std::int32_t NoteStart(const char* call, const std::string& caption, std::int32_t max,
                           bool busy, std::int32_t handle) {
        if (!Quiet)
            Log.push_back(std::string(call) + " " + caption + " " + std::to_string(max) +
                          (busy ? " busy" : ""));
        return handle;
    }
    void NoteStep(std::int32_t handle, std::int32_t position, bool processMessages) {
        if (Quiet)
            return;
        Log.push_back("Step " + std::to_string(position));
        Steps.push_back({handle, position, processMessages});
    }
    void NoteEnd(std::int32_t handle) {
        if (!Quiet)
            Log.push_back("End " + std::to_string(handle));
    }
    void NoteText(std::int32_t handle, const std::string& text) {
        if (!Quiet)
            Texts.push_back(std::to_string(handle) + ":" + text);
        Text = text;
    }

    std::int32_t beginHandle_;
    std::int32_t restartHandle_;
};

// The 5.1 status line (the program's, lent to the 5.1 library and the methods).
class TRecordingStatusLine final : public morvane::TStatusLineAbstract, public TStatusRecord {
public:
    explicit TRecordingStatusLine(std::int32_t beginHandle = 1, std::int32_t restartHandle = 1)
        : TStatusRecord(beginHandle, restartHandle) {}

    std::int32_t RestartProgress(const std::string& caption, std::int32_t max, bool busy) override {
        return NoteStart("Restart", caption, max, busy, restartHandle_);
    }
    std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy) override {
        return NoteStart("Begin", caption, max, busy, beginHandle_);
    }
    void StepProgress(std::int32_t handle, std::int32_t position, bool processMessages) override {
        NoteStep(handle, position, processMessages);
    }
    void EndProgress(std::int32_t handle) override { NoteEnd(handle); }
    bool SetText(std::int32_t handle, const std::string& text) override {
        NoteText(handle, text);
        return true;
    }
    void GetText(std::string& text) override { text = Text; }
    void ShowText(const std::string&) override {}
    bool ShowHelp(std::int32_t context) override {
        if (!Quiet)
            Help.push_back(context);
        return true;
    }

    std::vector<std::int32_t> Help;
};

// The 5.0 status line (lent to the 5.0 library and the version update).
class TRecordingStatusLine50 final : public morvane::v50::TStatusLineIntf, public TStatusRecord {
public:
    explicit TRecordingStatusLine50(std::int32_t beginHandle = 1, std::int32_t restartHandle = 1)
        : TStatusRecord(beginHandle, restartHandle) {}

    std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy) override {
        return NoteStart("Begin", caption, max, busy, beginHandle_);
    }
    bool StepProgress(std::int32_t handle, std::int32_t position) override {
        NoteStep(handle, position, false);
        return true;
    }
    bool EndProgress(std::int32_t handle) override {
        NoteEnd(handle);
        return true;
    }
    bool SetText(std::int32_t handle, const std::string& text) override {
        NoteText(handle, text);
        return true;
    }
    void GetText(std::string& text) override { text = Text; }
    void ShowText(const std::string&) override {}
    std::int32_t RestartProgress(const std::string& caption, std::int32_t max, bool busy) override {
        return NoteStart("Restart", caption, max, busy, restartHandle_);
    }
};
