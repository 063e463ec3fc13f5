#include "qarn/L_IdList.h"

#include "plat/ScopeExit.h"
#include "plat/Stream.h"
#include "plat/Text.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace qarn {
namespace {

const char* const kSortedListError = "Operation not allowed on sorted list";
const char* const kDuplicateError = "String list does not allow duplicates";

} // namespace

TLongIntListCom::~TLongIntListCom() {
    // Tearing down fires nothing.
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TLongIntListCom::CheckIndex(int index) const {
    if (index < 0 || index >= count_)
        RaiseListIndexError(index);
}

void TLongIntListCom::CheckUnsorted() const {
    if (sorted_)
        throw EStringListError(kSortedListError);
}

void TLongIntListCom::Changed() {
    if (updateCount_ == 0 && OnChange)
        OnChange(this);
}

void TLongIntListCom::Changing() {
    if (updateCount_ == 0 && OnChanging)
        OnChanging(this);
}

std::int32_t TLongIntListCom::Get(int index) {
    CheckIndex(index);
    return items_[index].Id;
}

int TLongIntListCom::GetCapacity() {
    return capacity_;
}

int TLongIntListCom::GetCount() {
    return count_;
}

void* TLongIntListCom::GetObject(int index) {
    CheckIndex(index);
    return items_[index].Object;
}

void TLongIntListCom::Put(int index, std::int32_t id) {
    CheckUnsorted();
    CheckIndex(index);
    Changing();
    items_[index].Id = id;
    Changed();
}

void TLongIntListCom::PutObject(int index, void* object) {
    CheckIndex(index);
    Changing();
    items_[index].Object = object;
    Changed();
}

void TLongIntListCom::SetCapacity(int newCapacity) {
    newCapacity = std::max(newCapacity, count_);
    if (newCapacity == capacity_)
        return;
    // Only the places below Count are read before they are written, so the
    // new array is not filled first.
    std::unique_ptr<TIdItem[]> items;
    if (newCapacity > 0) {
        items = std::make_unique_for_overwrite<TIdItem[]>(newCapacity);
        std::copy_n(items_.get(), count_, items.get());
    }
    items_ = std::move(items);
    capacity_ = newCapacity;
}

void TLongIntListCom::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

std::string TLongIntListCom::GetTextStr() {
    std::string text;
    for (int i = 0; i < count_; ++i) {
        text += std::to_string(items_[i].Id);
        text += "\r\n";
    }
    return text;
}

void TLongIntListCom::SetTextStr(const std::string& text) {
    BeginUpdate();
    const auto endUpdate = plat::OnScopeExit([this] { EndUpdate(); });
    Clear();
    const std::string_view all(text.data(), std::min(text.find('\0'), text.size()));
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = all.size();
        std::int32_t id = 0;
        if (plat::TryStrToInt(all.substr(pos, end - pos), id)) {
            try {
                Add(id);
            } catch (const EStringListError&) {
                // A duplicate refused by the list is skipped like a bad line.
            }
        }
        pos = end + 1;
        if (end < all.size() && all[end] == '\r' && pos < all.size() && all[pos] == '\n')
            ++pos;
    }
}

int TLongIntListCom::Add(std::int32_t id) {
    int index = count_;
    if (sorted_ && Find(id, index)) {
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            throw EStringListError(kDuplicateError);
    }
    InsertItem(index, id);
    return index;
}

int TLongIntListCom::AddObject(std::int32_t id, void* object) {
    const int index = Add(id);
    PutObject(index, object);
    return index;
}

void TLongIntListCom::AddIds(TLongIntListCom& list) {
    BeginUpdate();
    const auto endUpdate = plat::OnScopeExit([this] { EndUpdate(); });
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i)
        AddObject(list.Get(i), list.GetObject(i));
}

void TLongIntListCom::AssignList(TLongIntListCom& list) {
    BeginUpdate();
    const auto endUpdate = plat::OnScopeExit([this] { EndUpdate(); });
    Clear();
    AddIds(list);
}

void TLongIntListCom::Clear() {
    if (count_ == 0)
        return;
    Changing();
    count_ = 0;
    items_.reset();
    capacity_ = 0;
    Changed();
}

void TLongIntListCom::Delete(int index) {
    CheckIndex(index);
    Changing();
    std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
    --count_;
    Changed();
}

// Swapping or moving entries would break the order of a sorted list, so both
// are refused there before anything changes.
void TLongIntListCom::Exchange(int index1, int index2) {
    CheckUnsorted();
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(items_[index1], items_[index2]);
    Changed();
}

