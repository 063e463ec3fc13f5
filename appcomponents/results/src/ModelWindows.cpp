/*
 * Keeps one program-wide list of open model views and a program-wide store of named integer
 * choices. TModelWindowList finds the active view with morvane::IsActiveModelWindow, hands out
 * owned copies of a view's MDI info, and tracks ActiveModelId, telling the main hub before and
 * after it changes. TChoiceValues matches names with plat::SameText and keeps one entry per name.
 */
#include "appc/ModelWindows.h"

#include "contracts/elements/GenInfo.h"
#include "morvane/MainHub.h"
#include "morvane/ZTaElement.h"
#include "plat/Text.h"

#include <algorithm>

namespace appc {

void TModelWindowList::Add(morvane::TModelView* view) {
    views_.push_back(view);
}

void TModelWindowList::Remove(morvane::TModelView* view) {
    // Erases every occurrence of the pointer, so a view added twice is removed in full.
    std::erase(views_, view);
}

int TModelWindowList::FindActiveIndex() const {
    for (int i = 0; i < Count(); ++i)
        if (morvane::IsActiveModelWindow(*views_[i]))
            return i;
    return -1;
}

// The caller owns the returned copy. An out-of-range index, such as -1 from FindActiveIndex, or a
// view without MdiInfo gives null.
morvane::TMDIinfo* TModelWindowList::GetInfoCopy(int index) const {
    if (index < 0 || index >= Count() || !views_[index]->MdiInfo)
        return nullptr;
    auto* copy = new morvane::TMDIinfo();
    copy->Assign(*views_[index]->MdiInfo);
    return copy;
}

morvane::TMDIinfo* TModelWindowList::GetActiveInfoCopy() const {
    return GetInfoCopy(FindActiveIndex());
}

// No active view, or one without MdiInfo, counts as kNoActiveModel. The hub hears "changing"
// before ActiveModelId is updated and "changed" after, and only when the id differs.
morvane::TModelView* TModelWindowList::GetActiveMDIInfo() {
    const int index = FindActiveIndex();
    morvane::TModelView* view = index >= 0 ? views_[index] : nullptr;
    const std::int32_t modelId = view && view->MdiInfo
                                     ? view->MdiInfo->Values[morvane::TMDIinfo::kModelIdValue]
                                     : kNoActiveModel;
    if (modelId != ActiveModelId) {
        morvane::MainComHub().NotifyActiveModelChanging(modelId);
        ActiveModelId = modelId;
        morvane::MainComHub().NotifyActiveModelChanged(modelId);
    }
    return view;
}

TModelWindowList& ModelWindowList() {
    static TModelWindowList list;
    return list;
}

void TChoiceValues::SetChoiceValue(const std::string& name, std::int32_t value) {
    // Updates the first entry whose name matches ignoring case, otherwise appends, so repeated
    // names never pile up.
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& entry) { return plat::SameText(entry.first, name); });
    if (found != entries_.end())
        found->second = value;
    else
        entries_.emplace_back(name, value);
}

bool TChoiceValues::GetChoiceValue(const std::string& name, std::int32_t& value) const {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& entry) { return plat::SameText(entry.first, name); });
    // On a miss, value is left as the caller passed it.
    if (found == entries_.end())
        return false;
    value = found->second;
    return true;
}

TChoiceValues& ChoiceValues() {
    static TChoiceValues values;
    return values;
}

} // namespace appc
