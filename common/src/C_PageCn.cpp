#include "qarn/C_PageCn.h"

namespace qarn {

bool TPageControlModel::CanChange(bool baseAnswer,
                                  const std::vector<TEntryField*>& fieldsOnActivePage) {
    bool answer = baseAnswer;
    if (answer && ValidateOnPageChange && Controller)
        for (TEntryField* field : fieldsOnActivePage)
            if (!Controller->ValidateField(*field)) {
                answer = false;
                break;
            }
    if (answer && OnUserValidatePage && DoUserValidatePage() != 0)
        answer = false;
    return answer;
}

int TPageControlModel::FindNextPage(int current, const std::vector<bool>& tabVisible,
                                    bool forward) {
    const int count = static_cast<int>(tabVisible.size());
    if (count == 0)
        return -1;
    const int start = current >= 0 && current < count ? current : (forward ? count - 1 : 0);
    int index = start;
    do {
        index = forward ? (index + 1) % count : (index + count - 1) % count;
        if (tabVisible[index])
            return index;
    } while (index != start);
    return -1;
}

std::uint16_t TPageControlModel::DoUserValidatePage() {
    std::uint16_t code = 0;
    if (OnUserValidatePage)
        OnUserValidatePage(code);
    return code;
}

} // namespace qarn
