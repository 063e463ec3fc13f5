/*
 * Builds the report setup dialog in Qt: a page control with a headers-and-footers tab and a page
 * setup tab (printer, margins, orientation, fonts), and a row of buttons whose slots come from the
 * model. Settings strings are CP1252, so text crossing into Qt goes through FromCp1252 and
 * ToCp1252. The constructor builds the widgets, then PlaceButtons and LoadSettings fill them from
 * the ini files, the program identity and the current time. Execute places the buttons again and
 * runs the dialog modally, and the model turns the way it closed into the result. Print and
 * Preview pass the combo's printer index to the model, which reads the widgets back through
 * Settings().
 */
#include "appc/ui/F_RepSet.h"

#include "plat/Text.h"
#include "qarn/L_Identity.h"
#include "qarn/L_Ini.h"
#include "qarn/ui/C_PageCn.h"
#include "qarn/ui/C_QARN.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace appc {

namespace {

QString FromCp1252(const std::string& text) {
    return QString::fromStdString(plat::Cp1252ToUtf8(text));
}

std::string ToCp1252(const QString& text) {
    return plat::Utf8ToCp1252(text.toStdString());
}

// Validation takes whatever MarginError reports for the current text; an empty message means the
// margin is valid.
class TMarginEditModel : public qarn::TStringEditModel {
protected:
    bool ValidateText(std::string& error) const override {
        error = MarginError(Text());
        return error.empty();
    }
};

// Up and down buttons beside an edit; pressing one focuses the edit first.
QWidget* SpinButtons(QWidget* parent, QWidget* edit, std::function<void(bool up)> spin) {
    // No margins or spacing, so the two 16x11 arrows stack into a 22-pixel-high column beside the
    // edit.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const bool up : {true, false}) {
        auto* button = new QToolButton(box);
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        // The arrows never take focus; the click moves focus into the edit before spinning, so the
        // edit is the focused widget when its value changes and gets the focus-out handling when
        // the user leaves it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        // The box is the connection's context object, so the connection ends when the box is
        // destroyed.
        QObject::connect(button, &QToolButton::clicked, box, [edit, spin, up] {
            edit->setFocus();
            spin(up);
        });
        layout->addWidget(button);
    }
    return box;
}

// A list box the user reads but does not edit, in the button face colour.
QListWidget* ReadOnlyList(QWidget* parent, bool singleLine) {
    auto* list = new QListWidget(parent);
    list->setFocusPolicy(Qt::NoFocus);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    QPalette palette = list->palette();
    // The list background (Base) is given the button face colour.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    list->setPalette(palette);
    if (singleLine) {
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Single-line height is one text line plus both frame edges plus 4 pixels; for example, a
        // 13-pixel line height and a 1-pixel frame give 13 + 2 + 4 = 19.
        list->setFixedHeight(list->fontMetrics().height() + 2 * list->frameWidth() + 4);
    }
    return list;
}

void SetLines(QListWidget* list, const std::vector<std::string>& lines) {
    list->clear();
    for (const std::string& line : lines)
        list->addItem(FromCp1252(line));
}

std::vector<std::string> Lines(const QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(ToCp1252(list->item(i)->text()));
    return lines;
}

// Returns an empty string for an empty list. Only the first item is read, and SetFooter puts
// exactly one line in each footer list.
std::string FirstLine(const QListWidget* list) {
    return list->count() > 0 ? ToCp1252(list->item(0)->text()) : std::string();
}

// Every installed family, paired with whether it is fixed pitch; the constructor hands this to
// MakeFontLists to build fonts_.
std::vector<TFontFamily> DesktopFontFamilies() {
    std::vector<TFontFamily> families;
    for (const QString& family : QFontDatabase::families())
        families.push_back({family.toStdString(), QFontDatabase::isFixedPitch(family)});
    return families;
}

// Appends without clearing first, and is called once per combo in the constructor.
void FillCombo(QComboBox* combo, const std::vector<std::string>& items) {
    for (const std::string& item : items)
        combo->addItem(QString::fromStdString(item));
}

// The current date and time in the system's short date and long time form.
std::string NowText() {
    // The date is in the system locale's short form and the time is a fixed 24-hour HH:mm:ss, so a
    // time part reads like 14:07:09 whatever the locale.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return ToCp1252(locale.toString(now.date(), QLocale::ShortFormat) + ' ' +
                    now.time().toString(QStringLiteral("HH:mm:ss")));
}

} // namespace

// The edit owns a TMarginEditModel, so its validation is MarginError's.
TMarginEdit::TMarginEdit(QWidget* parent)
    : qarn::TqarnCustomEdit(parent, std::make_unique<TMarginEditModel>()) {}

