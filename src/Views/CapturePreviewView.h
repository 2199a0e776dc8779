#pragma once

#include "Models/CaptureResult.h"
#include "Models/CaptureTab.h"

#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;
class QVBoxLayout;
class QScrollArea;
class QAbstractButton;

namespace corvalume {

class NotchActionButton;
class ReadOnlyCaptureTextView;
class Scheduler;

namespace parts {
class PreviewUnavailableView;
}

// The search field of the tree tab. The notch panel never takes the keyboard by itself, so a press in
// the field asks for it; the panel gives it back when it collapses.
class TreeSearchField final : public QLineEdit {
    Q_OBJECT

public:
    explicit TreeSearchField(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The framed content of a shot's detail page: the screenshot, the readable text or the accessibility
// tree of one capture, or what stands in for them. The page hands it the capture, the tab and two flags
// on every change; the only state of its own is the tree search, kept across tabs and cleared when
// another capture comes in. The screenshot is decoded at display size off the main thread.
class CapturePreviewView final : public QWidget {
    Q_OBJECT

public:
    CapturePreviewView(Scheduler& scheduler, QWidget* parent = nullptr);
    ~CapturePreviewView() override;

    void setInputs(const CaptureResult& capture, CaptureTab tab, bool accessibilityGranted, bool isCapturing);

    // The tree tab's permission panel buttons.
    std::function<void()> enableAccessibility;
    std::function<void()> captureAgain;

    QString treeSearch() const;
    void setTreeSearch(const QString& query);
    // The text the tree browser shows now.
    const QString& shownTree() const { return m_shownTree; }
    // The screenshot is decoded and shown (or known not to decode).
    bool isScreenshotSettled() const { return m_imageSettled; }

    static constexpr qreal cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildScreenshotPane();
    void buildTextPane();
    void buildTreePane();
    void updateScreenshot();
    void updateText();
    void updateTree();
    void applyFilter();
    void decodeScreenshot();

    Scheduler& m_scheduler;
    CaptureResult m_capture;
    bool m_hasCapture = false;
    CaptureTab m_tab = CaptureTab::screenshot;
    bool m_accessibilityGranted = false;
    bool m_isCapturing = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_border = nullptr;

    // Screenshot
    QWidget* m_screenshotPane = nullptr;
    QStackedLayout* m_screenshotStack = nullptr;
    QWidget* m_screenshotRows = nullptr;
    QWidget* m_imageArea = nullptr;
    QWidget* m_sizeItem = nullptr;
    QWidget* m_timeItem = nullptr;
    parts::PreviewUnavailableView* m_noScreenshot = nullptr;
    QWidget* m_decoding = nullptr;
    QUuid m_imageID;
    QImage m_image;
    // Where decodes still running report; closed when the view goes, so a late decode reports nowhere.
    struct Mailbox;
    std::shared_ptr<Mailbox> m_mailbox;
    bool m_imageSettled = false;

    // Text
    QScrollArea* m_textPane = nullptr;
    QStackedLayout* m_textStack = nullptr;
    QWidget* m_sections = nullptr;
    parts::PreviewUnavailableView* m_noText = nullptr;
    QUuid m_textID;

    // Tree
    QWidget* m_treePane = nullptr;
    QStackedLayout* m_treeStack = nullptr;
    parts::PreviewUnavailableView* m_dropPlaceholder = nullptr;
    QWidget* m_accessPanel = nullptr;
    QWidget* m_browser = nullptr;
    TreeSearchField* m_search = nullptr;
    QAbstractButton* m_clear = nullptr;
    QWidget* m_count = nullptr;
    QStackedLayout* m_resultStack = nullptr;
    ReadOnlyCaptureTextView* m_treeView = nullptr;
    parts::PreviewUnavailableView* m_noMatches = nullptr;
    QUuid m_treeID;
    QString m_treeText;
    QString m_shownTree;
};

}  // namespace corvalume
