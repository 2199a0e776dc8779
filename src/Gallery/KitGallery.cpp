// The UI kit's own pieces: buttons, surfaces, corners, symbols, type, popover, artwork, safe text.
#include "Gallery/Gallery.h"

#include "Views/CameraArtwork.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchActionButton.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"
#include "Views/NotchSurface.h"
#include "Views/Popover.h"
#include "Views/SafeText.h"
#include "Views/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// The text goes through SafeText, and the label uses small monospaced type at 45% white.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    SafeText::setLabel(*label, text);
    label->setFont(Fonts::monospaced(9));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.45f));
    label->setPalette(palette);
    return label;
}

// Builds one row of three action buttons and one icon button. `pressed` holds each button down
// with setDown, which shows the pressed look without a click, and the trailing stretch keeps the
// buttons at the left.
std::unique_ptr<QWidget> buttonRow(bool pressed)
{
    auto widget = std::make_unique<QWidget>();
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(widget.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto* prominent = new NotchActionButton(u"Copy image"_s, true, widget.get());
    prominent->setSymbol(u"doc.on.doc"_s);
    auto* plain = new NotchActionButton(u"Copy all"_s, false, widget.get());
    auto* exporting = new NotchActionButton(u"Export"_s, false, widget.get());
    exporting->setSymbol(u"square.and.arrow.up"_s);
    auto* close = new NotchIconButton(u"xmark"_s, widget.get());
    // Both button kinds are handled through QAbstractButton, so one loop presses and lays out all
    // four.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{prominent, plain, exporting, close}) {
        button->setDown(pressed);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
    return widget;
}

}  // namespace

