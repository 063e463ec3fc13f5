// The report setup form as a Qt dialog: the page header and footer and the
// table lines on the first page, the printer, margins, orientation and fonts
// on the second, and the Print, Preview, Cancel, Help and OK buttons. It is
// installed with InstallReportSetupForm, given the printers to offer (the
// system's are TQtPrinterList, which owns the TQtPrinter it makes current).
// Qt has no font list per printer: both font lists are the desktop's
// families (the table font list the fixed-pitch ones); with no font to
// choose, "Courier New" is asked for.
#pragma once

#include "appc/F_RepSet.h"
#include "appc/Report.h"
#include "qarn/ui/C_Edit.h"

#include <QDialog>

class QComboBox;
class QGridLayout;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qarn {
class TqarnPageControl;
}

namespace appc {

// A margin edit: "12 mm", checked against 5 .. 99, normalised when left;
// the arrow keys spin it.
class TMarginEdit : public qarn::TqarnCustomEdit {
public:
    explicit TMarginEdit(QWidget* parent);
    void Spin(bool up);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A font-size edit of 2 .. 25; the arrow keys spin it.
class TFontSizeEdit : public qarn::TqarnIntegerEdit {
public:
    explicit TFontSizeEdit(QWidget* parent);
    void Spin(bool up);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TReportSetup : public QDialog, public TReportSetupAbstract {
public:
    // Offers the printers of printers, the current one selected.
    explicit TReportSetup(TPrinterList& printers, QWidget* parent = nullptr);
    ~TReportSetup() override;

    void SetCaption(const std::string& caption) override;
    void SetHelpContext(int helpContext) override { helpContext_ = helpContext; }
    void SetOnPrint(std::function<void()> handler) override { model_.OnPrint = std::move(handler); }
    void SetOnPreview(std::function<void()> handler) override {
        model_.OnPreview = std::move(handler);
    }
    bool Execute() override;
    void Close() override;

    void SetTableHeader(const std::vector<std::string>& lines) override;
    void SetTableFooter(const std::vector<std::string>& lines) override;
    std::vector<std::string> GetTableHeader() override;
    std::vector<std::string> GetTableFooter() override;
    TMarginsMM GetMargins() override;
    bool IsLandscape() override;
    TPrintFont GetPageFont() override;
    TPrintFont GetTableFont() override;
    TReportHeader GetHeader() override;
    TReportFooter GetFooter() override;

    void SetMargins(const TMarginsMM& marginsMM);
    void SetHeader(const TReportHeader& header);
    void SetFooter(const TReportFooter& footer);
    void SetPageFont(const TPrintFont& font);
    void SetTableFont(const TPrintFont& font);
    void SetOrientation(TPrinterOrientation orientation);
    // The settings of the form as they would be saved.
    TReportSetupSettings Settings();

    QPushButton* BtnPrint;
    QPushButton* BtnPreview;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;
    QPushButton* BtnOk;
    qarn::TqarnPageControl* QarnPageControl1;
    qarn::TqarnStringEdit* EditHeaderTopLeft;
    qarn::TqarnStringEdit* EditHeaderTopRight;
    qarn::TqarnStringEdit* EditHeaderBottomLeft;
    qarn::TqarnStringEdit* EditHeaderBottomRight;
    QListWidget* LstFooterLeft;
    QListWidget* LstFooterRight;
    QListWidget* LstTableHeader;
    QListWidget* LstTableFooter;
    QComboBox* ComboPrinters;
    TMarginEdit* EditTop;
    TMarginEdit* EditBottom;
    TMarginEdit* EditLeft;
    TMarginEdit* EditRight;
    QRadioButton* RadioPortrait;
    QRadioButton* RadioLandscape;
    QComboBox* ComboPageFont;
    TFontSizeEdit* EditPageFontSize;
    QComboBox* ComboTableFont;
    TFontSizeEdit* EditTableFontSize;

private:
    void LoadSettings();
    void PlaceButtons();
    void Ok();

    TFontLists fonts_;
    QGridLayout* buttonGrid_ = nullptr;
    TReportSetupModel model_;
    int helpContext_ = 0;
    TSetupClose closed_ = TSetupClose::Cancel;
};

// Makes the Qt setup form the one reports show, offering printers (which
// must outlive every report).
void InstallReportSetupForm(TPrinterList& printers);

} // namespace appc
