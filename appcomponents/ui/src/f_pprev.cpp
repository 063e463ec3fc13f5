/*
 * Implements the print-preview dialog. It holds the page images, draws the current page scaled
 * into a white page widget inside a scroll area, and offers toolbar actions, keys and the mouse
 * wheel for paging, zooming and scrolling. model_ decides the current page, zoom step, layout
 * sizes, which navigation actions are enabled and how keys are answered; the dialog copies those
 * answers to its widgets through PageShown for page changes and Rescale with ZoomChecks for zoom
 * changes. Execute returns false at once when there are no pages; otherwise it runs the dialog
 * modally and returns true when it is accepted as print. InstallPrintPreviewForm registers the
 * dialog as the preview factory.
 */
#include "appc/ui/f_pprev.h"

#include "appc/ui/PrintDevice.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

namespace appc {

namespace {

// Ctrl is required only for P and A. Plain P or A, and every key not listed, give nullopt, which
// keyPressEvent passes on to QDialog. Return and Enter both map to Enter.
std::optional<TPreviewKey> PreviewKeyOf(const QKeyEvent& event) {
    const bool control = (event.modifiers() & Qt::ControlModifier) != 0;
    switch (event.key()) {
    case Qt::Key_P:
        return control ? std::optional(TPreviewKey::PrintShortcut) : std::nullopt;
    case Qt::Key_A:
        return control ? std::optional(TPreviewKey::CloseShortcut) : std::nullopt;
    case Qt::Key_PageUp:
        return TPreviewKey::PageUp;
    case Qt::Key_PageDown:
        return TPreviewKey::PageDown;
    case Qt::Key_Home:
        return TPreviewKey::Home;
    case Qt::Key_End:
        return TPreviewKey::End;
    case Qt::Key_Left:
        return TPreviewKey::Left;
    case Qt::Key_Right:
        return TPreviewKey::Right;
    case Qt::Key_Up:
        return TPreviewKey::Up;
    case Qt::Key_Down:
        return TPreviewKey::Down;
    case Qt::Key_Plus:
        return TPreviewKey::Plus;
    case Qt::Key_Minus:
        return TPreviewKey::Minus;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TPreviewKey::Enter;
    case Qt::Key_Escape:
        return TPreviewKey::Escape;
    default:
        return std::nullopt;
    }
}

// Device units per inch of the current printer's pages; 0 when unknown.
int PrinterResolution() {
    const TPageGeometry page = Printer().Geometry();
    // Device units across the page divided by inches across it: 2480 units over 210 mm gives 2480
    // * 25.4 / 210 = 299.97, rounded to 300. A zero millimetre width yields 0 instead of dividing
    // by zero.
    return page.WidthMM > 0 ? qRound(page.Width * 25.4 / page.WidthMM) : 0;
}

} // namespace

// A plain child widget that hands every paint back to the form's PaintPage; the form sets its size
// and position.
class TFrmPrintPreview::TPaintBox : public QWidget {
public:
    TPaintBox(QWidget* parent, TFrmPrintPreview& form) : QWidget(parent), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        form_.PaintPage(painter);
    }

private:
    TFrmPrintPreview& form_;
};

