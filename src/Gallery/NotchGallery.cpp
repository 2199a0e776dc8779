// The notch panel's states: the surface and strip collapsed, half-way and expanded, and the mascot's four
// poses at the collapsed and the expanded size (drawn four times larger, so they can be looked at), hovered,
// and once close up.
#include "Gallery/Gallery.h"

#include "Presentation/NotchPresentation.h"
#include "Presentation/PhotographerFigure.h"
#include "Views/NotchRootView.h"
#include "Views/NotchStyle.h"
#include "Views/PhotographerMascotView.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

constexpr QSize canvas(480, 500);

// The root view at `progress`, with the panel's size where the springs put it at that progress.
std::unique_ptr<QWidget> panelAt(GalleryContext& context, double progress)
{
    CaptureStore& store = context.store();
    store.refreshPermissions();
    if (progress > 0)
        store.showShelf();
    const QSizeF collapsed = NotchStyle::collapsedSize(QSizeF(store.notchWidth(), 28));
    const QSizeF expanded = NotchStyle::expandedSize(NotchPage::shelf);
    const QSizeF size(collapsed.width() + (expanded.width() - collapsed.width()) * progress,
                      collapsed.height() + (expanded.height() - collapsed.height()) * progress);
    store.setNotchHeight(28);

    auto frame = std::make_unique<QWidget>();
    frame->setAttribute(Qt::WA_TranslucentBackground);
    auto* presentation = new NotchPresentation(progress, size.toSize(), frame.get());
    auto* root = new NotchRootView(store, *presentation, context.clock, context.ticker, context.motion, frame.get());
    root->setGeometry(QRect(QPoint((canvas.width() - size.toSize().width()) / 2, 0), size.toSize()));
    return frame;
}

void paintPose(QPainter& painter, PhotographerPose pose, double expansion, bool hovered = false, double zoom = 4)
{
    const QSizeF size = PhotographerFigure::size(expansion);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(zoom, zoom);
    painter.translate(2, 2);
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    painter.scale(size.width() / PhotographerFigure::designWidth, size.height() / PhotographerFigure::designHeight);
    PhotographerMascotView::paintFigure(painter, PhotographerFigure::forPose(pose, hovered, false),
                                        CaptureShutterSound::defaultSound());
}

}  // namespace

CORVALUME_GALLERY_STATES(Notch)
{
    gallery.add(u"notch/collapsed"_s, canvas, [](GalleryContext& c) { return panelAt(c, 0); });
    gallery.add(u"notch/half-way"_s, canvas, [](GalleryContext& c) { return panelAt(c, 0.5); });
    gallery.add(u"notch/expanded"_s, canvas, [](GalleryContext& c) { return panelAt(c, 1); });
    const std::pair<PhotographerPose, QString> poses[] = {{PhotographerPose::idle, u"idle"_s},
                                                          {PhotographerPose::framing, u"framing"_s},
                                                          {PhotographerPose::holding, u"holding"_s},
                                                          {PhotographerPose::shelving, u"shelving"_s}};
    for (const auto& [pose, name] : poses) {
        for (const auto& [expansion, size] : {std::pair{0.0, u"collapsed"_s}, std::pair{1.0, u"expanded"_s}}) {
            // Captured by name: clang 14 captures no structured binding.
            gallery.addPainting(u"notch/mascot-%1-%2"_s.arg(name, size), QSize(120, 140),
                                [pose = pose, expansion = expansion](QPainter& painter, GalleryContext&) {
                                    paintPose(painter, pose, expansion);
                                });
        }
    }
    gallery.addPainting(u"notch/mascot-idle-hovered-expanded"_s, QSize(120, 140), [](QPainter& painter, GalleryContext&) {
        paintPose(painter, PhotographerPose::idle, 1, true);
    });
    // Close up, where the continuous corners of the eyes, hands and print show.
    gallery.addPainting(u"notch/mascot-holding-close-up"_s, QSize(460, 540), [](QPainter& painter, GalleryContext&) {
        paintPose(painter, PhotographerPose::holding, 1, false, 16);
    });
}
