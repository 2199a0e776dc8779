#pragma once

#include "Views/ExpandedNotchContent.h"
#include "Views/NotchViewEnvironment.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace corvalume {

class CaptureStore;
class NotchIconButton;
class Popover;
class StatusNoticeView;
class SymbolLabel;
class SymbolTextButton;

// The expanded layer of the notch panel: the header (back, title, notice chip, settings, collapse), the
// page the store asks for, and on the shelf page the footer: the selection's review and copy while shots
// are selected, otherwise what stands between the user and a capture. Sized by its host to the page's
// expanded size minus the strip; everything it shows follows the store at once.
class ExpandedNotchView final : public QWidget {
    Q_OBJECT

public:
    ExpandedNotchView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent = nullptr);
    ~ExpandedNotchView() override;

    static constexpr int horizontalPadding = 14;
    static constexpr int topPadding = 6;
    static constexpr int bottomPadding = 16;
    static constexpr int spacing = 8;
    static constexpr int headerHeight = 26;
    static constexpr int footerHeight = 16;

    // The review popover of the selection footer is open.
    bool isReviewingBatch() const;
    Popover* reviewPopover() const;
    StatusNoticeView* noticeView() const { return m_notice; }
    // The view in the page area now.
    QWidget* pageView() const { return m_page; }

    // ^QWidget
    QSize sizeHint() const override;

protected:
    // ^QWidget
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void applyHeader(const NotchHeaderContent& header);
    void applyPage(const ExpandedPageContent& page);
    void applyFooter(const ShelfFooterContent& footer);
    void layoutChildren();
    void openReview();
    void closeReview();

    CaptureStore& m_store;
    NotchViewEnvironment m_environment;

    NotchIconButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    StatusNoticeView* m_notice = nullptr;
    NotchIconButton* m_settings = nullptr;
    NotchIconButton* m_collapse = nullptr;

    QWidget* m_shelf = nullptr;  // kept for the life of the view, hidden off the shelf page
    QWidget* m_page = nullptr;   // the shelf, or the settings or detail page
    ExpandedPageView m_pageView = ExpandedPageView::shelf;
    std::optional<QUuid> m_detailID;
    bool m_showsFooter = false;

    QWidget* m_selectionFooter = nullptr;
    SymbolTextButton* m_reviewButton = nullptr;
    QLabel* m_selectionHint = nullptr;
    SymbolTextButton* m_copyButton = nullptr;

    QWidget* m_captureFooter = nullptr;
    SymbolTextButton* m_setupPrompt = nullptr;
    SymbolLabel* m_statusLine = nullptr;
    QLabel* m_shelfHint = nullptr;

    QPointer<Popover> m_review;
};

}  // namespace corvalume
