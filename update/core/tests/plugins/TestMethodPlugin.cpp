// A calculation-method plug-in for the method-list tests. One source, built
// as several plug-ins: the compile definitions choose the method id, the
// registered item types, the answers of the exports and which export is left
// out. Every call is reported to the test program through its exported
// ZtmTestEvent, when it has one.
#include "contracts/program/MethodIntf.h"

#include <cstring>
#include <dlfcn.h>
#include <string>

#ifndef PLUGIN_VERSION
// The compile definitions may override the version, product number and types for each variant.
#define PLUGIN_VERSION 55
#endif
#ifndef PRODUCT_NUMBER
#define PRODUCT_NUMBER 1
#endif
#ifndef TYPES
#define TYPES
#endif

namespace {

// Looks the receiver up in the already loaded global scope, so a program without ZtmTestEvent gets
// no reports; each report carries PLUGIN_TAG and a colon in front.
void Event(const std::string& what) {
    using TEvent = void (*)(const char*);
    if (auto event = reinterpret_cast<TEvent>(dlsym(RTLD_DEFAULT, "ZtmTestEvent")))
        event((std::string(PLUGIN_TAG) + ":" + what).c_str());
}

// Reports when the library is unloaded.
struct TUnloadProbe {
    // A static object's destructor runs when the library is unloaded, so its report marks the
    // unload.
    ~TUnloadProbe() { Event("Unload"); }
} UnloadProbe;

// The trailing 0 lets an empty TYPES compile: "1400, 2000," gives {1400, 2000, 0}, and the count
// subtracts that final slot to give 2.
constexpr std::uint16_t kTypes[] = {TYPES 0};
constexpr int kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]) - 1;

class THandler final : public morvane::TMethodItemHandler {
public:
    explicit THandler(std::uint16_t type) : type_(type) {}
    void SetElement(morvane::TZTaElementAbstract*) override {}
    // Reports its type before deleting itself; the handler must not be used afterwards.
    void Release() override {
        Event("ReleaseHandler " + std::to_string(type_));
        delete this;
    }
    std::int32_t Run(morvane::TZTaElementAbstract*) override { return 0; }
    std::int32_t Edit(std::int32_t, morvane::TElementDataList*, bool) override { return 0; }
    std::int32_t ApplyPick(morvane::TElementDataList*, std::int32_t, bool) override { return 0; }
    std::uint16_t GetPickItemType() override { return 0; }
    void BeforeSaveSource(morvane::TZTaElementAbstract*, morvane::TElementData*) override {}
    void BeforeSave(morvane::TElementData*, morvane::TZTaElementAbstract*) override {}
    morvane::TGeoInfo* CreateGeoInfo(std::uint16_t) override { return nullptr; }
    db51::TAttributesInfo* CreateAttributesInfo() override { return nullptr; }

private:
    std::uint16_t type_;
};

class TMethod final : public morvane::TCalculationMethod {
public:
    std::string GetName() override { return PLUGIN_TAG; }
    void SetStatusLine(morvane::TStatusLineAbstract* line) override {
        Event(line ? "SetStatusLine" : "SetStatusLine(null)");
    }
    void SetApplication(plat::ui::TUiHost* application) override {
        Event(application ? "SetApplication" : "SetApplication(null)");
    }
    morvane::TMethodDescription GetDescription() override {
#ifdef LONG_NAMES
        return {"Road traffic noise 2012 (NL)",
                "Reken- en meetvoorschrift geluid wegverkeer, bijlage III"};
#else
        return {PLUGIN_TAG, "Method of " PLUGIN_TAG};
#endif
    }
    void CheckItem(morvane::TZTaElementAbstract*, morvane::TElementData*) override {}
    std::uint16_t GetMethodId() override {
        return METHOD_ID;
    }
    std::int32_t GetRegisteredTypeCount() override {
        return kTypeCount;
    }
    std::uint16_t GetRegisteredType(std::int32_t index) override {
        // The index must lie in 0 .. kTypeCount - 1; it is not checked here.
        return kTypes[index];
    }
    morvane::TMethodItemHandler* CreateItemHandler(std::int32_t index) override {
        return new THandler(kTypes[index]);
    }
    // Deletes itself, so the list must not touch the method after releasing it.
    void Release() override {
        Event("Release");
        delete this;
    }
    // The method-list plug-ins read no results.
    morvane::TResultReader* CreateResultReader(morvane::TDBResultsObjectAbstract*) override {
        Event("CreateResultReader");
        return nullptr;
    }
};

} // namespace

// C linkage and default visibility let the loader find the exports by name.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT std::int32_t GetProductNumber() {
    return PRODUCT_NUMBER;
}

// Each call is reported, so tests can count how often the version is asked for.
EXPORT std::int32_t GetMethodDLLid() {
    Event("GetMethodDLLid");
    return PLUGIN_VERSION;
}

EXPORT std::int32_t InitModule() {
    Event("InitModule");
    return 0;
}

EXPORT void GetModuleIdentification(void* identification) {
    Event("GetModuleIdentification");
    // Fills kModuleIdentificationSize bytes with a fixed byte; the caller's buffer must be at
    // least that large.
    std::memset(identification, 0x5A, morvane::kModuleIdentificationSize);
}

#ifndef WITHOUT_GETMETHOD
// With NULL_METHOD the plug-in offers no method object, and the list then unloads it without
// listing it.
EXPORT morvane::TCalculationMethod* GetMethod() {
    Event("GetMethod");
#ifdef NULL_METHOD
    return nullptr;
#else
    return new TMethod;
#endif
}
#endif
