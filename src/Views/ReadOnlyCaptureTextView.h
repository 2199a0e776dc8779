#pragma once

#include <QPlainTextEdit>

namespace corvalume {

// Long machine-made text (a tree, a batch's context text) shown to be scrolled and selected, never
// edited: monospaced 10-pixel type in 78 % white on no background, 4 pixels between lines, 12 in from
// every side, unwrapped with a horizontal scroller or wrapped to the width. A new text or wrapping mode
// starts at the top left with nothing selected; the same content again keeps the scroll position and the
// selection.
class ReadOnlyCaptureTextView final : public QPlainTextEdit {
    Q_OBJECT

public:
    static QString defaultAccessibleName();  // "Accessibility tree"

    explicit ReadOnlyCaptureTextView(QWidget* parent = nullptr);

    // Sets the accessibility label every time; the text and the mode only when they differ.
    void setContent(const QString& text, const QString& accessibleName = defaultAccessibleName(),
                    bool wrapsLines = false);
    const QString& text() const { return m_text; }
    bool wrapsLines() const { return m_wrapsLines; }

    static constexpr int inset = 12;
    static constexpr qreal fontSize = 10;
    static constexpr qreal lineSpacing = 4;

    // ^QWidget
    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // ^QPlainTextEdit
    void insertFromMimeData(const QMimeData*) override {}
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }

private:
    QString m_text;
    bool m_wrapsLines = false;
    bool m_hasContent = false;
};

}  // namespace corvalume
