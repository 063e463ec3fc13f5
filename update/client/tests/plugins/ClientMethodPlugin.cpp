// A calculation-method plug-in for the client-layer tests: method 258 with
// item handlers for point sources (600), buildings (100), roads (1400) and
// road sources (2800). Every call of the method's item check and of a handler goes to the
// test program's exported ZtcPluginCall, which records it and answers. Its
// result reader passes every query to the test program's exported
// ZtcReaderCall, which fills the levels and answers; without that export
// the method reads no results.
#include "contracts/program/MethodIntf.h"

#include <cstring>
#include <dlfcn.h>

namespace {

using TCall = std::int32_t (*)(const char* what, void* a, void* b, std::int32_t n);

// Looks the test's export up in the global symbol scope on every call. Without it each call
// answers 0, so the plug-in also loads into a program that does not record calls.
std::int32_t Call(const char* what, void* a = nullptr, void* b = nullptr, std::int32_t n = 0) {
    if (auto call = reinterpret_cast<TCall>(dlsym(RTLD_DEFAULT, "ZtcPluginCall")))
        return call(what, a, b, n);
    return 0;
}

using TReaderCall = bool (*)(const char* what, std::int32_t id, std::int16_t* levels, int count,
                             bool flag, std::int32_t* correction);

// Null when the program exports no ZtcReaderCall; CreateResultReader then makes no reader.
TReaderCall ReaderCall() {
    return reinterpret_cast<TReaderCall>(dlsym(RTLD_DEFAULT, "ZtcReaderCall"));
}

// The method's registered types in index order. GetRegisteredType and CreateItemHandler index into
// it, so the index must be 0 to 3, matching the count of 4.
constexpr std::uint16_t kTypes[] = {600, 100, 1400, 2800};

// Forwards every query to the program's reader export, passing a pointer to the first level
// together with the count of values the export may fill.
class TReader final : public morvane::TResultReader {
public:
    explicit TReader(TReaderCall call) : call_(call) {}
    void SetItem(std::int32_t itemId) override {
        call_("SetItem", itemId, nullptr, 0, false, nullptr);
    }
    // The export is told of the release before the reader deletes itself, while call_ is still
    // readable.
    void Release() override {
        call_("Release", 0, nullptr, 0, false, nullptr);
        delete this;
    }
    bool GetSourceLevels(std::int32_t id, morvane::TReaderLevels& levels, bool flag,
                         std::int32_t& correction) override {
        return call_("SourceLevels", id, levels.data(), 6, flag, &correction);
    }
    bool GetGroupLevels(std::int32_t id, morvane::TReaderLevels& levels, bool flag) override {
        return call_("GroupLevels", id, levels.data(), 6, flag, nullptr);
    }
    bool GetSourceBandLevels(std::int32_t id, morvane::TReaderBands& bands, bool flag) override {
        // The bands are passed as one run of 54 values starting at the first band.
        return call_("SourceBands", id, bands[0].data(), 54, flag, nullptr);
    }
    bool GetGroupBandLevels(std::int32_t id, morvane::TReaderBands& bands, bool flag) override {
        return call_("GroupBands", id, bands[0].data(), 54, flag, nullptr);
    }

private:
    TReaderCall call_;
};

// A handler knows only its item type and passes it as n on the calls that name an element, so the
// test can tell handlers apart, as in "BeforeSave 100".
class THandler final : public morvane::TMethodItemHandler {
public:
    explicit THandler(std::uint16_t type) : type_(type) {}
    void SetElement(morvane::TZTaElementAbstract* element) override {
        Call("SetElement", element, nullptr, type_);
    }
    void Release() override { delete this; }
    std::int32_t Run(morvane::TZTaElementAbstract* element) override {
        return Call("Run", element, nullptr, type_);
    }
    std::int32_t Edit(std::int32_t flags, morvane::TElementDataList* items, bool) override {
        // The items list goes as a and the flags as n; whatever the test scripts for "Edit" is the
        // handler's answer.
        return Call("Edit", items, nullptr, flags);
    }
    std::int32_t ApplyPick(morvane::TElementDataList* items, std::int32_t id, bool) override {
        return Call("ApplyPick", items, nullptr, id);
    }
    std::uint16_t GetPickItemType() override {
        // The scripted answer is cut to 16 bits, so 600 comes back unchanged.
        return static_cast<std::uint16_t>(Call("GetPickItemType"));
    }
    void BeforeSaveSource(morvane::TZTaElementAbstract* element,
                          morvane::TElementData* item) override {
        Call("BeforeSaveSource", element, item, type_);
    }
    void BeforeSave(morvane::TElementData* item, morvane::TZTaElementAbstract* element) override {
        Call("BeforeSave", element, item, type_);
    }
    // Neither factory makes anything: both answer null.
    morvane::TGeoInfo* CreateGeoInfo(std::uint16_t) override { return nullptr; }
    db51::TAttributesInfo* CreateAttributesInfo() override { return nullptr; }

private:
    std::uint16_t type_;
};

class TMethod final : public morvane::TCalculationMethod {
public:
    std::string GetName() override { return "ZTMclient"; }
    void SetStatusLine(morvane::TStatusLineAbstract*) override {}
    void SetApplication(plat::ui::TUiHost*) override {}
    morvane::TMethodDescription GetDescription() override { return {"Client", "Client test"}; }
    // The item goes as b with n 0, which is why the test records "CheckItem" followed by the
    // item's id.
    void CheckItem(morvane::TZTaElementAbstract* element, morvane::TElementData* item) override {
        Call("CheckItem", element, item);
    }
    std::uint16_t GetMethodId() override { return 258; }
    std::int32_t GetRegisteredTypeCount() override { return 4; }
    std::uint16_t GetRegisteredType(std::int32_t index) override { return kTypes[index]; }
    morvane::TMethodItemHandler* CreateItemHandler(std::int32_t index) override {
        return new THandler(kTypes[index]);
    }
    void Release() override { delete this; }
    morvane::TResultReader*
    CreateResultReader(morvane::TDBResultsObjectAbstract* results) override {
        // The request is recorded even when no reader can be made.
        Call("CreateResultReader", results);
        const TReaderCall call = ReaderCall();
        return call ? new TReader(call) : nullptr;
    }
};

} // namespace

// C linkage and default visibility keep the entry points findable by their plain names when the
// library is loaded.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT std::int32_t GetProductNumber() {
    return 1;
}
EXPORT std::int32_t GetMethodDLLid() {
    return 55;
}
EXPORT std::int32_t InitModule() {
    return 0;
}
EXPORT void GetModuleIdentification(void* identification) {
    std::memset(identification, 0, morvane::kModuleIdentificationSize);
}
// Each call makes a new method object, which deletes itself in Release.
EXPORT morvane::TCalculationMethod* GetMethod() {
    return new TMethod;
}
