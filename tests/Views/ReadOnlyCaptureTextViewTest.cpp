// The read-only text view: the same content keeps the reader's place and selection, new content or a new
// wrapping mode starts at the top left, the label alone changes nothing else, and nothing can be edited.
#include "Views/ReadOnlyCaptureTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

QString longText()
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += u"line %1 "_s.arg(i).repeated(20) + u'\n';
    return text;
}

class ReadOnlyCaptureTextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(300, 200);
        view.show();
        view.setContent(longText());
        // Lets the view lay out, so the scroll bars have their ranges before a test reads them.
        QCoreApplication::processEvents();
    }

    // Scrolls away from the top left and selects something.
    void moveAway()
    {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(10);
        cursor.setPosition(20, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        view.horizontalScrollBar()->setValue(40);
        // Guards the later checks: a kept place only means something once the view has actually
        // moved.
        ASSERT_GT(view.verticalScrollBar()->value(), 0);
    }

    bool atTopLeftWithNothingSelected() const
    {
        return view.verticalScrollBar()->value() == 0 && view.horizontalScrollBar()->value() == 0
            && !view.textCursor().hasSelection() && view.textCursor().position() == 0;
    }

    ReadOnlyCaptureTextView view;
};

TEST_F(ReadOnlyCaptureTextViewTest, SameContentKeepsPlaceAndSelection)
{
    moveAway();
    const int scrolled = view.verticalScrollBar()->value();
    view.setContent(longText());
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(view.textCursor().hasSelection());
}

TEST_F(ReadOnlyCaptureTextViewTest, NewTextOrWrappingStartsAtTopLeft)
{
    moveAway();
    // Appending "more" makes the content differ, so the place and the selection are reset.
    view.setContent(longText() + u"more"_s);
    EXPECT_TRUE(atTopLeftWithNothingSelected());

    moveAway();
    // The text and default label stay the same. Only the third argument changes, switching
    // wrapping to the widget's width, which also turns the horizontal bar off.
    view.setContent(view.text(), ReadOnlyCaptureTextView::defaultAccessibleName(), true);
    EXPECT_TRUE(atTopLeftWithNothingSelected()) << "switching only the wrapping mode";
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(ReadOnlyCaptureTextViewTest, LabelAloneChangesOnlyTheLabel)
{
    // The default label, before any label is given.
    EXPECT_EQ(view.accessibleName(), u"Accessibility tree"_s);
    moveAway();
    const int scrolled = view.verticalScrollBar()->value();
    view.setContent(view.text(), u"Selected shot context"_s);
    EXPECT_EQ(view.accessibleName(), u"Selected shot context"_s);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
}

TEST_F(ReadOnlyCaptureTextViewTest, SelectableButNeverEditable)
{
    const QString before = view.toPlainText();
    QApplication::clipboard()->setText(u"pasted"_s);
    view.setFocus();
    QTest::keyClicks(&view, u"typed"_s);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Backspace);
    // Typing, pasting and Backspace leave the text as it was and record nothing to undo, while
    // Ctrl+A still selects.
    EXPECT_EQ(view.toPlainText(), before);
    EXPECT_FALSE(view.document()->isUndoAvailable());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(view.textCursor().hasSelection());
}

}  // namespace
