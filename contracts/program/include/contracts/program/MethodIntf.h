// The calculation-method plug-in protocol. A plug-in is a library in the
// program's folder named "ZTM*.so" that exports the five functions below
// (extern "C"); its method object and item handlers are reached only through
// their virtual operations, in this slot order, and end through their own
// Release, so that the plug-in frees what it made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::ui {
class TUiHost;
}
namespace db51 {
class TAttributesInfo;
}

namespace morvane {

class TDBResultsObjectAbstract;
class TStatusLineAbstract;
class TZTaElementAbstract;
class TElementData;
class TElementDataList;
class TGeoInfo;

// The plug-in protocol version the program speaks.
inline constexpr std::int32_t kMethodPluginVersion = 55;
// Size of the block GetModuleIdentification fills.
inline constexpr std::size_t kModuleIdentificationSize = 784;

// The handler of one item type of a method.
class TMethodItemHandler {
public:
    // The application element of the model the handler works for (borrowed).
    virtual void SetElement(TZTaElementAbstract* element) = 0;
    virtual void Release() = 0;
    // The handler's own action on the element's model; answers its result.
    virtual std::int32_t Run(TZTaElementAbstract* element) = 0;
    // Edits items and answers the edit state: 0 cancelled, 1 done, 2 asks the
    // program to pick an element on the map.
    virtual std::int32_t Edit(std::int32_t flags, TElementDataList* items, bool viewFlag) = 0;
    // Takes the element picked (pickedId, picked False when the pick was
    // cancelled) and answers the next edit state.
    virtual std::int32_t ApplyPick(TElementDataList* items, std::int32_t pickedId, bool picked) = 0;
    // The item type the handler wants picked.
    virtual std::uint16_t GetPickItemType() = 0;
    // Called before a source-like item is stored.
    virtual void BeforeSaveSource(TZTaElementAbstract* element, TElementData* item) = 0;
    // Called before any item is stored.
    virtual void BeforeSave(TElementData* item, TZTaElementAbstract* element) = 0;
    // New default parts of a new item; the caller owns them.
    virtual TGeoInfo* CreateGeoInfo(std::uint16_t itemType) = 0;
    virtual db51::TAttributesInfo* CreateAttributesInfo() = 0;

protected:
    ~TMethodItemHandler() = default;
};

// Six levels and six rows of nine octave-band levels, as the common
// library's level sets hold them.
using TReaderLevels = std::array<std::int16_t, 6>;
using TReaderBands = std::array<std::array<std::int16_t, 9>, 6>;

// A method's reader of one model's calculation results, made on the program's
// results object of that model. Levels are in hundredths of a decibel, six
// per set (sub-periods 1 to 4, the period set, the immission level); Flag
// asks for the results including group reductions.
class TResultReader {
public:
    // The receiver whose results the later queries read.
    virtual void SetItem(std::int32_t itemId) = 0;
    virtual void Release() = 0;
    // False when the reader has no result for the source; correction
    // receives the source's correction Cm.
    virtual bool GetSourceLevels(std::int32_t sourceId, TReaderLevels& levels, bool flag,
                                 std::int32_t& correction) = 0;
    virtual bool GetGroupLevels(std::int32_t groupId, TReaderLevels& levels, bool flag) = 0;
    virtual bool GetSourceBandLevels(std::int32_t sourceId, TReaderBands& bands, bool flag) = 0;
    virtual bool GetGroupBandLevels(std::int32_t groupId, TReaderBands& bands, bool flag) = 0;

protected:
    ~TResultReader() = default;
};

// A method's short name (up to 25 characters) and long name.
struct TMethodDescription {
    std::string ShortName;
    std::string LongName;
};

// The method object a plug-in hands out. Texts are UTF-8.
class TCalculationMethod {
public:
    virtual std::string GetName() = 0;
    // The program's 5.1 status line, borrowed for the plug-in's progress.
    virtual void SetStatusLine(TStatusLineAbstract* statusLine) = 0;
    // The program's application object, borrowed.
    virtual void SetApplication(plat::ui::TUiHost* application) = 0;
    virtual TMethodDescription GetDescription() = 0;
    // Checks (and may repair) one loaded item of a model.
    virtual void CheckItem(TZTaElementAbstract* element, TElementData* item) = 0;
    // The 16-bit method id: high byte the method family, low byte its variant.
    virtual std::uint16_t GetMethodId() = 0;
    // The item types the method registers, in registration order.
    virtual std::int32_t GetRegisteredTypeCount() = 0;
    virtual std::uint16_t GetRegisteredType(std::int32_t index) = 0;
    // A new handler for the registered type at index; null for none.
    virtual TMethodItemHandler* CreateItemHandler(std::int32_t index) = 0;
    virtual void Release() = 0;
    // A new reader of the results that results gives access to (borrowed for
    // the reader's life); null when the method reads no results.
    virtual TResultReader* CreateResultReader(TDBResultsObjectAbstract* results) = 0;

protected:
    ~TCalculationMethod() = default;
};

// The exports, by these names.
extern "C" {
using TGetProductNumber = std::int32_t (*)();
using TGetMethodDLLid = std::int32_t (*)();
using TInitModule = std::int32_t (*)();
using TGetModuleIdentification = void (*)(void* identification);
using TGetMethod = TCalculationMethod* (*)();
}

} // namespace morvane
