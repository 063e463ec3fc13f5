// Result codes and their texts, and the utility's sessions.
#include "Session.h"

#include <pdx/Errors.h>

#include <cstdio>
#include <mutex>
#include <set>

namespace tu {

namespace {

struct TErrorText {
    int Code;
    const char* Text;
};

// Every code the utility answers or writes, with its text.
constexpr TErrorText kErrorTexts[] = {
    {tuOK, "Successful completion"},
    // Rows of the error table.
    {tuvHeaderCorrupt, "Table header is corrupt"},
    {tuvTruncated, "Data file is shorter than its header says"},
    {tuvChainBroken, "Block chain is broken"},
    {tuvChainLoops, "Block chain loops"},
    {tuvBlockOutOfRange, "Block pointer out of range"},
    {tuvBlockRecordCount, "Block holds an invalid record count"},
    {tuvRecordCount, "Record count in the header is wrong"},
    {tuvBlockCounters, "Block counters in the header are wrong"},
    {tuvDuplicateKey, "Duplicate key"},
    {tuvPrimaryIndexMissing, "Primary index file is missing"},
    {tuvPrimaryIndexCorrupt, "Primary index file is corrupt"},
    {tuvSecondaryFileMissing, "Secondary index file is missing"},
    {tuvSecondaryIndexCorrupt, "Secondary index file is corrupt"},
    {tuvBlobFileMissing, "Blob file is missing"},
    {tuvBlobFileCorrupt, "Blob file is corrupt"},
    {tuvBlobPointer, "Blob pointer into nowhere"},
    {tuvIndexOutOfDate, "Index is out of date"},
    // Results of the calls.
    {tuErrNoSession, "Table utility session is not initialised"},
    {tuErrDriver, "Unknown driver type"},
    {tuErrErrorTable, "Cannot write the error table"},
    {tuErrDescriptor, "Invalid table descriptor"},
    {tuErrBackup, "Cannot keep the table under its backup name"},
    {tuErrCreate, "Cannot create the rebuilt table"},
    {tuErrUnreadable, "Table header cannot be read"},
    {tuErrTooManySessions, "Too many table utility sessions"},
    // Engine errors the calls pass on.
    {pdx::errNoSuchFile, "Table does not exist"},
    {pdx::errNoSuchPath, "Path not found"},
    {pdx::errPassword, "Table is password protected"},
    {pdx::errTableLocked, "Table is locked"},
    {pdx::errFileBusy, "Table is busy"},
    {pdx::errHeaderCorrupt, "Table header is corrupt"},
    {pdx::errFileCorrupt, "Table is corrupt"},
    {pdx::errKeyViolation, "Key violation"},
    {pdx::errOSError, "Operating system error"},
    {0x2402, "Write error"},
    {0x2904, "Access denied"},
};

constexpr TUSession kMaxSessions = 64;

std::mutex& SessionsLock() {
    static std::mutex lock;
    return lock;
}

std::map<TUSession, TUProgress>& Sessions() {
    static std::map<TUSession, TUProgress> sessions;
    return sessions;
}

} // namespace

std::string TUGetErrorString(int code) {
    for (const TErrorText& e : kErrorTexts)
        if (e.Code == code)
            return e.Text;
    char text[32];
    std::snprintf(text, sizeof text, "Unknown error $%.4X", static_cast<unsigned>(code) & 0xFFFFu);
    return text;
}

int TUInit(TUSession& session) {
    std::lock_guard guard(SessionsLock());
    auto& sessions = Sessions();
    if (sessions.size() >= kMaxSessions)
        return tuErrTooManySessions;
    static TUSession next = 0;
    do
        session = ++next;
    while (session == 0 || sessions.count(session));
    sessions.emplace(session, TUProgress{});
    return tuOK;
}

int TUExit(TUSession session) {
    std::lock_guard guard(SessionsLock());
    return Sessions().erase(session) ? tuOK : tuErrNoSession;
}

int TUSetProgress(TUSession session, TUProgress progress) {
    std::lock_guard guard(SessionsLock());
    auto it = Sessions().find(session);
    if (it == Sessions().end())
        return tuErrNoSession;
    it->second = std::move(progress);
    return tuOK;
}

namespace detail {

bool SessionProgress(TUSession session, TUProgress& progress) {
    std::lock_guard guard(SessionsLock());
    auto it = Sessions().find(session);
    if (it == Sessions().end())
        return false;
    progress = it->second;
    return true;
}

} // namespace detail

} // namespace tu
