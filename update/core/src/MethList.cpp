#include "morvane/MethList.h"

#include "appc/CarriedStartUp.h"
#include "defs/Defs.h"
#include "plat/Files.h"
#include "qarn/L_IdList.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace morvane {

TMethodList* MethodList = nullptr;

namespace {

// The plug-ins' file names: the product short form, "M", anything.
std::string PluginMask() {
    return plat::LibraryFileName(qarn::Identity().ProductShortName + "M*.DLL").string();
}

std::string ElementName(std::uint16_t itemType) {
    TElementNameBuffer buffer{};
    GetElementName(buffer, itemType);
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

bool NameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Registry indices of the method's item types in the order of their element
// names.
std::vector<std::int32_t> RegistryOrder(TCalculationMethod& method) {
    const std::int32_t count = std::max(method.GetRegisteredTypeCount(), 0);
    std::vector<std::int32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::string> names(count);
    for (std::int32_t i = 0; i < count; ++i)
        names[i] = ElementName(method.GetRegisteredType(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return NameLess(names[a], names[b]); });
    return order;
}

// The first limit characters of a UTF-8 text.
std::string CutCharacters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == limit)
            return text.substr(0, i);
    }
    return text;
}

constexpr const char* kModuleOlder =
    "2|Version mismatch|OK||Module %s not loaded, module-version older than %s version";
constexpr const char* kModuleNewer =
    "2|Version mismatch|OK||Module %s not loaded, module-version newer than %s version";

} // namespace

std::uint16_t GetMethodId(TCalculationMethod& method) {
    return method.GetMethodId();
}

std::int32_t GetMethodElementCount(TCalculationMethod& method) {
    return static_cast<std::int32_t>(RegistryOrder(method).size());
}

TMethodItemHandler* CreateMethodElement(TCalculationMethod& method, std::int32_t index) {
    const std::vector<std::int32_t> order = RegistryOrder(method);
    if (index < 0 || index >= static_cast<std::int32_t>(order.size()))
        return nullptr;
    return method.CreateItemHandler(order[index]);
}

void SetHandlerElement(TMethodItemHandler& handler, TZTaElementAbstract* element) {
    handler.SetElement(element);
}

TElementList::TElementList(TCalculationMethod& method) {
    try {
        for (std::int32_t index : RegistryOrder(method))
            if (TMethodItemHandler* handler = method.CreateItemHandler(index))
                handlers_.push_back({method.GetRegisteredType(index), handler});
    } catch (...) {
        for (TEntry& entry : handlers_)
            entry.Handler->Release();
        throw;
    }
}

TElementList::~TElementList() {
    for (TEntry& entry : handlers_)
        entry.Handler->Release();
    handlers_.clear();
}

TMethodItemHandler* TElementList::Find(std::uint16_t itemType) const {
    for (const TEntry& entry : handlers_)
        if (entry.ItemType == itemType)
            return entry.Handler;
    return nullptr;
}

TMethodList::TMethodList(const std::filesystem::path& folder, TStatusLineAbstract* statusLine,
                         plat::ui::TUiHost* application) {
    try {
        for (const plat::TFileEntry& file : plat::ListFolder(folder, PluginMask()))
            if (!file.Directory)
                LoadPlugin(folder / file.Name, statusLine, application);
        appc::ShowSplashStatus({});
    } catch (...) {
        while (!entries_.empty())
            Unload(0);
        throw;
    }
}

TMethodList::~TMethodList() {
    while (!entries_.empty())
        Unload(0);
}

