// A 5.1 project whose model uses the client plug-in's method 258, the method
// list that loads it, and the script that answers its result reader's
// queries (through ZtcReaderCall, defined once in ResultsFixture.cpp).
#pragma once

#include "ProjectFixture.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Grp_Intf.h"
#include "morvane/MethList.h"
#include "qarn/L_Identity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace resultstest {

// Answers a reader query: fills Count levels and answers whether there is a
// result. Levels are handed over filled with 0.
using TReaderAnswer =
    std::function<bool(const std::string& what, std::int32_t id, std::int16_t* levels, int count,
                       bool flag, std::int32_t* correction)>;

struct TReaderScript {
    std::vector<std::string> Calls;
    TReaderAnswer Answer;
};
TReaderScript& ReaderScript();

class ResultsProjectTest : public clienttest::ClientProjectTest {
protected:
    explicit ResultsProjectTest(std::int16_t methodId = 258) : ClientProjectTest(methodId) {
        ReaderScript() = {};
        qarn::SetProductIdentity("V5.00");
        methods_ = new morvane::TMethodList(ZT_CLIENT_PLUGIN_DIR, &status_, &host_);
        morvane::MethodList = methods_;
        EXPECT_TRUE(wrapper_->OpenModel(mapId_));
    }
    ~ResultsProjectTest() override {
        morvane::ReleaseAllZTaElements();
        morvane::MethodList = nullptr;
        delete methods_;
    }

    // A new group under parent.
    std::int32_t AddGroup(const std::string& name, std::int32_t parent = 0) {
        auto* group = new db51::TGroupInfo();
        group->Name = name;
        group->ParentId = parent;
        wrapper_->GetGrpTable()->AddGroup(mapId_, group);
        const std::int32_t id = group->GroupId;
        group->Release();
        return id;
    }
    // A new stored item with a short name, a text and a height of its node.
    std::int32_t AddItem(std::uint16_t type, std::int32_t group, const std::string& name = "",
                         double height = 0) {
        morvane::TElementData* item = clienttest::MakeItem(type, 0, group);
        item->GetElmInfo()->SetShortName(name);
        item->GetElmInfo()->Text = "Text of " + name;
        morvane::TGeoLPoint node = item->GetGeoInfo()->GetLPoint(0);
        node.H = static_cast<std::int32_t>(height * 100);
        item->GetGeoInfo()->SetLPoint(0, node);
        item->SetState(0x02);
        return wrapper_->GetElmTable()->SaveItem(mapId_, item);
    }

    morvane::TMethodList* methods_;
};

} // namespace resultstest
