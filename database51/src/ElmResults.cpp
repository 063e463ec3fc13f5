#include "db51/ElmResults.h"

#include "plat/Exceptions.h"

#include <string>

namespace db51 {
namespace {

// Stands where the result tables go; refuses every use so that nothing is
// reported as done that was not.
class TMissingElementResults : public TElementResults {
public:
    TResTableInterface* GetResTable() override { Refuse("GetResTable"); }
    bool OpenMap(std::int32_t) override { Refuse("OpenMap"); }
    void CloseMap(std::int32_t) override { Refuse("CloseMap"); }
    void DeleteMap(std::int32_t) override { Refuse("DeleteMap"); }
    void CreateTable() override { Refuse("CreateTable"); }
    void OpenTable() override { Refuse("OpenTable"); }
    void CloseTable() override { Refuse("CloseTable"); }
    void FlushTable() override { Refuse("FlushTable"); }
    void DeleteTable() override { Refuse("DeleteTable"); }
    bool RegenerateResultTables(repair::TParadoxRepair&) override {
        Refuse("RegenerateResultTables");
    }
    bool VerifyResultTables(repair::TParadoxRepair&) override { Refuse("VerifyResultTables"); }

private:
    [[noreturn]] static void Refuse(const char* operation) {
        throw plat::Exception(std::string("TResTable.") + operation +
                              " - Result tables are not available in this build");
    }
};

} // namespace

std::unique_ptr<TElementResults> CreateElementResults(TTableDatabase&) {
    return std::make_unique<TMissingElementResults>();
}

} // namespace db51
