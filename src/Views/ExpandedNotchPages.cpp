#include "Views/ExpandedNotchPages.h"

#include "Stores/CaptureStore.h"
#include "Views/BatchCopyReviewView.h"
#include "Views/CaptureDetailView.h"
#include "Views/CaptureEmptyView.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"
#include "Views/ShotShelfView.h"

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

QWidget* makeShelf(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
{
    return new ShotShelfView(store, environment, parent);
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
