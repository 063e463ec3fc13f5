// The report setup form and the print preview as Qt dialogs, offscreen: the
// settings they show and return, the buttons the report offers, the printer
// they leave current, the preview's pages, keys and zoom steps, with a
// picture of a two-page report at each zoom step.
#include "ModalHelper.h"
#include "appc/ui/F_RepSet.h"
#include "appc/ui/PrintDevice.h"
#include "appc/ui/f_pprev.h"
#include "plat/IniFile.h"
#include "plat/Settings.h"
#include "plat/ui/Headless.h"
#include "qarn/L_Identity.h"
#include "qarn/ui/C_PageCn.h"
#include <ScratchDir.h>

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace appc {
namespace {

// A fake printer list with two fixed names, starting at index 1 and ignoring indices out of range;
// Current is public so tests can read what the form made current.
class TRecordingPrinters : public TPrinterList {
public:
    std::vector<std::string> Names() const override { return {"Office", "Plotter"}; }
    int CurrentIndex() const override { return Current; }
    void MakeCurrent(int index) override {
        if (index >= 0 && index < 2)
            Current = index;
    }
    int Current = 1;
};

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The event is delivered straight to the widget and synchronously, whatever has focus; no
    // release follows.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
}

class ReportSetupForm : public ::testing::Test {
protected:
    ReportSetupForm() {
        // Each test gets its own configuration folder in scratch, so the INI writes below stay
        // there; the identity fixes the INI file name and the footer text.
        std::filesystem::create_directories(scratch_ / "config");
        plat::SetConfigFolder(scratch_ / "config");
        qarn::SetProductIdentity("V5.00");
    }
    // The empty folder keeps later code away from the deleted scratch folder.
    ~ReportSetupForm() override { plat::SetConfigFolder({}); }
    plat::TIniFile UserIni() const {
        // The INI file the form reads and writes, named after the product.
        return plat::TIniFile(scratch_ / "config" / (qarn::Identity().ProductName + ".INI"));
    }

    TScratchDir scratch_{"zt-repset-form"};
    TRecordingPrinters printers_;
};

TEST_F(ReportSetupForm, ShowsTheStoredSettingsClampedAndReturnsThem) {
    plat::TIniFile ini = UserIni();
    // Margins are stored as name^value pairs separated by semicolons; Top 3 is below the minimum
    // of 5 and Bottom 150 is above the maximum of 99.
    ini.WriteString("PrintOut", "Margins", "Top^3;Bottom^150;Left^12;Right^20");
    ini.WriteString("PrintOut", "Header1", "Project \xe9t\xe9");
    ini.WriteString("PrintOut", "Header4", "Page ##");
    ini.WriteString("PrintOut", "PageFontName", "No such font family");
    ini.WriteInteger("PrintOut", "PageFontSize", 40);

    TReportSetup form(printers_);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Print Model"));
    EXPECT_EQ(form.EditTop->text(), QStringLiteral("5 mm"));
    EXPECT_EQ(form.EditBottom->text(), QStringLiteral("99 mm"));
    EXPECT_EQ(form.EditLeft->text(), QStringLiteral("12 mm"));
    const TMarginsMM margins = form.GetMargins();
    EXPECT_EQ(margins.Top, 5);
    EXPECT_EQ(margins.Bottom, 99);
    EXPECT_EQ(margins.Right, 20);
    EXPECT_EQ(form.GetHeader().TopLeft, "Project \xe9t\xe9");
    EXPECT_EQ(form.GetHeader().BottomRight, "Page ##");
    EXPECT_EQ(form.ComboPrinters->currentText(), QStringLiteral("Plotter"));
    EXPECT_FALSE(form.IsLandscape());

    // A font the desktop lacks: the first font of the list; the size limited.
    const TPrintFont pageFont = form.GetPageFont();
    // An unknown family selects the first entry, or -1 when the list is empty; the size of 40 is
    // cut to 25.
    EXPECT_EQ(form.ComboPageFont->currentIndex(), form.ComboPageFont->count() > 0 ? 0 : -1);
    EXPECT_EQ(pageFont.Size, 25);
    EXPECT_FALSE(pageFont.Name.empty());

    // The footer: the product title and version, then the time.
    EXPECT_EQ(form.GetFooter().Left, qarn::Identity().ProductTitle + " V5.00");
    EXPECT_FALSE(form.GetFooter().Right.empty());
    EXPECT_EQ(form.LstFooterLeft->focusPolicy(), Qt::NoFocus);

    form.SetTableHeader({"Items of model Road", "second"});
    EXPECT_EQ(form.GetTableHeader(), (std::vector<std::string>{"Items of model Road", "second"}));
    form.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_TRUE(form.IsLandscape());

    // The orientation is the current printer's.
    TQtPrinter landscape(scratch_ / "landscape.pdf");
    landscape.SetOrientation(TPrinterOrientation::poLandscape);
    TPrinterDevice* const previous = SetPrinter(&landscape);
    EXPECT_TRUE(TReportSetup(printers_).IsLandscape());
    SetPrinter(previous);
}

TEST_F(ReportSetupForm, MarginAndSizeEditsSpinAndNormalise) {
    TReportSetup form(printers_);
    // The assertions below show these values land as Left 12, Top 99, Right 5 and Bottom 20: Up on
    // 99 and Down on 5 stay at the limits.
    form.SetMargins({12, 99, 5, 20});
    form.EditLeft->Spin(true);
    EXPECT_EQ(form.EditLeft->text(), QStringLiteral("13 mm"));
    SendKey(form.EditTop, Qt::Key_Up);
    EXPECT_EQ(form.EditTop->text(), QStringLiteral("99 mm")) << "99 is the highest";
    SendKey(form.EditRight, Qt::Key_Down);
    EXPECT_EQ(form.EditRight->text(), QStringLiteral("5 mm"));
    SendKey(form.EditBottom, Qt::Key_Down);
    EXPECT_EQ(form.EditBottom->text(), QStringLiteral("19 mm"));

    // Untidy text set through the model is normalised to "12 mm" when focus leaves the edit.
    form.EditLeft->Model().UserEdited(" 12mm", 5);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(form.EditLeft, &leave);
    EXPECT_EQ(form.EditLeft->text(), QStringLiteral("12 mm"));

    form.SetPageFont({"x", 1});
    // Size 1 is raised to the minimum of 2, and Down stays there.
    EXPECT_EQ(form.EditPageFontSize->Edit().Value(), 2);
    SendKey(form.EditPageFontSize, Qt::Key_Down);
    EXPECT_EQ(form.EditPageFontSize->Edit().Value(), 2);
    SendKey(form.EditPageFontSize, Qt::Key_Up);
    EXPECT_EQ(form.EditPageFontSize->Edit().Value(), 3);
}

TEST_F(ReportSetupForm, ButtonsByWhatTheReportOffers) {
    struct TCase {
        bool Print, Preview;
        bool PrintShown, PreviewShown, OkShown;
    };
    // Each case gives which callbacks the report offers and which buttons must show; OK appears
    // only when neither Print nor Preview is offered.
    const TCase cases[] = {{true, true, true, true, false},
                           {false, true, false, true, false},
                           {false, false, false, false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Print) + std::to_string(c.Preview));
        TReportSetup form(printers_);
        form.SetOnPrint(c.Print ? std::function<void()>([] {}) : nullptr);
        form.SetOnPreview(c.Preview ? std::function<void()>([] {}) : nullptr);
        // The second tab is selected before Execute, which must show the first tab again.
        form.QarnPageControl1->setCurrentIndex(1);
        WhenModal([&](QWidget*) {
            EXPECT_EQ(form.QarnPageControl1->currentIndex(), 0) << "the first page shows";
            if (c.Print && c.Preview) {
                // Screenshots of both tabs are taken only in the case offering both buttons.
                const std::filesystem::path pictures = ZT_SCREENSHOT_DIR;
                std::filesystem::create_directories(pictures);
                for (int page = 0; page < 2; ++page) {
                    form.QarnPageControl1->setCurrentIndex(page);
                    QApplication::processEvents();
                    const std::string file = "setup-page-" + std::to_string(page + 1) + ".png";
                    EXPECT_TRUE(
                        form.grab().save(QString::fromStdString((pictures / file).string())));
                }
            }
            EXPECT_EQ(form.BtnPrint->isVisible(), c.PrintShown);
            EXPECT_EQ(form.BtnPreview->isVisible(), c.PreviewShown);
            EXPECT_EQ(form.BtnOk->isVisible(), c.OkShown);
            EXPECT_TRUE(form.BtnCancel->isVisible());
            if (c.PreviewShown && !c.PrintShown) {
                // Preview takes Print's place at the left.
                EXPECT_LT(form.BtnPreview->x(), form.BtnCancel->x());
            }
            (c.OkShown ? form.BtnOk : form.BtnCancel)->click();
        });
        EXPECT_EQ(form.Execute(), c.OkShown);
    }
}