CORVALUME_GALLERY_STATES(Kit)
{
    gallery.add(u"kit/buttons-at-rest"_s, {420, 66}, [](GalleryContext&) { return buttonRow(false); }, Qt::black);
    gallery.add(u"kit/buttons-pressed"_s, {420, 66}, [](GalleryContext&) { return buttonRow(true); }, Qt::black);

    gallery.addPainting(u"kit/notch-surface"_s, {940, 540}, [](QPainter& painter, GalleryContext&) {
        // The four rectangles are the sizes listed in the caption below, and the grey backdrop
        // keeps the black surfaces visible.
        const QList<QRectF> shapes{{20, 0, 440, 180}, {480, 0, 440, 480}, {20, 200, 226, 32}, {20, 260, 36, 32}};
        for (const QRectF& shape : shapes)
            painter.fillPath(NotchSurface::path(shape), Qt::black);
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.45f));
        painter.setFont(Fonts::monospaced(9));
        painter.drawText(QPointF(20, 320), u"440×180 shelf · 440×480 detail · 226×32 collapsed · 36×32"_s);
    }, QColor(90, 98, 110));

    gallery.addPainting(u"kit/continuous-corners"_s, {460, 200}, [](QPainter& painter, GalleryContext&) {
        const QRectF rect(20, 20, 180, 160);
        QPainterPath circular;
        // The same rectangle and 50 radius are drawn two ways: translucent red for Qt's circular
        // corners and translucent green for continuous ones. Where the curves part, the two
        // colours separate.
        circular.addRoundedRect(rect, 50, 50);
        painter.fillPath(circular, QColor(255, 120, 120, 140));
        painter.fillPath(ContinuousCorners::roundedRect(rect, 50), QColor(138, 232, 196, 140));
        // A second rectangle with differing corner radii is filled in the accent colour, then
        // outlined in the border colour with a 1-wide stroke from insideStroke.
        painter.fillPath(ContinuousCorners::roundedRect(QRectF(240, 20, 200, 160), CornerRadii{9, 9, 25, 25}),
                         NotchStyle::accent());
        painter.setPen(QPen(NotchStyle::border(), 1));
        painter.drawPath(ContinuousCorners::insideStroke(QRectF(240, 20, 200, 160), CornerRadii{9, 9, 25, 25}, 1));
    });

    gallery.addPainting(u"kit/symbols"_s, {720, 330}, [](QPainter& painter, GalleryContext&) {
        const QStringList names = Symbols::names();
        const int columns = 4;
        for (int i = 0; i < names.size(); ++i) {
            // Symbols are laid out in four columns of 176 by 29, so symbol 5 lands in column 1,
            // row 1, at (188, 39). Every third symbol, starting with the first, uses the accent
            // colour.
            const QRectF cell(12 + (i % columns) * 176, 10 + (i / columns) * 29, 176, 29);
            Symbols::paint(painter, QRectF(cell.left(), cell.top(), 24, cell.height()), names[i], 16,
                           i % 3 == 0 ? NotchStyle::accent() : QColor(Qt::white));
            painter.setPen(QColor::fromRgbF(1, 1, 1, 0.6f));
            painter.setFont(Fonts::monospaced(9));
            painter.drawText(cell.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, names[i]);
        }
    });

    gallery.addPainting(u"kit/typography"_s, {440, 230}, [](QPainter& painter, GalleryContext&) {
        struct Sample {
            QFont font;
            QString text;
        };
        const QList<Sample> samples{
            {Fonts::system(15, QFont::DemiBold, Fonts::Design::rounded), u"Corvalume 15 semibold rounded"_s},
            {Fonts::system(13, QFont::DemiBold), u"Capture details 13 semibold"_s},
            {Fonts::system(12, QFont::Medium), u"Screen Recording 12 medium"_s},
            {Fonts::system(11, QFont::Medium), u"Drop Vistrels here 11 medium"_s},
            {Fonts::system(10), u"Screenshot + context, together 10 regular"_s},
            {Fonts::system(7, QFont::Medium, Fonts::Design::standard, 1.2), u"FUJIFILM 7 MEDIUM TRACKING 1.2"_s},
            {Fonts::monospaced(8, QFont::DemiBold, 0.8), u"SHOT SHELF 8 SEMIBOLD MONO 0.8"_s},
            {Fonts::monospaced(9), u"2880 × 1800 · PNG  0123456789"_s},
        };
        qreal y = 14;
        for (const Sample& sample : samples) {
            painter.setFont(sample.font);
            painter.setPen(Qt::white);
            // The baseline sits one ascent below y, so y marks the top of each line; y then
            // advances by the line height plus 10.
            painter.drawText(QPointF(14, y + QFontMetricsF(sample.font).ascent()), sample.text);
            y += QFontMetricsF(sample.font).height() + 10;
        }
    });

    gallery.add(u"kit/popover"_s, {330, 120}, [](GalleryContext& context) -> std::unique_ptr<QWidget> {
        auto popover = std::make_unique<Popover>();
        // The popover is given the store through setProtection, and the title's markup and
        // ampersand go through SafeText.
        popover->setProtection(&context.store());
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(14, 14, 14, 14);
        auto* title = new QLabel;
        SafeText::setLabel(*title, u"Copied <b>AT&T</b> window"_s);
        title->setFont(Fonts::system(12, QFont::DemiBold));
        title->setStyleSheet(u"color: white"_s);
        layout->addWidget(title);
        layout->addWidget(new NotchActionButton(u"Show in File Manager"_s, true));
        popover->setContent(content);
        popover->open(QRect(140, 0, 40, 20), QRect(0, 0, 1920, 1080));
        popover->move(0, 0);
        return popover;
    }, Qt::black);

    gallery.add(u"kit/camera-artwork"_s, {330, 80}, [](GalleryContext&) -> std::unique_ptr<QWidget> {
        auto widget = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(widget.get());
        for (CaptureShutterSound sound : CaptureShutterSound::allCases()) {
            auto* label = new QLabel(widget.get());
            // value() returns a null image for a sound with no artwork, and the label then shows
            // the sound's short title instead. Images are scaled to fit 90 × 54, keeping their
            // aspect ratio.
            const QImage image = CameraArtwork::images().value(sound);
            if (image.isNull())
                label->setText(sound.shortTitle());
            else
                label->setPixmap(QPixmap::fromImage(image.scaled(90, 54, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            layout->addWidget(label);
        }
        return widget;
    });

    gallery.add(u"kit/safe-text"_s, {440, 90}, [](GalleryContext&) -> std::unique_ptr<QWidget> {
        auto widget = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(widget.get());
        // There are three strings: HTML tags including an image tag plus ampersands, directional
        // override characters with right-to-left script, and 10,000 characters with no break.
        for (const QString& text : {u"<b>bold?</b> <img src=\"/etc/passwd\"> & AT&T"_s,
                                    u"\u202Eevil.txt\u202C · مرحبا · mixed RTL"_s,
                                    QString(10000, u'W')}) {
            // caption() is reused for its palette; the font it sets is replaced just below.
            auto* label = caption(QString(), widget.get());
            SafeText::setLabel(*label, text);
            label->setFont(Fonts::system(11));
            layout->addWidget(label);
        }
        return widget;
    });
}
