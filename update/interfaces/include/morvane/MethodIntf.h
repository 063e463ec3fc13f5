// The calculation-method plug-in protocol. A plug-in is a library in the
// program's folder named "ZTM*.so" that exports the five functions below
// (extern "C"); its method object and item handlers are reached only through
// their virtual operations, in this slot order, and end through their own
// Release, so that the plug-in frees what it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::ui {
class TUiHost;
}

namespace morvane {

class TStatusLineAbstract;
class TZTaElementAbstract;
class TElementData;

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

protected:
    ~TMethodItemHandler() = default;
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
    // A new handler for the registered type at Index; null for none.
    virtual TMethodItemHandler* CreateItemHandler(std::int32_t index) = 0;
    virtual void Release() = 0;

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