TEST_F(ReportSetupForm, OkRefusesAnInvalidMarginAndHelpAsksForTheTopic) {
    // The headless host records help requests instead of showing help, and the scope installs it
    // for this test.
    plat::ui::THeadlessUiHost host;
    const plat::ui::TScopedUiHost scope(host);
    TReportSetup form(printers_);
    form.SetHelpContext(4711);
    WhenModal([&](QWidget*) {
        form.BtnHelp->click();
        // 3 mm is below the minimum of 5, so validation fails with that message and OK leaves the
        // form open; 30 mm is accepted and saved.
        form.EditTop->Model().UserEdited("3 mm", 4);
        std::string error;
        EXPECT_NE(form.EditTop->Model().Validate(error), 0);
        EXPECT_EQ(error, "Minimum value is 5 mm");
        form.BtnOk->click();
        EXPECT_TRUE(form.isVisible()) << "an invalid margin keeps the form open";
        form.EditTop->Model().UserEdited("30 mm", 5);
        form.BtnOk->click();
    });
    EXPECT_TRUE(form.Execute());
    // "Top^30;" is seven characters: the first pair of the saved margins.
    EXPECT_EQ(UserIni().ReadString("PrintOut", "Margins", "").substr(0, 7), "Top^30;");
    ASSERT_EQ(host.HelpRequests().size(), 1U);
    EXPECT_EQ(host.HelpRequests()[0].second, 4711);
}

