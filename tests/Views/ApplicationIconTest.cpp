/*
 * Checks that a capture's own application icon shows in the hover preview, the detail header and
 * the floating capture card. Without an icon, applicationIcon returns a null pixmap and none of
 * those views shows red. One loop runs both cases, so each view is built once with a 16 × 16 red
 * icon and once with an empty image.
 */
#include "Views/ApplicationIcon.h"

#include "Views/CaptureCardView.h"
#include "Views/CaptureDetailView.h"
#include "Views/NotchViewFixture.h"
#include "Views/ShotHoverPreviewView.h"

#include <QLabel>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Loose thresholds accept a red that scaling or blending onto the view's background has moved
// slightly off pure red.
bool isRed(const QColor& colour)
{
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

// The middle of a label's picture.
bool showsRed(const QLabel& label)
{
    // A label without a picture gives a null image, so the check is false rather than sampling an
    // empty image.
    const QImage image = label.pixmap().toImage();
    return !image.isNull() && isRed(image.pixelColor(image.width() / 2, image.height() / 2));
}

class ApplicationIconTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        // The frontmost application is another process named Editor, distinct from the Tool
        // captures below.
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
    }
};

TEST_F(ApplicationIconTest, EveryViewShowsTheCapturesOwnIconElseItsSymbol)
{
    QImage red(16, 16, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    for (const bool hasIcon : {true, false}) {
        SCOPED_TRACE(hasIcon ? "the capture has an icon" : "no icon: the symbol");
        CaptureResult capture = shot(u"Tool"_s, png());
        capture.appIcon = hasIcon ? red : QImage();

        // 22 logical points at ratio 2 give 44 × 44 device pixels whose device-independent size is
        // 22 × 22.
        const QPixmap fitted = applicationIcon(capture, 22, 2);
        EXPECT_EQ(fitted.isNull(), !hasIcon);
        if (hasIcon) {
            EXPECT_EQ(fitted.size(), QSize(44, 44));
            EXPECT_EQ(fitted.deviceIndependentSize(), QSizeF(22, 22));
        }

        // The hover preview: the middle of its 28 × 28 slot, 12 in from the card's edge and 2 below the header's top.
        ShotHoverPreviewView preview(capture, std::nullopt, false, u"Copy shot"_s, u"Click shot to open"_s);
        const QImage card = preview.grab().toImage();
        // The point (26, 28) is in logical points, so it is scaled by the grab's device pixel
        // ratio to reach the same spot in device pixels.
        EXPECT_EQ(isRed(card.pixelColor(QPoint(12 + 14, 12 + 2 + 14) * card.devicePixelRatio())), hasIcon) << "preview";

        // The detail view reads its capture through the store, so the capture is put on the shelf
        // and made the detail subject before the view is built.
        addToShelf(capture);
        store->showCaptureDetail(capture.id);
        CaptureDetailView detail(*store, environment());
        EXPECT_EQ(showsRed(*child<QLabel>(detail, u"detail.icon"_s)), hasIcon) << "detail header";

        CaptureCardView floating(*store);
        floating.setCapture(capture, QImage(), {}, {});
        EXPECT_EQ(showsRed(*child<QLabel>(floating, u"card.icon"_s)), hasIcon) << "capture card";
    }
}

}  // namespace