void TMarginEdit::Spin(bool up) {
    // SpinMarginText works out the next text from the current text and the direction.
    Model().SetText(SpinMarginText(Model().Text(), up));
}

void TMarginEdit::keyPressEvent(QKeyEvent* event) {
    // Up and Down spin the value instead of reaching the base edit; the event is accepted so it
    // goes no further. Other keys get the base behaviour.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Spin(event->key() == Qt::Key_Up);
        event->accept();
        return;
    }
    qarn::TqarnCustomEdit::keyPressEvent(event);
}

void TMarginEdit::focusOutEvent(QFocusEvent* event) {
    // The base class handles the focus loss first; after that the text is rewritten to its
    // normalised form.
    qarn::TqarnCustomEdit::focusOutEvent(event);
    Model().SetText(NormalisedMarginText(Model().Text()));
}

TFontSizeEdit::TFontSizeEdit(QWidget* parent) : qarn::TqarnIntegerEdit(parent) {
    // The edit's range is kMinFontSize to kMaxFontSize; Spin sets whatever value SpinFontSize
    // returns for the current value.
    Edit().SetMinValue(kMinFontSize);
    Edit().SetMaxValue(kMaxFontSize);
}

void TFontSizeEdit::Spin(bool up) {
    Edit().SetValue(SpinFontSize(Edit().Value(), up));
}

void TFontSizeEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Spin(event->key() == Qt::Key_Up);
        event->accept();
        return;
    }
    qarn::TqarnIntegerEdit::keyPressEvent(event);
}