TEST_F(ReportSetupForm, RequestsUseTheChosenPrinterAndCancelKeepsTheCurrentOne) {
    TReportSetup form(printers_);
    int printed = 0;
    form.SetOnPrint([&] {
        // The chosen printer is already current when the print callback runs, and Close ends the
        // modal form, so Execute returns false.
        EXPECT_EQ(printers_.Current, 0);
        ++printed;
        form.Close();
    });
    WhenModal([&](QWidget*) {
        form.ComboPrinters->setCurrentIndex(0);
        form.EditHeaderTopRight->Edit().SetValue("Ring road");
        form.BtnPrint->click();
    });
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(printed, 1);
    // The header edit is saved even though Execute returned false.
    EXPECT_EQ(UserIni().ReadString("PrintOut", "Header3", ""), "Ring road");

    // A printer chosen and then cancelled does not become current.
    WhenModal([&](QWidget*) {
        form.ComboPrinters->setCurrentIndex(1);
        form.BtnCancel->click();
    });
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(printers_.Current, 0);
}

// --- The preview -------------------------------------------------------------------

class PrintPreviewForm : public ::testing::Test {
protected:
    // scratch_ is declared before printer_, so the folder exists when the PDF printer takes its
    // path; the destructor undoes the constructor's two steps in reverse order.
    PrintPreviewForm() : printer_(scratch_ / "preview.pdf"), previous_(SetPrinter(&printer_)) {
        InstallPrintPreviewForm();
    }
    ~PrintPreviewForm() override {
        SetPrintPreviewFactory(nullptr);
        SetPrinter(previous_);
    }
    // A job of two pages on the A4 printer.
    void WriteTwoPages(TMetaFileJob& job) {
        job.SetMargins({15, 20, 15, 25});
        job.HeaderFooter().HeaderLines = {"Project Demonstration$$Page ##", ""};
        job.HeaderFooter().FooterLines = {"", "Zantor 5.00$$14-12-2026 21:30"};
        job.WriteLine("Items of model Ring road");
        job.WriteLine("");
        // The title line, a blank line and 70 rows fill two pages, as the next test asserts.
        for (int i = 1; i <= 70; ++i)
            job.WriteLine("Item " + std::to_string(1000 + i) + "   Road      60.2   55.1   50.3");
    }

    TScratchDir scratch_{"zt-preview-form"};
    TQtPrinter printer_;
    TPrinterDevice* previous_;
};

