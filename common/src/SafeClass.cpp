#include "qarn/SafeClass.h"

#include <algorithm>

namespace qarn {

void RaiseListIndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// ---------------------------------------------------------------------------

void TZtList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
}

void* TZtList::Get(int index) const {
    CheckIndex(index);
    return items_[index];
}

void TZtList::Put(int index, void* item) {
    CheckIndex(index);
    items_[index] = item;
}

int TZtList::Add(void* item) {
    items_.push_back(item);
    return Count() - 1;
}

void TZtList::SetCapacity(int capacity) {
    items_.reserve(static_cast<std::size_t>(std::max(capacity, Count())));
}

void TZtList::Insert(int index, void* item) {
    if (index < 0 || index > Count())
        RaiseListIndexError(index);
    items_.insert(items_.begin() + index, item);
}

void TZtList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

int TZtList::IndexOf(const void* item) const {
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

int TZtList::Remove(const void* item) {
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void TZtList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(items_[index1], items_[index2]);
}

void TZtList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    void* item = items_[curIndex];
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, item);
}

void TZtList::Release() {
    delete this;
}

// ---------------------------------------------------------------------------

void TZtStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
}

const std::string& TZtStringList::Get(int index) const {
    CheckIndex(index);
    return items_[index].Text;
}

void TZtStringList::Put(int index, const std::string& text) {
    CheckIndex(index);
    items_[index].Text = text;
}

void* TZtStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[index].Object;
}

void TZtStringList::PutObject(int index, void* object) {
    CheckIndex(index);
    items_[index].Object = object;
}

int TZtStringList::AddObject(const std::string& text, void* object) {
    items_.push_back({text, object});
    return Count() - 1;
}

void TZtStringList::Insert(int index, const std::string& text) {
    if (index < 0 || index > Count())
        RaiseListIndexError(index);
    items_.insert(items_.begin() + index, Item{text, nullptr});
}

void TZtStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

int TZtStringList::IndexOf(const std::string& text) const {
    const auto sameText = [&text](const Item& item) {
        return std::equal(item.Text.begin(), item.Text.end(), text.begin(), text.end(),
                          [](char a, char b) {
                              const auto lower = [](char c) {
                                  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                              };
                              return lower(a) == lower(b);
                          });
    };
    const auto found = std::find_if(items_.begin(), items_.end(), sameText);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

std::string TZtStringList::GetText() const {
    std::string text;
    for (const Item& item : items_)
        text += item.Text + "\r\n";
    return text;
}

void TZtStringList::SetText(const std::string& text) {
    items_.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            items_.push_back({text.substr(pos), nullptr});
            break;
        }
        items_.push_back({text.substr(pos, end - pos), nullptr});
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

void TZtStringList::Release() {
    delete this;
}

} // namespace qarn
