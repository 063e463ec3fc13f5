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

std::uint16_t TPageControlModel::DoUserValidatePage() {
    std::uint16_t code = 0;
    if (OnUserValidatePage)
        OnUserValidatePage(code);
    return code;
}

} // namespace qarn