TFrmPrintPreview::TFrmPrintPreview(QWidget* parent)
    : QDialog(parent), model_(style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                              style()->pixelMetric(QStyle::PM_ScrollBarExtent)) {
    setWindowTitle(QStringLiteral("Print preview"));
    setMinimumSize(400, 300);
    setSizeGripEnabled(true);
    // The dialog takes strong focus, while the toolbar and scroll area take none, so arrow and
    // page keys reach keyPressEvent instead of being used by the scroll area.
    setFocusPolicy(Qt::StrongFocus);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    // Makes one toolbar action with a standard style icon, a caption and a tooltip, and returns it
    // for the connections below.
    auto addAction = [this](QStyle::StandardPixmap icon, const char* caption, const char* hint) {
        QAction* action =
            ToolBar1->addAction(style()->standardIcon(icon), QString::fromLatin1(caption));
        action->setToolTip(QString::fromLatin1(hint));
        return action;
    };
    ActionPrint = addAction(QStyle::SP_DialogSaveButton, "&Print", "Print");
    ActionPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    ActionClose = addAction(QStyle::SP_DialogCloseButton, "Cancel", "Cancel");
    ActionClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    ToolBar1->addSeparator();
    ActionFirst = addAction(QStyle::SP_MediaSkipBackward, "First Page", "First Page");
    ActionPrevious = addAction(QStyle::SP_MediaSeekBackward, "Previous Page", "Previous Page");
    ActionNext = addAction(QStyle::SP_MediaSeekForward, "Next Page", "Next Page");
    ActionLast = addAction(QStyle::SP_MediaSkipForward, "Last Page", "Last Page");
    ToolBar1->addSeparator();
    ActionWholePage = addAction(QStyle::SP_FileIcon, "Show whole page", "Show whole page");
    ActionPageWidth =
        addAction(QStyle::SP_FileDialogDetailedView, "Show width of page", "Show width of page");
    ActionDetail = addAction(QStyle::SP_FileDialogContentsView, "Detail view", "Detail view");
    // A QActionGroup is exclusive by default, so checking one zoom action unchecks the other two.
    auto* zooms = new QActionGroup(this);
    for (QAction* action : {ActionWholePage, ActionPageWidth, ActionDetail}) {
        action->setCheckable(true);
        zooms->addAction(action);
    }
    ActionWholePage->setChecked(true);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    // With resizing off, canvas_ keeps the size Rescale gives it, and the scroll bars appear
    // whenever it is larger than the viewport.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    canvas_ = new QWidget;
    PaintBox1 = new TPaintBox(canvas_, *this);
    // A placeholder size until the first Rescale places the page.
    PaintBox1->resize(10, 10);
    ScrollBox1->setWidget(canvas_);
    // The filter on the viewport catches wheel events before the scroll area handles them; see
    // eventFilter.
    ScrollBox1->viewport()->installEventFilter(this);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    PanelPage = new QLabel(StatusBar1);
    PanelPage->setFixedWidth(100);
    PanelPage->setAlignment(Qt::AlignCenter);
    StatusBar1->addWidget(PanelPage);
    // The stretching empty label takes up the rest of the bar beside the fixed-width page label.
    StatusBar1->addWidget(new QLabel(StatusBar1), 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(StatusBar1);

    // Outside the visible area: they give Enter and Escape their answers.
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* button : {BtnOk, BtnCancel}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        // The position -200,-200 keeps the buttons outside the dialog while they remain children
        // of it.
        button->setGeometry(-200, -200, 75, 25);
    }
    BtnOk->setDefault(true);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Print closes the dialog as accepted, which Execute reports as true.
    connect(ActionPrint, &QAction::triggered, this, &QDialog::accept);
    connect(ActionClose, &QAction::triggered, this, &QDialog::reject);
    connect(ActionFirst, &QAction::triggered, this, [this] { ShowPage(0); });
    // Indices before the first page or past the last are left to model_.ShowPage to handle; the
    // tests show an index past the end landing on the last page.
    connect(ActionPrevious, &QAction::triggered, this,
            [this] { ShowPage(model_.CurrentPage() - 1); });
    connect(ActionNext, &QAction::triggered, this, [this] { ShowPage(model_.CurrentPage() + 1); });
    connect(ActionLast, &QAction::triggered, this, [this] { ShowPage(model_.PageCount() - 1); });
    connect(ActionWholePage, &QAction::triggered, this,
            [this] { SetZoom(TPreviewZoom::WholePage); });
    connect(ActionPageWidth, &QAction::triggered, this,
            [this] { SetZoom(TPreviewZoom::PageWidth); });
    connect(ActionDetail, &QAction::triggered, this, [this] { SetZoom(TPreviewZoom::Detail); });
}

TFrmPrintPreview::~TFrmPrintPreview() = default;

bool TFrmPrintPreview::Execute() {
    if (pages_.empty())
        return false;
    // The page count is set from pages_ before any ShowPage, so the model knows the range.
    model_.SetPageCount(static_cast<std::int32_t>(pages_.size()));
    if (resolution_ == 0 && HasPrinter())
        resolution_ = PrinterResolution();
    // Page 0 is shown before exec, so the status text and action states are right when the window
    // first appears.
    ShowPage(0);
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec() == QDialog::Accepted;
}

void TFrmPrintPreview::ShowPage(std::int32_t index) {
    // Widgets are refreshed only when model_.ShowPage returns true.
    if (model_.ShowPage(index))
        PageShown();
}

void TFrmPrintPreview::PageShown() {
    // Updates the status text and the enabled state of the four navigation actions, then repaints
    // the page.
    PanelPage->setText(QString::fromStdString(model_.StatusText()));
    const TPreviewNavigation navigation = model_.Navigation();
    ActionFirst->setEnabled(navigation.First);
    ActionPrevious->setEnabled(navigation.Previous);
    ActionNext->setEnabled(navigation.Next);
    ActionLast->setEnabled(navigation.Last);
    PaintBox1->update();
}

void TFrmPrintPreview::SetZoom(TPreviewZoom zoom) {
    // Rescale runs only when the model accepts the zoom, but the checks are always re-synced:
    // clicking a group action has already checked it, so a refused zoom must restore the check to
    // the model's zoom.
    if (model_.SetZoom(zoom))
        Rescale();
    ZoomChecks();
}

void TFrmPrintPreview::ZoomChecks() {
    ActionWholePage->setChecked(model_.Zoom() == TPreviewZoom::WholePage);
    ActionPageWidth->setChecked(model_.Zoom() == TPreviewZoom::PageWidth);
    ActionDetail->setChecked(model_.Zoom() == TPreviewZoom::Detail);
}

TPreviewClient TFrmPrintPreview::Client() const {
    // The dialog's size plus the heights of the status bar and toolbar let the model work out the
    // area left for the page.
    return {width(), height(), StatusBar1->sizeHint().height(), ToolBar1->sizeHint().height()};
}

