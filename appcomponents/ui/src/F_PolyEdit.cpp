// What the tool window does lives in TfrmPolyEdit, which the widget reports
// every click to.
#include "appc/ui/F_PolyEdit.h"

#include "appc/PolyEdit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

namespace appc {
namespace {

// A floating tool window that stays above other windows. It holds an Average/Intersection choice,
// hidden at first, and Done/Cancel buttons. Every click is passed on to the shared
// PolyEditWindow() object and not handled here.
class TPolyEditWidget : public QWidget {
public:
    // With no parent the widget is its own top-level window; the child widgets and layouts are
    // parented to it and are freed with it.
    TPolyEditWidget() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
        setWindowTitle(QStringLiteral("Polyline edit"));
        auto* layout = new QVBoxLayout(this);
        option_ = new QWidget(this);
        auto* optionLayout = new QVBoxLayout(option_);
        average_ = new QRadioButton(QStringLiteral("Average"), option_);
        intersection_ = new QRadioButton(QStringLiteral("Intersection"), option_);
        optionLayout->addWidget(average_);
        optionLayout->addWidget(intersection_);
        layout->addWidget(option_);
        auto* buttons = new QHBoxLayout;
        auto* done = new QPushButton(QStringLiteral("Done"), this);
        QFont bold = done->font();
        bold.setBold(true);
        done->setFont(bold);
        done->setToolTip(QStringLiteral("Save changes from editing session"));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setToolTip(QStringLiteral("Cancel changes from editing session"));
        buttons->addWidget(done);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // The option group starts hidden and is shown only when the view is told to through
        // SetOptionVisible.
        option_->hide();
        resize(140, 78);

        // The lambdas capture nothing and call PolyEditWindow() on each click, so they act on
        // whatever that call returns at that moment.
        connect(done, &QPushButton::clicked, [] { PolyEditWindow().btnDoneClick(); });
        connect(cancel, &QPushButton::clicked, [] { PolyEditWindow().btnCancelClick(); });
        // clicked is emitted on user activation and not by setChecked, so SetIntersection checking
        // a button from code does not call OptionClick back.
        connect(average_, &QRadioButton::clicked, [] { PolyEditWindow().OptionClick(false); });
        connect(intersection_, &QRadioButton::clicked, [] { PolyEditWindow().OptionClick(true); });
    }

    void SetOptionVisible(bool visible) { option_->setVisible(visible); }
    // Checking one radio button unchecks the other, because both share the option_ parent and
    // radio buttons are exclusive within their parent.
    void SetIntersection(bool intersection) {
        (intersection ? intersection_ : average_)->setChecked(true);
    }

protected:
    // Closing only hides the window.
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps Qt from closing the window; hiding it is left to
        // PolyEditWindow().Hide().
        event->ignore();
        PolyEditWindow().Hide();
    }

private:
    QWidget* option_;
    QRadioButton* average_;
    QRadioButton* intersection_;
};

// Holds the widget by value, so the tool window lives as long as the view object the factory
// returns.
class TQtPolyEditView : public TPolyEditWindowView {
public:
    void SetVisible(bool visible) override { widget_.setVisible(visible); }
    void MoveTo(int left, int top) override { widget_.move(left, top); }
    void SetOptionVisible(bool visible) override { widget_.SetOptionVisible(visible); }
    void SetIntersection(bool intersection) override { widget_.SetIntersection(intersection); }

private:
    TPolyEditWidget widget_;
};

} // namespace

// The factory makes a new view, and with it a new tool window, each time it is called.
void InstallPolyEditWindow() {
    SetPolyEditViewFactory([] { return std::make_unique<TQtPolyEditView>(); });
}

} // namespace appc
