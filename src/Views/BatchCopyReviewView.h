#pragma once

#include "Views/NotchViewEnvironment.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QAbstractButton;

namespace corvalume {

class CaptureStore;
class ReadOnlyCaptureTextView;
class SymbolLabel;
class SymbolTextButton;

// The review of the shelf selection's batch before it is copied: the context style, the counts of shots,
// images and characters, how the text was built and what was cut, the screenshots that cannot go along,
// the exact text, and "Copy selected", which copies and closes. While the store prepares the batch it
// waits; with nothing selected it says how to select. Everything shown follows the store at once.
class BatchCopyReviewView final : public QWidget {
    Q_OBJECT

public:
    BatchCopyReviewView(CaptureStore& store, const NotchViewEnvironment& environment, std::function<void()> dismiss,
                        QWidget* parent = nullptr);

    static constexpr int width = 390;
    static constexpr int padding = 14;
    static constexpr int textHeight = 220;
    static constexpr int waitingMinimumHeight = 330;

private:
    void refresh();

    CaptureStore& m_store;
    std::function<void()> m_dismiss;

    QWidget* m_picker = nullptr;
    std::array<QAbstractButton*, 2> m_segments{};
    QWidget* m_batchRows = nullptr;
    SymbolLabel* m_shots = nullptr;
    QLabel* m_images = nullptr;
    QLabel* m_characters = nullptr;
    QLabel* m_disclosure = nullptr;
    QWidget* m_omitted = nullptr;
    QLabel* m_omittedText = nullptr;
    ReadOnlyCaptureTextView* m_text = nullptr;
    SymbolTextButton* m_copy = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_hint = nullptr;
};

}  // namespace corvalume
