#pragma once

#include "Models/CaptureResult.h"
#include "Models/CaptureTab.h"
#include "Views/CaptureNotesView.h"
#include "Views/NotchViewEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QHBoxLayout;
class QLabel;
class QMenu;

namespace corvalume {

class CapturePreviewView;
class CaptureStore;
class NotchActionButton;
class SymbolTextButton;

namespace parts {
class ElidedLabel;
}

// The detail page of the store's selected shot: who it came from, its notes, the menu of recent shots,
// the three tabs with their content and the row of copy and export actions. It follows the store's
// selected shot itself, so another shot chosen from the menu keeps the page and its tab; only a shot
// without a screenshot moves it off the Screenshot tab.
class CaptureDetailView final : public QWidget {
    Q_OBJECT

public:
    CaptureDetailView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent = nullptr);
    ~CaptureDetailView() override;

    const CaptureResult& capture() const { return m_capture; }
    CaptureTab tab() const { return m_tab; }
    // As a press on the tab bar.
    void selectTab(CaptureTab tab);
    CapturePreviewView* preview() const { return m_preview; }
    CaptureNotesView* notesBadge() const { return m_notes; }
    // The menu of recent shots, made afresh each time it opens.
    QMenu* makeHistoryMenu();

private:
    void showCapture(const CaptureResult& capture);
    void followStore();
    void refreshPreview();
    void refreshActions();
    void refreshHistory();

    CaptureStore& m_store;
    NotchViewEnvironment m_environment;
    CaptureResult m_capture;
    CaptureTab m_tab = CaptureTab::screenshot;

    QLabel* m_icon = nullptr;
    parts::ElidedLabel* m_appName = nullptr;
    parts::ElidedLabel* m_windowTitle = nullptr;
    QPointer<CaptureNotesView> m_notes;
    SymbolTextButton* m_history = nullptr;
    std::array<QWidget*, 3> m_tabButtons{};
    CapturePreviewView* m_preview = nullptr;
    QAbstractButton* m_copy = nullptr;
    NotchActionButton* m_copyAll = nullptr;
    NotchActionButton* m_export = nullptr;
    QHBoxLayout* m_identityRow = nullptr;
};

}  // namespace corvalume
