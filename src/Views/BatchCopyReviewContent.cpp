/*
 * Turns the store's selection state into the plain strings and flags that the batch review shows.
 * batchReview picks one of three bodies: the prepared batch, a waiting state while the store
 * prepares, or a hint. It fills the batch fields only for the first of these and leaves them at
 * their defaults otherwise. The disclosure and omitted-screenshot sentences depend on the batch
 * alone, so they can be checked without a store.
 */
#include "Views/BatchCopyReviewContent.h"

#include "Stores/CaptureStore.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace corvalume {

QString BatchReviewContent::title() { return u"Review selected shots"_s; }
QString BatchReviewContent::closeAccessibleName() { return u"Close selection review"_s; }
QString BatchReviewContent::pickerTitle() { return u"Selected shot context"_s; }
QString BatchReviewContent::note() { return u"Original shots and exports are unchanged."_s; }
QString BatchReviewContent::copyTitle() { return u"Copy selected"_s; }
QString BatchReviewContent::preparingTitle() { return u"Preparing context\u2026"_s; }
QString BatchReviewContent::preparingDetail() { return u"Preparing the selected text and screenshots for copying."_s; }
QString BatchReviewContent::preparingAccessibleName() { return u"Preparing selected shot context"_s; }
QString BatchReviewContent::hintText() { return u"Select shots on the shelf to review their context."_s; }

namespace {

// The singular word is chosen only for exactly one, so 0 gives "0 images" and 3 gives "3 shots".
// Unlike grouped, the number gets no locale grouping.
QString counted(qsizetype count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// Uses the default locale's digit grouping, so 12345 reads "12,345" under an English locale. The
// count is converted to qint64 to match QLocale's integer overload.
QString grouped(qsizetype count)
{
    return QLocale().toString(qint64(count));
}

}  // namespace

QString batchDisclosure(const CaptureBatch& batch)
{
    // There are three cases, checked in order: full style, a compact text that was not shortened,
    // and a shortened compact one. Only the last quotes both counts, e.g. "8,000 characters (full:
    // 20,000)".
    if (batch.contextStyle() == BatchContextStyle::full)
        return u"Full context includes each shot\u2019s text, notes, and accessibility tree in shelf order."_s;
    if (!batch.isShortened())
        return u"Compact keeps useful context together, with a limit for long sections. Shots are numbered in "
               u"shelf order."_s;
    return u"Compact: "_s + grouped(batch.characterCount()) + u" characters (full: "_s
        + grouped(batch.originalCharacterCount()) + u"). Omitted, shortened, or repeated content is marked below."_s;
}

QString omittedScreenshotsText(const CaptureBatch& batch)
{
    // A batch with no omitted shots gives an empty string, which the view takes as the signal to
    // hide the warning row. The numbers [1, 3] give "...for shots 1, 3. ...".
    const QList<int> numbers = batch.omittedScreenshotNumbers();
    if (numbers.isEmpty())
        return {};
    QStringList parts;
    for (int number : numbers)
        parts << QString::number(number);
    return u"Screenshots unavailable for shots "_s + parts.join(u", "_s) + u". Their text is included."_s;
}

BatchReviewContent batchReview(const CaptureStore& store)
{
    BatchReviewContent content;
    // The picker shows whenever anything is selected, even while no batch exists yet or one is
    // still being prepared.
    content.showsStylePicker = store.selectedShotCount() > 0;
    content.style = store.batchContextStyle();
    const std::optional<CaptureBatch>& batch = store.selectedBatch();
    // With no batch, the preparing flag alone decides between the waiting body and the hint. Every
    // batch field keeps its default.
    if (!batch) {
        content.body = store.isPreparingBatch() ? BatchReviewContent::Body::preparing : BatchReviewContent::Body::hint;
        return content;
    }
    content.body = BatchReviewContent::Body::batch;
    const qsizetype shotCount = qsizetype(batch->captures().size());
    content.shots = counted(shotCount, u"shot"_s, u"shots"_s);
    content.images = counted(batch->imagePNGs().size(), u"image"_s, u"images"_s);
    content.characters = grouped(batch->characterCount()) + u" characters"_s;
    content.disclosure = batchDisclosure(*batch);
    content.disclosureIsAccent = batch->isShortened();
    content.omittedScreenshots = omittedScreenshotsText(*batch);
    content.contextText = batch->contextText();
    // A batch can be shown while the store still reports that it is preparing. Copying stays
    // disabled until that flag clears.
    content.copyEnabled = !store.isPreparingBatch();
    content.copyAccessibleName = u"Copy "_s + QString::number(shotCount) + u" selected shots with reviewed context"_s;
    return content;
}

}  // namespace corvalume
