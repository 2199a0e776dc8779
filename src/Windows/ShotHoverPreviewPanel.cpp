/*
 * Shows the hover preview card in its own frameless top-level window and fades it in. show closes
 * any previous window, builds a new one from the given frame plus the shadow margin when
 * compositing, and setCard places a fresh card view inside it. update and pictureArrived rebuild
 * the card in that same window. The ticker's step callback copies the eased opacity into the
 * window each frame and stops once the fade settles or the window is gone. close hides the window,
 * queues its deletion and forgets the card.
 */
#include "Windows/ShotHoverPreviewPanel.h"

#include "Platform/MotionPreference.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Support/ScreenSpace.h"
#include "Views/ContinuousCorners.h"
#include "Views/ShotHoverPreviewView.h"
#include "Windows/ShotHoverWindowAdapter.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QPainterPath>

namespace corvalume {

ShotHoverPreviewPanel::ShotHoverPreviewPanel(FrameClock& clock, MotionPreference& motion,
                                             std::unique_ptr<FrameTicker> ticker,
                                             std::function<std::optional<QImage>(const CaptureResult&)> screenshot,
                                             std::function<bool()> isCompositing)
    : m_clock(clock), m_motion(motion), m_ticker(std::move(ticker)), m_screenshot(std::move(screenshot)),
      m_isCompositing(isCompositing ? std::move(isCompositing) : [] { return false; })
{
    // The callback captures this; the destructor clears it before stopping the ticker, so no frame
    // reaches a destroyed panel.
    m_ticker->onFrame = [this] { step(); };
}

void ShotHoverPreviewPanel::castShadow(QWidget& card)
{
    // The effect is parented to the card, so it goes away with the card when setCard replaces it.
    auto* shadow = new QGraphicsDropShadowEffect(&card);
    shadow->setBlurRadius(shadowBlur);
    shadow->setOffset(0, shadowOffset);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, float(shadowOpacity)));
    card.setGraphicsEffect(shadow);
}

ShotHoverPreviewPanel::~ShotHoverPreviewPanel()
{
    m_ticker->onFrame = {};
    m_ticker->stop();
    // Only a window still open at destruction is deleted here; after close, m_window is already
    // null and this does nothing.
    delete m_window.data();
}

void ShotHoverPreviewPanel::show(const Card& card, const QRectF& frame, ShotHoverWindow& parent)
{
    // Every show starts from a new window; the previous one is hidden and queued for deletion
    // first.
    close();
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                            | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                                            | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    window->setObjectName(QStringLiteral("shelf.preview.panel"));
    window->setWindowTitle(QStringLiteral("Shot hover preview"));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_X11NetWmWindowTypeToolTip);
    m_window = window;
    if (auto* adapter = qobject_cast<ShotHoverWindowAdapter*>(&parent); adapter && adapter->widget())
        window->setScreen(adapter->widget()->screen());
    // The card keeps its frame; a compositor's window grows around it by the shadow's margin.
    const bool compositing = m_isCompositing();
    // Example: with margins 28, 18, 28, 38, a 300×200 frame gives a 356×256 window, and setCard
    // places the card at (28, 18).
    m_margins = compositing ? shadowMargins : QMargins();
    window->setGeometry(ScreenSpace::current().toQtWindow(frame).marginsAdded(m_margins));
    setCard(card);
    if (!compositing && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Without a compositor the clear corners would show black: the card's outline is the window.
        const QPainterPath outline =
            ContinuousCorners::roundedRect(QRectF(m_card->rect()), ShotHoverPreviewView::cornerRadius);
        window->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }

    const bool immediately = m_motion.reduceMotion();
    const double now = m_clock.now();
    // Jumping to 0 first restarts the fade from transparent even if a previous fade was under way;
    // the second target then eases to 1, or jumps there with Reduce Motion.
    m_opacity.setTarget(0, now, true);
    m_opacity.setTarget(1, now, immediately);
    window->setWindowOpacity(immediately ? 1.0 : 0.0);
    window->show();
    window->raise();  // above the notch panel, which was raised before it
    // With Reduce Motion the opacity is already 1, so no frames are needed.
    if (!immediately)
        m_ticker->start();
}

void ShotHoverPreviewPanel::update(const Card& card)
{
    if (m_window)
        setCard(card);
}

void ShotHoverPreviewPanel::pictureArrived(const QUuid& id)
{
    // Passes a copy because setCard assigns its argument to m_shownCard, which would otherwise be
    // the very object being assigned.
    if (m_window && m_shownCard && m_shownCard->capture.id == id)
        setCard(Card(*m_shownCard));
}

void ShotHoverPreviewPanel::setCard(const Card& card)
{
    m_shownCard = card;
    // Only the card view is replaced; the window, its geometry and its mask stay.
    delete m_card.data();
    std::optional<QImage> screenshot = m_screenshot ? m_screenshot(card.capture) : std::nullopt;
    m_card = new ShotHoverPreviewView(card.capture, std::move(screenshot), card.canCopy, card.copyLabel,
                                      card.clickLabel, m_window);
    // The card gets the window's size minus the margins, capped at the view's own size.
    const QSize size = m_window->size().shrunkBy(m_margins).boundedTo(ShotHoverPreviewView::size);
    m_card->setFixedSize(size);
    m_card->move(m_margins.left(), m_margins.top());
    if (!m_margins.isNull())
        castShadow(*m_card);
    m_card->show();
}

void ShotHoverPreviewPanel::close()
{
    m_ticker->stop();
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
    m_window.clear();
    m_card.clear();
    m_shownCard.reset();
}

bool ShotHoverPreviewPanel::isShown() const
{
    return m_window != nullptr;
}

void ShotHoverPreviewPanel::step()
{
    const double now = m_clock.now();
    if (m_window)
        m_window->setWindowOpacity(m_opacity.value(now));
    // Stops once the fade settles or the window has closed; the next show starts it again.
    if (!m_window || m_opacity.isSettled(now))
        m_ticker->stop();
}

}  // namespace corvalume