TEST_F(PrintPreviewForm, TwoPagesAtEachZoomStep) {
    TMetaFileJob job(printer_);
    WriteTwoPages(job);
    job.FinishJob();
    ASSERT_EQ(job.Pages().size(), 2U);

    TFrmPrintPreview form;
    for (const TPageImage& page : job.Pages())
        form.AddPage(page);
    form.SetPageWidth(job.RightLimit());
    form.SetPageHeight(job.BottomLimit());
    const std::filesystem::path pictures = ZT_SCREENSHOT_DIR;
    std::filesystem::create_directories(pictures);
    WhenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, &form);
        // Execute shows the first page, so First is disabled and Next enabled.
        EXPECT_EQ(form.PanelPage->text(), QStringLiteral("Page 1 of 2"));
        EXPECT_FALSE(form.ActionFirst->isEnabled());
        EXPECT_TRUE(form.ActionNext->isEnabled());
        const std::pair<TPreviewZoom, const char*> steps[] = {
            {TPreviewZoom::WholePage, "preview-whole-page.png"},
            {TPreviewZoom::PageWidth, "preview-page-width.png"},
            {TPreviewZoom::Detail, "preview-detail.png"}};
        for (const auto& [zoom, file] : steps) {
            SCOPED_TRACE(file);
            form.SetZoom(zoom);
            QApplication::processEvents();
            const QImage picture = form.grab().toImage();
            EXPECT_TRUE(picture.save(QString::fromStdString((pictures / file).string()), "PNG"));
            // The page is drawn: white paper with dark text on it.
            const QRect page = form.PaintBox1->geometry();
            const QImage image = form.PaintBox1->grab().toImage();
            int dark = 0;
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            EXPECT_GT(dark, 0);
            // Only Detail makes the page wider than the viewport.
            EXPECT_EQ(form.ScrollBox1->horizontalScrollBar()->maximum() > 0,
                      zoom == TPreviewZoom::Detail);
            if (zoom == TPreviewZoom::Detail) {
                EXPECT_EQ(page.left(), 20) << "wider than the window: 20 from the left";
                // The wheel moves the page up by its delta.
                QScrollBar* vertical = form.ScrollBox1->verticalScrollBar();
                vertical->setValue(300);
                QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(form.ScrollBox1->viewport(), &wheel);
                // 300 - 120 = 180.
                EXPECT_EQ(vertical->value(), 180);
            }
        }
        EXPECT_TRUE(form.ActionDetail->isChecked());
        EXPECT_FALSE(form.ActionWholePage->isChecked());
        SendKey(&form, Qt::Key_Minus);
        // Minus steps down one zoom, from Detail to PageWidth.
        EXPECT_EQ(form.Model().Zoom(), TPreviewZoom::PageWidth);

        form.ActionNext->trigger();
        EXPECT_EQ(form.PanelPage->text(), QStringLiteral("Page 2 of 2"));
        EXPECT_FALSE(form.ActionNext->isEnabled());
        EXPECT_FALSE(form.ActionLast->isEnabled());
        EXPECT_TRUE(form.ActionPrevious->isEnabled());
        form.SetZoom(TPreviewZoom::WholePage);
        QApplication::processEvents();
        form.grab().save(QString::fromStdString((pictures / "preview-page-2.png").string()));
        form.ShowPage(5);
        EXPECT_EQ(form.Model().CurrentPage(), 1) << "past the end shows the last page";
        SendKey(&form, Qt::Key_Home);
        EXPECT_EQ(form.PanelPage->text(), QStringLiteral("Page 1 of 2"));
        // Escape rejects, so Execute returns false.
        SendKey(&form, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.Execute());
}

TEST_F(PrintPreviewForm, KeysAndActionsAnswer) {
    TMetaFileJob job(printer_);
    WriteTwoPages(job);
    job.FinishJob();
    struct TCase {
        const char* Name;
        std::function<void(TFrmPrintPreview&)> Press;
        bool Print;
    };
    // Each press either accepts, giving true, or rejects, giving false.
    const TCase cases[] = {
        {"Ctrl+P", [](TFrmPrintPreview& f) { SendKey(&f, Qt::Key_P, Qt::ControlModifier); }, true},
        {"Ctrl+A", [](TFrmPrintPreview& f) { SendKey(&f, Qt::Key_A, Qt::ControlModifier); }, false},
        {"Enter", [](TFrmPrintPreview& f) { SendKey(&f, Qt::Key_Return); }, true},
        {"Escape", [](TFrmPrintPreview& f) { SendKey(&f, Qt::Key_Escape); }, false},
        {"Print action", [](TFrmPrintPreview& f) { f.ActionPrint->trigger(); }, true},
        {"Cancel action", [](TFrmPrintPreview& f) { f.ActionClose->trigger(); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrmPrintPreview form;
        EXPECT_EQ(form.ActionPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        EXPECT_EQ(form.ActionClose->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        for (const TPageImage& page : job.Pages())
            form.AddPage(page);
        WhenModal([&](QWidget*) { c.Press(form); });
        EXPECT_EQ(form.Execute(), c.Print);
    }
    TFrmPrintPreview empty;
    // With no pages Execute returns without a dialog, so no modal callback is needed.
    EXPECT_FALSE(empty.Execute()) << "no pages: no window";
}

TEST_F(PrintPreviewForm, AJobShowsItsPagesInTheInstalledPreview) {
    TMetaFileJob job(printer_);
    WriteTwoPages(job);
    bool shown = false;
    WhenModal([&](QWidget* modal) {
        auto* form = dynamic_cast<TFrmPrintPreview*>(modal);
        ASSERT_NE(form, nullptr);
        shown = true;
        EXPECT_EQ(form->Model().PageCount(), 2);
        SendKey(form, Qt::Key_Return);
    });
    // Preview runs the installed form without FinishJob being called first; Return accepts it, so
    // Preview returns true.
    EXPECT_TRUE(job.Preview());
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace appc
