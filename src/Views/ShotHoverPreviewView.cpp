/*
 * Paints a fixed-size, click-through card that previews one capture. The card has a header with
 * the app icon and title, a preview area with either the screenshot scaled to fit or a wrapped
 * text excerpt, and a footer with the time, a summary and the action hints.
 * ShotHoverPreviewContent::make computes the strings once in the constructor and is told only
 * whether a screenshot exists. paintEvent lays out every part from fixed offsets in a 296-wide
 * column starting 12 in, using two local helpers for single elided lines and multi-line excerpts.
 */
#include "Views/ShotHoverPreviewView.h"

#include "Views/ApplicationIcon.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/Symbols.h"

#include <QPainter>
#include <QTextLayout>

namespace corvalume {

namespace {

// The side of the square icon slot, which also sets where the header text starts.
constexpr int iconSlot = 28;

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the colour's existing alpha; for example, alpha 0.8 at opacity 0.9 gives 0.72.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// One line of text, cut with an ellipsis to `width`.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(colour);
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    // TextSingleLine keeps any newline in the text from adding a line, and elision keeps the text
    // inside the box's width.
    painter.drawText(box, int(alignment) | Qt::TextSingleLine, elided);
}

// At most `maxLines` lines of `text` wrapped into `box`, `spacing` extra between lines, the last cut.
void drawExcerpt(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
                 int maxLines, double spacing)
{
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font);
    // A layout breaks lines only at the Unicode line separator: the text's own line breaks become one.
    QString broken = text;
    broken.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(broken, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Lines are created until maxLines is reached or the running height passes the box. The line
    // that passes is kept, so the last line may overhang the box. For example, with 14-pixel lines
    // plus 3 spacing in a 142-high box, the ninth line ends at 153.
    double y = 0;
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += line.height() + spacing;
        ++lines;
        if (y > box.height())
            break;
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = i == layout.lineCount() - 1;
        // broken and text have equal length, because each newline was swapped for one separator,
        // so a line's offsets index text directly. The last line is cut when text remains after
        // it.
        const bool cut = last && line.textStart() + line.textLength() < text.size();
        if (cut) {
            // The rest of the text, up to its next newline, gets an ellipsis and is elided to the
            // width, so a cut line always ends in one.
            const QString rest = text.mid(line.textStart()).section(QLatin1Char('\n'), 0, 0);
            painter.drawText(QPointF(box.left(), box.top() + line.y() + line.ascent()),
                             metrics.elidedText(rest + QStringLiteral("\u2026"), Qt::ElideRight, box.width()));
        } else {
            // Line positions are relative to the layout origin, so the line is drawn at the box's
            // top-left corner.
            line.draw(&painter, box.topLeft());
        }
    }
}

}  // namespace

ShotHoverPreviewView::ShotHoverPreviewView(const CaptureResult& capture, std::optional<QImage> screenshot,
                                           bool canCopy, const QString& copyLabel, const QString& clickLabel,
                                           QWidget* parent)
    : QWidget(parent),
      m_content(ShotHoverPreviewContent::make(capture, screenshot.has_value(), canCopy, copyLabel, clickLabel)),
      m_screenshot(std::move(screenshot))
{
    setObjectName(QStringLiteral("shelf.preview.card"));
    // Mouse events pass through the card to whatever lies below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
    setAccessibleName(m_content.title);
    // The icon is fetched once, at the slot size and the device pixel ratio at construction.
    m_appIcon = applicationIcon(capture, iconSlot, devicePixelRatioF());
}

void ShotHoverPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF card(0, 0, size.width(), size.height());
    const QPainterPath shape = ContinuousCorners::roundedRect(card, cornerRadius);
    painter.fillPath(shape, QColor::fromRgbF(0.045f, 0.045f, 0.045f));
    painter.setPen(QPen(NotchStyle::white(0.14), 1));
    painter.drawPath(ContinuousCorners::insideStroke(card, CornerRadii::uniform(16), 1));

    // Header: icon slot, then the title block.
    const double left = 12;
    const double rowWidth = 296;
    const QRectF header(left, 12, rowWidth, 32);
    // The 28-pixel slot sits 2 down, centring it in the 32-pixel header.
    const QRectF slot(header.left(), header.top() + 2, iconSlot, iconSlot);
    if (!m_appIcon.isNull()) {
        // The icon is scaled to fit the slot, keeping its aspect ratio, and centred in it.
        const QSizeF fitted = m_appIcon.deviceIndependentSize().scaled(slot.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(slot.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), m_appIcon,
                           QRectF(m_appIcon.rect()));
    } else {
        Symbols::paint(painter, slot, u"rectangle.on.rectangle", 20, NotchStyle::accent());
    }
    const QFont titleFont = Fonts::system(11, QFont::DemiBold);
    const QFont subtitleFont = Fonts::system(10);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = QFontMetricsF(subtitleFont).height();
    // Title and subtitle, 2 apart, are centred on the header's middle at y 28. For example,
    // heights 14 and 13 give a 29-high block starting at 13.5.
    const double blockTop = header.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    // 12 + 28 + 8 = 48: the text starts 8 past the icon slot.
    const double textLeft = header.left() + iconSlot + 8;
    drawLine(painter, QRectF(textLeft, blockTop, header.right() - textLeft, titleHeight), m_content.title, titleFont,
             NotchStyle::white(0.95));
    drawLine(painter, QRectF(textLeft, blockTop + titleHeight + 2, header.right() - textLeft, subtitleHeight),
             m_content.subtitle, subtitleFont, NotchStyle::white(0.52));

    // Preview area.
    const QRectF area(left, header.bottom() + 9, rowWidth, 166);
    const QPainterPath areaShape = ContinuousCorners::roundedRect(area, 9);
    // The clip covers only the area's contents. The border is drawn after restore so that the clip
    // does not cut it.
    painter.save();
    painter.setClipPath(areaShape);
    painter.fillRect(area, QColor::fromRgbF(0, 0, 0, 0.65f));
    if (m_screenshot) {
        // A screenshot that is present but null leaves just the dark fill. Only an absent
        // screenshot shows the excerpt.
        if (!m_screenshot->isNull()) {
            const QSizeF fitted = QSizeF(m_screenshot->deviceIndependentSize()).scaled(area.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(area.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted),
                              *m_screenshot);
        }
    } else {
        drawExcerpt(painter, area.adjusted(12, 12, -12, -12), m_content.excerpt, Fonts::system(11),
                    NotchStyle::white(0.8), 9, 3);
    }
    painter.restore();
    painter.setPen(QPen(NotchStyle::border(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCorners::insideStroke(area, CornerRadii::uniform(9), 1));

    // Footer: time and summary on the left, the hints on the right.
    const QRectF footer(left, area.bottom() + 9, rowWidth, 24);
    const QFont small = Fonts::system(9);
    const QFont smallMedium = Fonts::system(9, QFont::Medium);
    const double lineHeight = QFontMetricsF(small).height();
    const double linesTop = footer.center().y() - (2 * lineHeight + 2) / 2;
    const double hintsWidth = std::max(QFontMetricsF(smallMedium).horizontalAdvance(m_content.copyLine.value_or(QString())),
                                       QFontMetricsF(smallMedium).horizontalAdvance(m_content.clickLine));
    // The hints take the width of the widest hint plus 1, capped at half the footer, that is 148.
    const double rightWidth = std::min(hintsWidth + 1, footer.width() / 2);
    // The left block gets the rest of the footer, less a 6-pixel gap.
    const QRectF leftBlock(footer.left(), linesTop, footer.width() - rightWidth - 6, lineHeight * 2 + 2);
    drawLine(painter, QRectF(leftBlock.left(), leftBlock.top(), leftBlock.width(), lineHeight), m_content.time, small,
             NotchStyle::white(0.7));
    drawLine(painter, QRectF(leftBlock.left(), leftBlock.top() + lineHeight + 2, leftBlock.width(), lineHeight),
             m_content.summary, small, NotchStyle::white(0.4));
    // Only this rectangle's x and width are used; each hint line sets its own top.
    const QRectF rightBlock(footer.right() - rightWidth, 0, rightWidth, 0);
    const int hintLines = m_content.copyLine ? 2 : 1;
    // One or two hint lines, 2 apart, are centred on the footer's middle.
    double hintTop = footer.center().y() - (hintLines * lineHeight + (hintLines - 1) * 2) / 2;
    if (m_content.copyLine) {
        drawLine(painter, QRectF(rightBlock.left(), hintTop, rightWidth, lineHeight), *m_content.copyLine, smallMedium,
                 withOpacity(NotchStyle::accent(), 0.9), Qt::AlignRight | Qt::AlignVCenter);
        hintTop += lineHeight + 2;
    }
    drawLine(painter, QRectF(rightBlock.left(), hintTop, rightWidth, lineHeight), m_content.clickLine, smallMedium,
             NotchStyle::white(0.4), Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace corvalume
