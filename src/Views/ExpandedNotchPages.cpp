#include "Views/ExpandedNotchPages.h"

#include "Stores/CaptureStore.h"
#include "Views/BatchCopyReviewView.h"
#include "Views/CaptureDetailView.h"
#include "Views/CaptureEmptyView.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"
#include "Views/ShelfLandingTargetView.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// A page that is not built yet: a faint panel with its name.
class PagePlaceholder final : public QWidget {
public:
    PagePlaceholder(const QString& name, QWidget* parent) : QWidget(parent), m_name(name)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(name);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = ContinuousCorners::roundedRect(box, 12);
        painter.fillPath(shape, NotchStyle::subtle());
        painter.setPen(QPen(NotchStyle::border(), 1));
        painter.drawPath(shape);
        painter.setFont(Fonts::system(10, QFont::Medium));
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.35f));
        painter.drawText(box, Qt::AlignCenter, m_name);
    }

private:
    QString m_name;
};

}  // namespace

namespace ExpandedNotchPages {

QWidget* makeShelf(CaptureStore& store, QWidget* parent)
{
    auto* shelf = new PagePlaceholder(u"Shot shelf"_s, parent);
    shelf->setObjectName(u"notch.page.shelf"_s);
    shelf->setFixedHeight(shelfHeight);
    // The shelf's accessibility label, which tells how many shots it holds.
    auto label = [&store, shelf] {
        shelf->setAccessibleName(u"Shot shelf, %1 saved shots"_s.arg(store.captures().size()));
    };
    QObject::connect(&store, &CaptureStore::capturesChanged, shelf, label);
    label();
    reportIncomingSlot(store, shelf);
    return shelf;
}

void reportIncomingSlot(CaptureStore& store, QWidget* shelf)
{
    auto* target = new ShelfLandingTargetView(shelf);
    target->setGeometry(incomingSlot);
    target->hide();
    // The target stands only while a capture lands, for that capture.
    auto follow = [&store, target] {
        const std::optional<CaptureResult>& pending = store.pendingCapture();
        if (store.isLandingCapture() && pending) {
            target->configure(store, pending->id);
            target->show();
        } else if (target->isReporting() || target->isVisible()) {
            target->stopReporting();
            target->hide();
        }
    };
    QObject::connect(&store, &CaptureStore::isLandingCaptureChanged, target, follow);
    QObject::connect(&store, &CaptureStore::pendingCaptureChanged, target, follow);
    follow();
}

QWidget* makeSettings(CaptureStore& store, const NotchViewEnvironment& environment, bool reviewingPermissions,
                      QWidget* parent)
{
    return new CaptureEmptyView(store, environment, reviewingPermissions, parent);
}

QWidget* makeDetail(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
{
    return new CaptureDetailView(store, environment, parent);
}

QWidget* makeBatchReview(CaptureStore& store, const NotchViewEnvironment& environment, std::function<void()> dismiss,
                         QWidget* parent)
{
    return new BatchCopyReviewView(store, environment, std::move(dismiss), parent);
}

}  // namespace ExpandedNotchPages

}  // namespace corvalume
