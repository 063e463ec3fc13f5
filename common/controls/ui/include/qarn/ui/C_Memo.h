// The maker's memo: shows its controller's read-only colours when read-only.
#pragma once

#include "qarn/C_Memo.h"

#include <QPlainTextEdit>

namespace qarn {

class TQarnMemo : public QPlainTextEdit {
public:
    // The form of parent must hold an entry-field controller (ENoControllerAssigned).
    explicit TQarnMemo(QWidget* parent);

    void SetReadOnly(bool value);
    bool ReadOnly() const { return model_.ReadOnly(); }

private:
    void ApplyColors();

    TMemoModel model_;
};

} // namespace qarn
