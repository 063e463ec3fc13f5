// Lists through which an element and its kids are shown in result and
// selection views, and the settings record of a model view.
#pragma once

#include <qarn/L_IdList.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace db51 {
class TMapInfo;
}

namespace morvane {

// One element or kid as a view lists it.
class TElementQueryInfo {
public:
    TElementQueryInfo() = default;
    static TElementQueryInfo* CreateCopy(const TElementQueryInfo& other);
    virtual ~TElementQueryInfo() = default;

    std::int32_t Id = 0;
    std::int32_t GroupId = 0;
    std::uint16_t ItemType = 0;
    std::int32_t ParentId = 0; // 0 for a top-level element
    std::string ShortName;
    std::string Text;
};

// An owned list of query items with their ids beside them, in the same order.
class TElementQueryList {
public:
    TElementQueryList();
    TElementQueryList(const TElementQueryList&) = delete;
    TElementQueryList& operator=(const TElementQueryList&) = delete;

    virtual void Release();

    // Takes over info and appends it with its id.
    void Add(TElementQueryInfo* info);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    TElementQueryInfo* GetItem(int index) const;
    qarn::TLongIntListCom& Ids() { return *ids_; }

protected:
    virtual ~TElementQueryList();

private:
    std::vector<TElementQueryInfo*> items_;
    qarn::TLongIntListCom* ids_;
};

// Background settings of a view: a 12-byte record beginning with a text.
struct TBackgroundRecord {
    std::string Text;
    std::int32_t Value2 = 0;
    std::int32_t Value3 = 0;
    friend bool operator==(const TBackgroundRecord&, const TBackgroundRecord&) = default;
};

// The settings of one model view.
class TMDIinfo {
public:
    static constexpr int kModelIdValue = 4; // the fifth value: the view's model id

    TMDIinfo();
    TMDIinfo(const TMDIinfo&) = delete;
    TMDIinfo& operator=(const TMDIinfo&) = delete;

    virtual void Release();

    void Assign(const TMDIinfo& other);
    // The method id of the view's model record; 0 without one.
    std::int16_t GetMethodId() const;

    std::string Caption;
    std::array<std::int32_t, 6> Values{};
    db51::TMapInfo* MapInfo = nullptr; // not owned
    std::int32_t MapValue = 0;
    std::uint8_t Flag1 = 0;
    TBackgroundRecord RasterBackground;
    TBackgroundRecord VectorBackground;
    std::int32_t Value7 = 0;
    std::int32_t Value8 = -1;
    std::uint8_t Flag2 = 0;

protected:
    virtual ~TMDIinfo() = default;
};

} // namespace morvane
