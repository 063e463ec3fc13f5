// The print preview as a Qt dialog: a toolbar with Print, Cancel, the four
// page moves and the three zoom steps, the page in a scroll box, and a status
// bar with the page number. Enter prints, Escape closes. The recorded pages
// are drawn with ReplayPage at the printer's resolution, so the fonts keep
// their size on the page.
#pragma once

#include "appc/PrintJob.h"
#include "appc/f_pprev.h"

#include <QDialog>

#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QToolBar;

namespace appc {

class TFrmPrintPreview : public QDialog, public TPrintPreviewAbstract {
public:
    explicit TFrmPrintPreview(QWidget* parent = nullptr);
    ~TFrmPrintPreview() override;

    void AddPage(const TPageImage& page) override { pages_.push_back(&page); }
    void SetPageWidth(std::int32_t width) override { model_.SetPageWidth(width); }
    void SetPageHeight(std::int32_t height) override { model_.SetPageHeight(height); }
    // False at once without pages; else shows page 1 maximised and answers
    // whether the user asked to print.
    bool Execute() override;

    void ShowPage(std::int32_t index);
    void SetZoom(TPreviewZoom zoom);
    const TPrintPreviewModel& Model() const { return model_; }
    // The device units per inch of the pages (for their fonts); 0: the screen's.
    void SetPageResolution(int resolution) { resolution_ = resolution; }

    QToolBar* ToolBar1;
    QAction* ActionPrint;
    QAction* ActionClose;
    QAction* ActionFirst;
    QAction* ActionPrevious;
    QAction* ActionNext;
    QAction* ActionLast;
    QAction* ActionWholePage;
    QAction* ActionPageWidth;
    QAction* ActionDetail;
    QScrollArea* ScrollBox1;
    QWidget* PaintBox1;
    QStatusBar* StatusBar1;
    QLabel* PanelPage;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Stretches page over rect.
    virtual void DrawPage(QPainter& painter, const QRect& rect, const TPageImage& page);

private:
    class TPaintBox;
    // The shown page's status text, navigation and image.
    void PageShown();
    void ZoomChecks();
    TPreviewClient Client() const;
    void Rescale();
    void PaintPage(QPainter& painter);
    void Scroll(std::int32_t dx, std::int32_t dy);

    TPrintPreviewModel model_;
    std::vector<const TPageImage*> pages_;
    QWidget* canvas_;
    int resolution_ = 0;
};

// Makes the Qt preview the window print jobs show their pages in.
void InstallPrintPreviewForm();

} // namespace appc