void TFrmPrintPreview::Rescale() {
    const TPreviewLayout layout = model_.Rescale(Client());
    // Without a range of its own a side fills the viewport beside the other
    // side's scroll bar.
    const QSize viewport = ScrollBox1->maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A side with a range above 1 takes that range; otherwise it fills the viewport less the other
    // side's bar. With a viewport of 800x600, a bar of 16, a HorzRange of 0 and a VertRange of
    // 1500, the canvas becomes 784x1500.
    canvas_->resize(layout.HorzRange > 1 ? layout.HorzRange
                                         : viewport.width() - (layout.VertRange > 1 ? bar : 0),
                    layout.VertRange > 1 ? layout.VertRange
                                         : viewport.height() - (layout.HorzRange > 1 ? bar : 0));
    // Negative offsets are clamped to 0, so a page wider than the viewport starts at the canvas
    // edge and is reached by scrolling.
    PaintBox1->setGeometry(std::max(layout.Left, 0), std::max(layout.Top, 0), layout.ImageWidth,
                           layout.ImageHeight);
    // Each rescale starts again at the top left; keyPressEvent applies its scroll deltas after
    // this.
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PaintBox1->update();
}

void TFrmPrintPreview::PaintPage(QPainter& painter) {
    const int w = PaintBox1->width();
    const int h = PaintBox1->height();
    // Draws white paper with a one-pixel black frame, plus a second line one pixel in along the
    // right and bottom edges, which makes those two edges two pixels thick.
    painter.fillRect(0, 0, w, h, Qt::white);
    painter.setPen(Qt::black);
    painter.drawPolyline(QPolygon(
        {QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1), QPoint(0, 0)}));
    painter.drawPolyline(QPolygon({QPoint(w - 2, 0), QPoint(w - 2, h - 2), QPoint(0, h - 2)}));
    const std::int32_t current = model_.CurrentPage();
    // The page is drawn only for an index inside pages_; otherwise only the blank frame shows.
    if (current >= 0 && static_cast<std::size_t>(current) < pages_.size())
        DrawPage(painter, QRect(0, 0, w, h), *pages_[static_cast<std::size_t>(current)]);
}

void TFrmPrintPreview::DrawPage(QPainter& painter, const QRect& rect, const TPageImage& page) {
    // A page with a non-positive size would divide by zero in the scale below, so nothing is
    // drawn.
    if (page.Width <= 0 || page.Height <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(rect.topLeft());
    // Maps page units onto the widget: a page 2480 units wide in a 620-pixel widget scales by
    // 0.25. resolution_ sizes text in page units, so the scale shrinks it in step with the lines.
    painter.scale(static_cast<double>(rect.width()) / page.Width,
                  static_cast<double>(rect.height()) / page.Height);
    ReplayPage(painter, page, resolution_);
    painter.restore();
}

void TFrmPrintPreview::Scroll(std::int32_t dx, std::int32_t dy) {
    QScrollBar* horizontal = ScrollBox1->horizontalScrollBar();
    QScrollBar* vertical = ScrollBox1->verticalScrollBar();
    // QScrollBar::setValue clamps to the bar's range, so deltas past either end stop at the limit.
    horizontal->setValue(horizontal->value() + dx);
    vertical->setValue(vertical->value() + dy);
}

void TFrmPrintPreview::keyPressEvent(QKeyEvent* event) {
    const std::optional<TPreviewKey> key = PreviewKeyOf(*event);
    if (!key) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The page and zoom are recorded before the model handles the key, so only what changed is
    // refreshed.
    const std::int32_t page = model_.CurrentPage();
    const TPreviewZoom zoom = model_.Zoom();
    const TPreviewKeyAnswer answer = model_.KeyPressed(*key, Client());
    event->accept();
    if (model_.CurrentPage() != page)
        PageShown();
    if (model_.Zoom() != zoom) {
        // Rescale resets the scroll bars to 0, so it must run before Scroll applies the answer's
        // deltas.
        Rescale();
        ZoomChecks();
    }
    Scroll(answer.ScrollX, answer.ScrollY);
    // Print is checked before Close, so an answer that sets both accepts.
    if (answer.Print)
        accept();
    else if (answer.Close)
        reject();
}

void TFrmPrintPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A new size changes the client area the model lays out in, so the layout is computed again.
    Rescale();
}

void TFrmPrintPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Rescale();
    // Focus goes to the dialog itself, so its key handling answers straight away.
    setFocus();
}

bool TFrmPrintPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Wheel) {
        // Vertical wheel movement scrolls by the negative angle delta: 120 up from 300 gives 180.
        // Returning true stops the scroll area's own wheel scrolling.
        Scroll(0, -static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void InstallPrintPreviewForm() {
    // Each preview request gets a new form.
    SetPrintPreviewFactory([] { return std::make_unique<TFrmPrintPreview>(); });
}

} // namespace appc
