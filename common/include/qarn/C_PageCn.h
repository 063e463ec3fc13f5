// The rule of the maker's page control: a page may not be left while an entry
// field on it is invalid, or while the form's own page validation refuses.
#pragma once

#include "qarn/C_QARN.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qarn {

class TPageControlModel {
public:
    TqarnController* Controller = nullptr;
    bool ValidateOnPageChange = false;
    // The form's own page validation; leaves a non-zero code to refuse.
    std::function<void(std::uint16_t& code)> OnUserValidatePage;

    // May the active page be left? The page control's own answer is baseAnswer;
    // fieldsOnActivePage holds the entry fields whose parent is the active
    // page, in the form's order (the first invalid one shows its error).
    bool CanChange(bool baseAnswer, const std::vector<TEntryField*>& fieldsOnActivePage);
    // The page after (or before) current among those whose tab is visible,
    // going round at the ends; -1 when no tab is visible.
    static int FindNextPage(int current, const std::vector<bool>& tabVisible, bool forward);
    // The code OnUserValidatePage leaves, 0 when it is not set.
    std::uint16_t DoUserValidatePage();
};

} // namespace qarn
