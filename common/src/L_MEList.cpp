#include "qarn/L_MEList.h"

#include "qarn/L_Level.h"

namespace qarn {

namespace {
constexpr double kEntryTolerance = 1e-10;
}

bool TMEDouble::IsModified() const {
    return !FloatEqual(Value, LoadedValue, kEntryTolerance);
}

void TMEDouble::SetValue(double value) {
    if (!FloatEqual(value, Value, kEntryTolerance))
        Value = value;
}

void TMEItems::Clear() {
    while (!items_.empty())
        items_.pop_back();
    allEqual_ = true;
    hasValues_ = false;
    Changed();
}

// --- Integers ------------------------------------------------------------------

int TMEIntegers::Add(std::int32_t value) {
    if (allEqual_ && Count() > 0 && value != Value(0))
        allEqual_ = false;
    items_.push_back(std::make_unique<TMEInteger>(value));
    hasValues_ = true;
    Changed();
    return Count() - 1;
}

std::int32_t TMEIntegers::Value(int index) const {
    return InRange(index) ? static_cast<const TMEInteger&>(*items_[index]).Value : 0;
}

void TMEIntegers::SetAll(std::int32_t value) {
    for (int i = 0; i < Count(); ++i)
        if (Entry(i).Value != value)
            Entry(i).SetValue(value);
    allEqual_ = true;
    Changed();
}

void TMEIntegers::Assign(const TMEIntegers& other) {
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        const auto& source = static_cast<const TMEInteger&>(*other.items_[i]);
        Entry(Add(other.Value(i))) = source;
    }
    allEqual_ = other.allEqual_;
    hasValues_ = other.hasValues_;
    Changed();
}

// --- Strings -------------------------------------------------------------------

int TMEStrings::Add(const std::string& value) {
    if (allEqual_ && Count() > 0 && value != Value(0))
        allEqual_ = false;
    items_.push_back(std::make_unique<TMEString>(value));
    hasValues_ = true;
    Changed();
    return Count() - 1;
}

std::string TMEStrings::Value(int index) const {
    return InRange(index) ? static_cast<const TMEString&>(*items_[index]).Value : std::string();
}

void TMEStrings::SetAll(const std::string& value) {
    for (int i = 0; i < Count(); ++i)
        if (Entry(i).Value != value)
            Entry(i).SetValue(value);
    allEqual_ = true;
    Changed();
}

void TMEStrings::Assign(const TMEStrings& other) {
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        const auto& source = static_cast<const TMEString&>(*other.items_[i]);
        Entry(Add(other.Value(i))) = source;
    }
    allEqual_ = other.allEqual_;
    hasValues_ = other.hasValues_;
    Changed();
}

// --- Doubles -------------------------------------------------------------------

int TMEDoubles::Add(double value) {
    if (allEqual_ && Count() > 0 &&
        !FloatEqual(RoundToDecimals(Decimals, value), Value(0), kEntryTolerance))
        allEqual_ = false;
    items_.push_back(std::make_unique<TMEDouble>(value));
    hasValues_ = true;
    Changed();
    return Count() - 1;
}

double TMEDoubles::Value(int index) const {
    return InRange(index)
               ? RoundToDecimals(Decimals, static_cast<const TMEDouble&>(*items_[index]).Value)
               : 0.0;
}

void TMEDoubles::SetAll(double value) {
    for (int i = 0; i < Count(); ++i)
        Entry(i).SetValue(value);
    allEqual_ = true;
    Changed();
}

void TMEDoubles::Assign(const TMEDoubles& other) {
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        const auto& source = static_cast<const TMEDouble&>(*other.items_[i]);
        Entry(Add(other.Value(i))) = source;
    }
    allEqual_ = other.allEqual_;
    hasValues_ = other.hasValues_;
    Decimals = other.Decimals;
    Changed();
}

} // namespace qarn
