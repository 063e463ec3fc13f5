// The id translations of an export between projects: a scratch engine table
// of (original id, new id) pairs in the module's temporary folder. The group
// copy fills one for the groups, the element copy one for the elements; the
// element, attribute, result and control-value copies read them.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace db50 {

// A scratch table "IDADM" + three hexadecimal digits (the first name not in
// use in the folder), made for sole use when the object is made, closed and
// deleted when it goes.
class TIdAdmin {
public:
    explicit TIdAdmin(const std::filesystem::path& folder);
    ~TIdAdmin();
    TIdAdmin(const TIdAdmin&) = delete;
    TIdAdmin& operator=(const TIdAdmin&) = delete;

    // Records orgId -> newId; an orgId recorded before raises the engine's
    // key violation.
    void Add(std::int32_t orgId, std::int32_t newId);
    // The id recorded for orgId; 0 when there is none.
    std::int32_t Find(std::int32_t orgId);
    const std::string& TableName() const { return table_.TableName(); }

private:
    pdx::TTable table_;
};

class TItemTranslate {
public:
    // The scratch table lies in the module's temporary folder.
    TItemTranslate();
    explicit TItemTranslate(const std::filesystem::path& folder) : admin_(folder) {}

    void Add(std::int32_t orgId, std::int32_t newId) { admin_.Add(orgId, newId); }
    std::int32_t Translate(std::int32_t orgId) { return admin_.Find(orgId); }

private:
    TIdAdmin admin_;
};

} // namespace db50
