// The list of the application's open model windows, which answers which of
// them is active and announces a change of the active model on the
// notification hub, and the remembered choices: named integers in which
// forms keep their choices while the application runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {
class TMDIinfo;
struct TModelView;
} // namespace morvane

namespace appc {

// No model window is active.
inline constexpr std::int32_t kNoActiveModel = -1;

class TModelWindowList {
public:
    // Views are borrowed: a window's view is added when it opens and removed
    // before it ends.
    void Add(morvane::TModelView* view);
    void Remove(morvane::TModelView* view);
    int Count() const { return static_cast<int>(views_.size()); }

    // The first view whose window is the active one; -1 when none is.
    int FindActiveIndex() const;
    // A new copy of the view's settings, owned by the caller; null outside
    // the list.
    morvane::TMDIinfo* GetInfoCopy(int index) const;
    morvane::TMDIinfo* GetActiveInfoCopy() const;
    // The active view itself (null when none is). When its model (-1 without
    // one) differs from the one last announced, the hub hears that the
    // active model is changing, the new id is kept, and then that it has
    // changed.
    morvane::TModelView* GetActiveMDIInfo();

    // The model last announced; -1 until a window was active.
    std::int32_t ActiveModelId = kNoActiveModel;

private:
    std::vector<morvane::TModelView*> views_;
};

// The application's list. The update program opens no model window, so it
// stays empty there.
TModelWindowList& ModelWindowList();

// Named integers; names are compared without regard to letter case.
class TChoiceValues {
public:
    // Replaces the value of a name, or adds the name with the value.
    void SetChoiceValue(const std::string& name, std::int32_t value);
    // False, leaving value untouched, for a name not set.
    bool GetChoiceValue(const std::string& name, std::int32_t& value) const;
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<std::pair<std::string, std::int32_t>> entries_;
};

// The application's remembered choices, empty at start.
TChoiceValues& ChoiceValues();

} // namespace appc