bool TLongIntListCom::Find(std::int32_t id, int& index) {
    if (!sorted_) {
        index = IndexOf(id);
        return index >= 0;
    }
    // Ids mostly arrive in ascending order: one past the last needs no search.
    if (count_ == 0 || items_[count_ - 1].Id < id) {
        index = count_;
        return false;
    }
    bool found = false;
    int low = 0;
    int high = count_ - 1;
    while (low <= high) {
        const int middle = (low + high) >> 1;
        if (items_[middle].Id < id) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (items_[middle].Id == id) {
                found = true;
                if (duplicates_ != dupAccept) {
                    low = middle;
                    break;
                }
            }
        }
    }
    index = low;
    return found;
}

int TLongIntListCom::IndexOf(std::int32_t id) {
    if (sorted_) {
        int index = -1;
        return Find(id, index) ? index : -1;
    }
    for (int i = 0; i < count_; ++i)
        if (items_[i].Id == id)
            return i;
    return -1;
}

void TLongIntListCom::Insert(int index, std::int32_t id) {
    CheckUnsorted();
    if (index < 0 || index > count_)
        RaiseListIndexError(index);
    InsertItem(index, id);
}

void TLongIntListCom::InsertObject(int index, std::int32_t id, void* object) {
    Insert(index, id);
    PutObject(index, object);
}

void TLongIntListCom::InsertItem(int index, std::int32_t id) {
    Changing();
    if (count_ == capacity_)
        Grow();
    std::copy_backward(items_.get() + index, items_.get() + count_, items_.get() + count_ + 1);
    items_[index] = TIdItem{id, nullptr};
    ++count_;
    Changed();
}

void TLongIntListCom::Grow() {
    int delta = capacity_ / 4;
    if (capacity_ <= 8)
        delta = 4;
    else if (capacity_ <= 64)
        delta = 16;
    SetCapacity(capacity_ + delta);
}

void TLongIntListCom::LoadFromFile(const std::filesystem::path& fileName) {
    plat::TFileStream stream(fileName, plat::fmOpenRead | plat::fmShareDenyWrite);
    LoadFromStream(stream);
}

void TLongIntListCom::LoadFromStream(plat::TStream& stream) {
    BeginUpdate();
    const auto endUpdate = plat::OnScopeExit([this] { EndUpdate(); });
    const std::int64_t size = stream.GetSize() - stream.GetPosition();
    std::string text(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
    text.resize(static_cast<std::size_t>(stream.Read(text.data(), text.size())));
    SetTextStr(text);
}

void TLongIntListCom::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    CheckUnsorted();
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    BeginUpdate();
    const TIdItem item = items_[curIndex];
    Delete(curIndex);
    InsertObject(newIndex, item.Id, item.Object);
    EndUpdate();
}

int TLongIntListCom::Remove(std::int32_t id) {
    const int index = IndexOf(id);
    if (index >= 0)
        Delete(index);
    return index;
}

void TLongIntListCom::Release() {
    delete this;
}

void TLongIntListCom::SaveToFile(const std::filesystem::path& fileName) {
    plat::TFileStream stream(fileName, plat::fmCreate);
    SaveToStream(stream);
}

void TLongIntListCom::SaveToStream(plat::TStream& stream) {
    const std::string text = GetTextStr();
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TLongIntListCom::Sort() {
    if (sorted_ || count_ < 2)
        return;
    Changing();
    QuickSort(0, count_ - 1);
    Changed();
}

void TLongIntListCom::QuickSort(int left, int right) {
    while (left < right) {
        int i = left;
        int j = right;
        const std::int32_t pivot = items_[(left + right) >> 1].Id;
        while (i <= j) {
            while (items_[i].Id < pivot)
                ++i;
            while (items_[j].Id > pivot)
                --j;
            if (i <= j) {
                std::swap(items_[i], items_[j]);
                ++i;
                --j;
            }
        }
        if (left < j)
            QuickSort(left, j);
        left = i;
    }
}

void TLongIntListCom::SetSorted(bool sorted) {
    if (sorted == sorted_)
        return;
    if (sorted)
        Sort();
    sorted_ = sorted;
}

void TLongIntListCom::BeginUpdate() {
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TLongIntListCom::EndUpdate() {
    --updateCount_;
    if (updateCount_ == 0)
        SetUpdateState(false);
}

} // namespace qarn
