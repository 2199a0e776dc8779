// The texts that keep extra space between their lines, measured as laid out: the distance from one line
// to the next is the line's own height plus the spacing, between paragraphs and between the lines that
// wrapping makes alike.
#include "Fakes/ManualScheduler.h"
#include "Models/CaptureResult.h"
#include "Views/CaptureNotesView.h"
#include "Views/CapturePreviewView.h"
#include "Views/CaptureViewParts.h"
#include "Views/ReadOnlyCaptureTextView.h"
#include "Views/SettingsControls.h"

#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

const QString sentence = u"Some apps expose little text and some expose a great deal more of it."_s;

// The extra space between the first two lines of a wrapping label: two lines' height less twice one's.
double labelSpacing(SettingsControls::WrappingLabel& label)
{
    const int widest = label.maximumWidth();
    label.setMaximumWidth(QWIDGETSIZE_MAX);  // so that its text fits on one line
    const int oneLine = label.heightForWidth(100'000);
    const int twoLines = label.heightForWidth(label.fontMetrics().horizontalAdvance(label.text()) * 2 / 3);
    label.setMaximumWidth(widest);
    return twoLines - 2 * oneLine;
}

// The extra space between the first two lines of a text edit's document, from where they are drawn.
double editSpacing(QTextEdit& edit)
{
    QTextCursor cursor(edit.document());
    const QRect first = edit.cursorRect(cursor);
    cursor.movePosition(QTextCursor::Down);
    const QRect second = edit.cursorRect(cursor);
    const QTextLayout* layout = edit.document()->firstBlock().layout();
    return second.top() - first.top() - layout->lineAt(0).height();
}

TEST(LineSpacingTest, LabelsAndNotesKeepThreePixelsBetweenLines)
{
    ManualScheduler scheduler;
    CapturePreviewView preview(scheduler);
    preview.resize(412, 300);
    CaptureResult capture{.appName = u"Editor"_s, .bundleIdentifier = u"org.example.editor"_s};
    preview.setInputs(capture, CaptureTab::tree, false, false);
    auto* explanation =
        preview.findChild<SettingsControls::WrappingLabel*>(u"detail.tree.permission.explanation"_s);
    ASSERT_NE(explanation, nullptr);
    EXPECT_NEAR(labelSpacing(*explanation), 3, 1) << "the tree tab's permission explanation";

    parts::PreviewUnavailableView placeholder(PreviewPlaceholder::dropWithoutTree());
    EXPECT_NEAR(labelSpacing(*placeholder.detail()), 3, 1) << "a placeholder's detail";
    EXPECT_LE(placeholder.detail()->maximumWidth(), 300);
    placeholder.resize(412, 300);
    placeholder.show();
    SettingsControls::WrappingLabel& detail = *placeholder.detail();
    EXPECT_EQ(detail.width(), 300);
    EXPECT_NEAR(detail.geometry().center().x(), placeholder.viewport()->width() / 2, 1) << "centred";
    EXPECT_GE(detail.height(), detail.heightForWidth(detail.width())) << "every line of the sentence shows";
    EXPECT_GT(detail.height(), 2 * detail.fontMetrics().height()) << "which wraps";

    std::unique_ptr<QWidget> details(CaptureNotesView::makeDetails({sentence.repeated(3)}, {}));
    details->show();
    auto* note = details->findChild<QTextEdit*>(u"detail.notes.note"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(editSpacing(*note), 3, 1) << "a capture note";
    EXPECT_GE(note->height(), note->document()->size().height()) << "the whole note shows";
}

TEST(LineSpacingTest, ReadOnlyTextKeepsFourPixelsBetweenLines)
{
    ReadOnlyCaptureTextView view;
    view.resize(300, 200);
    view.show();
    const auto pitch = [&view](int fromBlock, int line) {
        QTextCursor cursor(view.document()->findBlockByNumber(fromBlock));
        const int top = view.cursorRect(cursor).top();
        cursor.movePosition(QTextCursor::Down);
        return view.cursorRect(cursor).top() - top - view.document()->findBlockByNumber(fromBlock).layout()->lineAt(line).height();
    };

    view.setContent(u"first line\nsecond line\nthird line"_s);
    EXPECT_NEAR(pitch(0, 0), ReadOnlyCaptureTextView::lineSpacing, 0.5) << "between lines of the text";
    EXPECT_EQ(view.cursorRect(QTextCursor(view.document())).top(), ReadOnlyCaptureTextView::inset)
        << "the first line starts at the inset";

    view.setContent(sentence.repeated(4), ReadOnlyCaptureTextView::defaultAccessibleName(), true);
    ASSERT_GT(view.document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_NEAR(pitch(0, 0), ReadOnlyCaptureTextView::lineSpacing, 0.5) << "between the lines wrapping makes";
}

}  // namespace
