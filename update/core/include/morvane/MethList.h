// The list of calculation methods: every plug-in "ZTM*.so" in the program's
// folder that belongs to this product and speaks the plug-in version, with the
// method object it hands out and the item handlers of that method.
#pragma once

#include "contracts/program/MethodIntf.h"
#include "plat/DynLib.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qarn {
class TLongIntListCom;
}

namespace morvane {

// Routines the program applies to a plug-in's method object. The registered
// item types count in the order of their element names (as the 5.1 element
// definitions give them, without regard to case).
std::uint16_t GetMethodId(TCalculationMethod& method);
std::int32_t GetMethodElementCount(TCalculationMethod& method);
// A new handler for the type at index of that order; null outside it.
TMethodItemHandler* CreateMethodElement(TCalculationMethod& method, std::int32_t index);
void SetHandlerElement(TMethodItemHandler& handler, TZTaElementAbstract* element);

// The item handlers of one method, one per registered item type; owned.
class TElementList {
public:
    explicit TElementList(TCalculationMethod& method);
    ~TElementList();
    TElementList(const TElementList&) = delete;
    TElementList& operator=(const TElementList&) = delete;

    int Count() const { return static_cast<int>(handlers_.size()); }
    std::uint16_t ItemType(int index) const { return handlers_[index].ItemType; }
    TMethodItemHandler* Handler(int index) const { return handlers_[index].Handler; }
    // The handler of itemType; null when the method has none.
    TMethodItemHandler* Find(std::uint16_t itemType) const;

private:
    struct TEntry {
        std::uint16_t ItemType;
        TMethodItemHandler* Handler;
    };
    std::vector<TEntry> handlers_;
};

class TMethodList {
public:
    // Loads the plug-ins of folder, in the order of their names, handing each
    // method statusLine and application. A plug-in of another product, or one
    // that cannot be loaded or lacks an export, is passed over; one of another
    // plug-in version is reported and passed over.
    TMethodList(const std::filesystem::path& folder, TStatusLineAbstract* statusLine,
                plat::ui::TUiHost* application);
    // Unloads every plug-in, first found first.
    ~TMethodList();
    TMethodList(const TMethodList&) = delete;
    TMethodList& operator=(const TMethodList&) = delete;

    int GetCount() const { return static_cast<int>(entries_.size()); }
    // -1 outside the list.
    std::int32_t GetMethodIdAt(int index) const;
    // The first method with that id; -1 or null when none.
    int IndexOfMethod(std::int32_t methodId) const;
    TCalculationMethod* FindMethod(std::int32_t methodId) const;
    // "short name - long name", the short part with its " - " cut to 28
    // characters and the whole to 53; empty when no method has the id.
    void GetMethodCaption(std::int32_t methodId, std::string& caption) const;
    TMethodItemHandler* FindItemHandler(std::int32_t methodId, std::uint16_t itemType) const;
    // New lists (the caller releases them) of the item types the methods
    // register, each once.
    qarn::TLongIntListCom* GetItemTypes(qarn::TLongIntListCom& methodIds) const;
    qarn::TLongIntListCom* GetMethodItemTypes(std::int32_t methodId) const;

private:
    // Members end in the reverse order: the library last.
    struct TEntry {
        plat::TDynLib Library;
        TCalculationMethod* Method = nullptr;
        std::unique_ptr<TElementList> Elements;
        std::unique_ptr<std::array<std::uint8_t, kModuleIdentificationSize>> Identification;
    };

    void LoadPlugin(const std::filesystem::path& fileName, TStatusLineAbstract* statusLine,
                    plat::ui::TUiHost* application);
    void Unload(std::size_t index);

    std::vector<TEntry> entries_;
};

// The program's method list; made by the update form.
extern TMethodList* MethodList;

} // namespace morvane
