// Multi-value lists: the value of one field of several items, loaded by the
// caller into a control that shows the common value (or nothing when the
// values differ) and writes a change made by the user into every entry. Each
// entry keeps the value it was loaded with, so the caller sees which items
// changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qarn {

class TMEItem {
public:
    virtual ~TMEItem() = default;
    virtual bool IsModified() const { return false; }
};

class TMEInteger : public TMEItem {
public:
    explicit TMEInteger(std::int32_t value) : Value(value), LoadedValue(value) {}
    bool IsModified() const override { return Value != LoadedValue; }
    void SetValue(std::int32_t value) { Value = value; }

    std::int32_t Value;
    std::int32_t LoadedValue;
};

class TMEString : public TMEItem {
public:
    explicit TMEString(std::string value) : Value(value), LoadedValue(std::move(value)) {}
    bool IsModified() const override { return Value != LoadedValue; }
    void SetValue(const std::string& value) { Value = value; }

    std::string Value;
    std::string LoadedValue;
};

class TMEDouble : public TMEItem {
public:
    explicit TMEDouble(double value) : Value(value), LoadedValue(value) {}
    bool IsModified() const override;
    // Changes only by more than 1e-10.
    void SetValue(double value);

    double Value;
    double LoadedValue;
};

// The list part that does not depend on the value type.
class TMEItems {
public:
    virtual ~TMEItems() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    TMEItem& Item(int index) { return *items_.at(static_cast<std::size_t>(index)); }
    bool HasValues() const { return hasValues_; }
    bool AllEqual() const { return allEqual_; }
    void Clear();

    // Fired after every change of the list.
    std::function<void()> OnChange;

protected:
    void Changed() const {
        if (OnChange)
            OnChange();
    }
    bool InRange(int index) const { return index >= 0 && index < Count(); }

    std::vector<std::unique_ptr<TMEItem>> items_;
    bool allEqual_ = true;
    bool hasValues_ = false;
};

class TMEIntegers : public TMEItems {
public:
    int Add(std::int32_t value);
    // 0 for an index out of range.
    std::int32_t Value(int index) const;
    void SetAll(std::int32_t value);
    void Assign(const TMEIntegers& other);
    TMEInteger& Entry(int index) { return static_cast<TMEInteger&>(Item(index)); }
};

class TMEStrings : public TMEItems {
public:
    int Add(const std::string& value);
    // Empty for an index out of range.
    std::string Value(int index) const;
    void SetAll(const std::string& value);
    void Assign(const TMEStrings& other);
    TMEString& Entry(int index) { return static_cast<TMEString&>(Item(index)); }
};

class TMEDoubles : public TMEItems {
public:
    // The decimals at which values are compared and read back.
    int Decimals = 2;

    int Add(double value);
    // The entry rounded to Decimals; 0 for an index out of range.
    double Value(int index) const;
    void SetAll(double value);
    void Assign(const TMEDoubles& other);
    TMEDouble& Entry(int index) { return static_cast<TMEDouble&>(Item(index)); }
};

// Truth values kept as integer entries; the low byte of an entry is its truth.
class TMEBooleans : public TMEIntegers {
public:
    int Add(bool value) { return TMEIntegers::Add(value ? 1 : 0); }
    // False for an index out of range.
    bool Value(int index) const { return (TMEIntegers::Value(index) & 0xFF) != 0; }
    void SetAll(bool value) { TMEIntegers::SetAll(value ? 1 : 0); }
};

} // namespace qarn