void TMethodList::LoadPlugin(const std::filesystem::path& fileName, TStatusLineAbstract* statusLine,
                             plat::ui::TUiHost* application) {
    TEntry entry;
    if (!entry.Library.Load(fileName))
        return;
    const auto getProductNumber = entry.Library.Function<TGetProductNumber>("GetProductNumber");
    const auto getMethodDLLid = entry.Library.Function<TGetMethodDLLid>("GetMethodDLLid");
    const auto initModule = entry.Library.Function<TInitModule>("InitModule");
    const auto getIdentification =
        entry.Library.Function<TGetModuleIdentification>("GetModuleIdentification");
    const auto getMethod = entry.Library.Function<TGetMethod>("GetMethod");
    if (!getProductNumber || !getMethodDLLid || !initModule || !getIdentification || !getMethod)
        return;
    if (getProductNumber() != qarn::Identity().ProductNumber)
        return;
    if (getMethodDLLid() != kMethodPluginVersion) {
        const bool older = getMethodDLLid() < kMethodPluginVersion;
        qarn::MessageStrFmt(older ? kModuleOlder : kModuleNewer,
                            {fileName.filename().string(), qarn::Identity().ProductTitle});
        return;
    }

    initModule();
    entry.Identification = std::make_unique<std::array<std::uint8_t, kModuleIdentificationSize>>();
    entry.Identification->fill(0);
    getIdentification(entry.Identification->data());
    // A plug-in without a method has nothing to offer: it is unloaded like a
    // refused one, so that every listed plug-in has its method.
    entry.Method = getMethod();
    if (!entry.Method)
        return;
    try {
        appc::ShowSplashStatus(entry.Method->GetName());
        entry.Elements = std::make_unique<TElementList>(*entry.Method);
        entry.Method->SetStatusLine(statusLine);
        entry.Method->SetApplication(application);
    } catch (...) {
        entry.Method->Release();
        throw;
    }
    entries_.push_back(std::move(entry));
}

void TMethodList::Unload(std::size_t index) {
    TEntry& entry = entries_[index];
    // Each step on its own, so that a failure does not keep the next from running.
    try {
        entry.Identification.reset();
    } catch (...) {
    }
    try {
        entry.Elements.reset();
    } catch (...) {
    }
    try {
        if (entry.Method)
            entry.Method->Release();
        entry.Method = nullptr;
    } catch (...) {
    }
    try {
        entry.Library.Free();
    } catch (...) {
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::int32_t TMethodList::GetMethodIdAt(int index) const {
    if (index < 0 || index >= GetCount())
        return -1;
    return entries_[index].Method->GetMethodId();
}

int TMethodList::IndexOfMethod(std::int32_t methodId) const {
    for (int i = 0; i < GetCount(); ++i)
        if (entries_[i].Method->GetMethodId() == methodId)
            return i;
    return -1;
}

TCalculationMethod* TMethodList::FindMethod(std::int32_t methodId) const {
    const int index = IndexOfMethod(methodId);
    return index < 0 ? nullptr : entries_[index].Method;
}

void TMethodList::GetMethodCaption(std::int32_t methodId, std::string& caption) const {
    caption.clear();
    TCalculationMethod* method = FindMethod(methodId);
    if (!method)
        return;
    const TMethodDescription description = method->GetDescription();
    caption =
        CutCharacters(CutCharacters(description.ShortName + " - ", 28) + description.LongName, 53);
}

TMethodItemHandler* TMethodList::FindItemHandler(std::int32_t methodId,
                                                 std::uint16_t itemType) const {
    const int index = IndexOfMethod(methodId);
    return index < 0 ? nullptr : entries_[index].Elements->Find(itemType);
}

qarn::TLongIntListCom* TMethodList::GetItemTypes(qarn::TLongIntListCom& methodIds) const {
    auto* types = new qarn::TLongIntListCom;
    for (const TEntry& entry : entries_) {
        if (methodIds.IndexOf(entry.Method->GetMethodId()) < 0)
            continue;
        for (int i = 0; i < entry.Elements->Count(); ++i)
            if (types->IndexOf(entry.Elements->ItemType(i)) < 0)
                types->Add(entry.Elements->ItemType(i));
    }
    return types;
}

qarn::TLongIntListCom* TMethodList::GetMethodItemTypes(std::int32_t methodId) const {
    qarn::TLongIntListCom methodIds;
    methodIds.Add(methodId);
    return GetItemTypes(methodIds);
}

} // namespace morvane