// The model reads the current settings through the Settings() callback, which reads widgets that
// are only created later in this body. The callback can therefore be used only once construction
// has finished.
TReportSetup::TReportSetup(TPrinterList& printers, QWidget* parent)
    : QDialog(parent), fonts_(MakeFontLists(DesktopFontFamilies())),
      model_(printers, [this] { return Settings(); }) {
    setWindowTitle(QStringLiteral("Print Model"));
    // Ok calls FindController(this)->ValidateForm, so this must have run before any OK click.
    qarn::EnsureController(this);

    BtnPrint = new QPushButton(QStringLiteral("&Print"), this);
    BtnPreview = new QPushButton(QStringLiteral("P&review"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    // With autoDefault off, focusing a button does not make it the Enter default; the only default
    // is the one PlaceButtons sets on Print.
    for (QPushButton* button : {BtnPrint, BtnPreview, BtnCancel, BtnHelp, BtnOk})
        button->setAutoDefault(false);
    // Leaving an edit for Cancel does not validate it.
    BtnCancel->setProperty("qarnSkipValidation", true);

    QarnPageControl1 = new qarn::TqarnPageControl(this);
    // Switching tabs does not validate the page being left; the whole form is validated in Ok.
    QarnPageControl1->Model().ValidateOnPageChange = false;

    // --- Headers and Footers ---
    auto* headers = new QWidget(QarnPageControl1);
    EditHeaderTopLeft = new qarn::TqarnStringEdit(headers);
    EditHeaderTopRight = new qarn::TqarnStringEdit(headers);
    EditHeaderBottomLeft = new qarn::TqarnStringEdit(headers);
    EditHeaderBottomRight = new qarn::TqarnStringEdit(headers);
    // Left header fields take up to 80 characters and right ones up to 60.
    EditHeaderTopLeft->setMaxLength(80);
    EditHeaderTopRight->setMaxLength(60);
    EditHeaderBottomLeft->setMaxLength(80);
    EditHeaderBottomRight->setMaxLength(60);
    // The footer lists are one line high and are filled by LoadSettings. The table header and
    // footer lists are multi-line and are filled through SetTableHeader and SetTableFooter.
    LstFooterLeft = ReadOnlyList(headers, true);
    LstFooterRight = ReadOnlyList(headers, true);
    LstTableHeader = ReadOnlyList(headers, false);
    LstTableFooter = ReadOnlyList(headers, false);
    auto* headerGrid = new QGridLayout(headers);
    headerGrid->addWidget(new QLabel(QStringLiteral("Page header:"), headers), 0, 0);
    headerGrid->addWidget(EditHeaderTopLeft, 0, 1);
    headerGrid->addWidget(EditHeaderTopRight, 0, 2);
    headerGrid->addWidget(EditHeaderBottomLeft, 1, 1);
    headerGrid->addWidget(EditHeaderBottomRight, 1, 2);
    headerGrid->addWidget(new QLabel(QStringLiteral("Page footer:"), headers), 2, 0);
    headerGrid->addWidget(LstFooterLeft, 2, 1);
    headerGrid->addWidget(LstFooterRight, 2, 2);
    headerGrid->addWidget(new QLabel(QStringLiteral("Table header:"), headers), 3, 0, Qt::AlignTop);
    headerGrid->addWidget(LstTableHeader, 3, 1, 1, 2);
    headerGrid->addWidget(new QLabel(QStringLiteral("Table footer:"), headers), 4, 0, Qt::AlignTop);
    headerGrid->addWidget(LstTableFooter, 4, 1, 1, 2);
    // Extra width is shared 4:3 between the left and right columns.
    headerGrid->setColumnStretch(1, 4);
    headerGrid->setColumnStretch(2, 3);
    QarnPageControl1->addTab(headers, QStringLiteral("Headers and Footers"));

    // --- Page setup ---
    auto* setup = new QWidget(QarnPageControl1);
    ComboPrinters = new QComboBox(setup);
    for (const std::string& name : printers.Names())
        ComboPrinters->addItem(QString::fromStdString(name));
    // The combo starts on the printer list's current printer. Its index is what Print, Preview and
    // the close result send to the model.
    ComboPrinters->setCurrentIndex(printers.CurrentIndex());

    auto* margins = new QGroupBox(QStringLiteral("Margins"), setup);
    auto* marginGrid = new QGridLayout(margins);
    int marginCell = 0;
    // marginCell counts margins, placing two per row: margin n goes to row n/2 and column (n%2)*3,
    // filling three columns with label, edit and arrows. Top (0) lands at row 0 col 0, Bottom (1)
    // at row 0 col 3, Left (2) at row 1 col 0 and Right (3) at row 1 col 3.
    auto addMargin = [&](const char* caption) {
        auto* edit = new TMarginEdit(margins);
        // The minimum width fits the text "999 mm" plus 8 pixels.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("999 mm")) + 8);
        const int row = marginCell / 2;
        const int column = (marginCell % 2) * 3;
        marginGrid->addWidget(new QLabel(QString::fromLatin1(caption), margins), row, column);
        marginGrid->addWidget(edit, row, column + 1);
        marginGrid->addWidget(SpinButtons(margins, edit, [edit](bool up) { edit->Spin(up); }), row,
                              column + 2);
        ++marginCell;
        return edit;
    };
    EditTop = addMargin("Top");
    EditBottom = addMargin("Bottom");
    EditLeft = addMargin("Left");
    EditRight = addMargin("Right");

    auto* page = new QGroupBox(QStringLiteral("Page setup"), setup);
    RadioPortrait = new QRadioButton(QStringLiteral("Portrait"), page);
    RadioLandscape = new QRadioButton(QStringLiteral("Landscape"), page);
    // Portrait is the default; LoadSettings switches to the printer's orientation when there is a
    // printer.
    RadioPortrait->setChecked(true);
    ComboPageFont = new QComboBox(page);
    ComboTableFont = new QComboBox(page);
    FillCombo(ComboPageFont, fonts_.PageFonts);
    FillCombo(ComboTableFont, fonts_.TableFonts);
    EditPageFontSize = new TFontSizeEdit(page);
    EditTableFontSize = new TFontSizeEdit(page);
    for (TFontSizeEdit* size : {EditPageFontSize, EditTableFontSize})
        size->setFixedWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("999")) + 8);
    auto* pageGrid = new QGridLayout(page);
    pageGrid->addWidget(new QLabel(QStringLiteral("Orientation:"), page), 0, 0);
    pageGrid->addWidget(RadioPortrait, 0, 1);
    pageGrid->addWidget(RadioLandscape, 0, 2);
    // Each font row puts the label in column 0, the combo across columns 1-2, "Size:" in column 3,
    // the edit in column 4 and the arrows in column 5.
    auto addFontRow = [&](int row, const char* caption, QComboBox* combo, TFontSizeEdit* size) {
        pageGrid->addWidget(new QLabel(QString::fromLatin1(caption), page), row, 0);
        pageGrid->addWidget(combo, row, 1, 1, 2);
        pageGrid->addWidget(new QLabel(QStringLiteral("Size:"), page), row, 3);
        pageGrid->addWidget(size, row, 4);
        pageGrid->addWidget(SpinButtons(page, size, [size](bool up) { size->Spin(up); }), row, 5);
    };
    addFontRow(1, "Page font:", ComboPageFont, EditPageFontSize);
    addFontRow(2, "Table font:", ComboTableFont, EditTableFontSize);

    auto* setupLayout = new QGridLayout(setup);
    setupLayout->addWidget(new QLabel(QStringLiteral("Selected printer:"), setup), 0, 0);
    setupLayout->addWidget(ComboPrinters, 0, 1);
    setupLayout->addWidget(margins, 1, 0);
    setupLayout->addWidget(page, 1, 1);
    QarnPageControl1->addTab(setup, QStringLiteral("Page setup"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(QarnPageControl1, 1);
    buttonGrid_ = new QGridLayout;
    // Buttons occupy slots 0 to 3; column 4 takes all the spare width, which keeps the buttons
    // packed to the left.
    buttonGrid_->setColumnStretch(4, 1);
    layout->addLayout(buttonGrid_);
    // Four fixed places; a hidden button leaves its place empty.
    for (int slot = 0; slot < 4; ++slot)
        buttonGrid_->setColumnMinimumWidth(slot, BtnPrint->sizeHint().width());

    // The printer index is read when the button is clicked, not when the dialog opens.
    connect(BtnPrint, &QPushButton::clicked, this,
            [this] { model_.Print(ComboPrinters->currentIndex()); });
    connect(BtnPreview, &QPushButton::clicked, this,
            [this] { model_.Preview(ComboPrinters->currentIndex()); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnOk, &QPushButton::clicked, this, &TReportSetup::Ok);
    connect(BtnHelp, &QPushButton::clicked, this,
            [this] { qarn::HostApplicationHost().ShowHelp("", helpContext_); });
    auto* nextPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextPage, &QShortcut::activated, this,
            [this] { QarnPageControl1->SelectNextPage(true); });
    // Shift+Tab arrives as Key_Backtab, so the previous-page sequence is written with Backtab.
    auto* previousPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    connect(previousPage, &QShortcut::activated, this,
            [this] { QarnPageControl1->SelectNextPage(false); });

    // The buttons are placed before the settings are loaded; LoadSettings does not touch the
    // buttons.
    PlaceButtons();
    LoadSettings();
    resize(482, 224);
}

TReportSetup::~TReportSetup() = default;

// Each button is first removed from the grid, so a repeated call (Execute makes one) leaves
// nothing in an old slot. A button the layout gives no slot (SlotOf below zero) is hidden and
// disabled so it cannot be pressed.
void TReportSetup::PlaceButtons() {
    const TSetupButtonLayout buttons = model_.Buttons();
    const std::pair<TSetupButton, QPushButton*> widgets[] = {{TSetupButton::Print, BtnPrint},
                                                             {TSetupButton::Preview, BtnPreview},
                                                             {TSetupButton::Cancel, BtnCancel},
                                                             {TSetupButton::Help, BtnHelp},
                                                             {TSetupButton::Ok, BtnOk}};
    for (const auto& [kind, button] : widgets) {
        buttonGrid_->removeWidget(button);
        const int slot = buttons.SlotOf(kind);
        button->setVisible(slot >= 0);
        button->setEnabled(slot >= 0);
        if (slot >= 0)
            buttonGrid_->addWidget(button, 0, slot);
    }
    // Enter presses Print only when the layout marks it as default; no other button is ever made
    // default.
    BtnPrint->setDefault(buttons.PrintIsDefault);
}

void TReportSetup::SetCaption(const std::string& caption) {
    setWindowTitle(FromCp1252(caption));
}

// closed_ is reset to Cancel before exec, so every way of closing except a validated OK (Escape,
// the window's close button, Cancel) leaves Cancel. The model then decides the return value from
// closed_ and the chosen printer index.
bool TReportSetup::Execute() {
    PlaceButtons();
    QarnPageControl1->setCurrentIndex(0);
    closed_ = TSetupClose::Cancel;
    exec();
    return model_.Closed(closed_, ComboPrinters->currentIndex());
}

void TReportSetup::Close() {
    closed_ = TSetupClose::Cancel;
    reject();
}

void TReportSetup::Ok() {
    // A non-zero result from ValidateForm means a field failed validation; the dialog stays open
    // and closed_ stays Cancel.
    if (qarn::FindController(this)->ValidateForm(qarn::mrOk) != 0)
        return;
    closed_ = TSetupClose::Ok;
    accept();
}

// Called only from the constructor, so the footer's time is the time the dialog was built, not the
// time Execute runs.
void TReportSetup::LoadSettings() {
    qarn::TIniFiles inis;
    const TReportSetupSettings settings = LoadSetupSettings(inis);
    SetMargins(settings.Margins);
    SetHeader(settings.Header);
    SetPageFont(settings.PageFont);
    SetTableFont(settings.TableFont);
    const qarn::TIdentity& identity = qarn::Identity();
    SetFooter(SetupFooter(identity.ProductTitle, identity.VersionText, NowText()));
    // The printer's orientation is copied only when there is a printer; otherwise the radio stays
    // on Portrait.
    if (HasPrinter())
        SetOrientation(Printer().GetOrientation());
}

TReportSetupSettings TReportSetup::Settings() {
    // The model's callback reads the settings in this order: margins, header, page font, table
    // font.
    return {GetMargins(), GetHeader(), GetPageFont(), GetTableFont()};
}

void TReportSetup::SetTableHeader(const std::vector<std::string>& lines) {
    SetLines(LstTableHeader, lines);
}

void TReportSetup::SetTableFooter(const std::vector<std::string>& lines) {
    SetLines(LstTableFooter, lines);
}

std::vector<std::string> TReportSetup::GetTableHeader() {
    return Lines(LstTableHeader);
}

std::vector<std::string> TReportSetup::GetTableFooter() {
    return Lines(LstTableFooter);
}

TMarginsMM TReportSetup::GetMargins() {
    // TMarginsMM is filled left, top, right, bottom, while the edits are laid out top, bottom,
    // left, right, so each edit is matched by name and not by position.
    return {MarginOf(EditLeft->Model().Text()), MarginOf(EditTop->Model().Text()),
            MarginOf(EditRight->Model().Text()), MarginOf(EditBottom->Model().Text())};
}

void TReportSetup::SetMargins(const TMarginsMM& marginsMM) {
    EditLeft->Model().SetText(MarginText(marginsMM.Left));
    EditTop->Model().SetText(MarginText(marginsMM.Top));
    EditRight->Model().SetText(MarginText(marginsMM.Right));
    EditBottom->Model().SetText(MarginText(marginsMM.Bottom));
}

bool TReportSetup::IsLandscape() {
    // Anything other than portrait counts as landscape.
    return !RadioPortrait->isChecked();
}

void TReportSetup::SetOrientation(TPrinterOrientation orientation) {
    (orientation == TPrinterOrientation::poLandscape ? RadioLandscape : RadioPortrait)
        ->setChecked(true);
}

TPrintFont TReportSetup::GetPageFont() {
    // The combo's index is looked up in fonts_.PageFonts, the same list that filled the combo, so
    // indices line up.
    return ChosenFont(fonts_.PageFonts, ComboPageFont->currentIndex(),
                      EditPageFontSize->Edit().Value());
}

TPrintFont TReportSetup::GetTableFont() {
    return ChosenFont(fonts_.TableFonts, ComboTableFont->currentIndex(),
                      EditTableFontSize->Edit().Value());
}

void TReportSetup::SetPageFont(const TPrintFont& font) {
    ComboPageFont->setCurrentIndex(FontIndexOf(fonts_.PageFonts, font.Name));
    // The stored size is clamped into the edit's range before it is set.
    EditPageFontSize->Edit().SetValue(ClampFontSize(font.Size));
}

void TReportSetup::SetTableFont(const TPrintFont& font) {
    ComboTableFont->setCurrentIndex(FontIndexOf(fonts_.TableFonts, font.Name));
    EditTableFontSize->Edit().SetValue(ClampFontSize(font.Size));
}

TReportHeader TReportSetup::GetHeader() {
    // Reads each line edit's text and converts it to CP1252; SetHeader writes the other way,
    // converting through UTF-8.
    return {ToCp1252(EditHeaderTopLeft->text()), ToCp1252(EditHeaderTopRight->text()),
            ToCp1252(EditHeaderBottomLeft->text()), ToCp1252(EditHeaderBottomRight->text())};
}

void TReportSetup::SetHeader(const TReportHeader& header) {
    EditHeaderTopLeft->Edit().SetValue(plat::Cp1252ToUtf8(header.TopLeft));
    EditHeaderTopRight->Edit().SetValue(plat::Cp1252ToUtf8(header.TopRight));
    EditHeaderBottomLeft->Edit().SetValue(plat::Cp1252ToUtf8(header.BottomLeft));
    EditHeaderBottomRight->Edit().SetValue(plat::Cp1252ToUtf8(header.BottomRight));
}

TReportFooter TReportSetup::GetFooter() {
    // Only the first line of each footer list is read.
    return {FirstLine(LstFooterLeft), FirstLine(LstFooterRight)};
}

void TReportSetup::SetFooter(const TReportFooter& footer) {
    SetLines(LstFooterLeft, {footer.Left});
    SetLines(LstFooterRight, {footer.Right});
}

void InstallReportSetupForm(TPrinterList& printers) {
    // The factory captures printers by reference, so printers must outlive every dialog it
    // creates.
    SetReportSetupFactory([&printers] { return std::make_unique<TReportSetup>(printers); });
}

} // namespace appc
