// corvalume-gallery: renders every registered view state offscreen into PNG files, so the interface can be
// looked at without a desktop.
//
//   corvalume-gallery --out DIR [--only TEXT] [--scale N] [--list]
#include "Gallery/Gallery.h"

#include "Views/CameraArtwork.h"
#include "Views/Fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <cstdio>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// Renders one state into a fresh context, so no state sees the store changes another made. The
// widget is declared after the context and so is destroyed before it. A factory that returns null
// yields a null image, which main counts as a failure.
QImage render(const GalleryState& state, qreal scale)
{
    GalleryContext context;
    std::unique_ptr<QWidget> widget = state.make(context);
    if (!widget)
        return {};
    // Lets show() run, with polish and layout, without putting the widget on screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    if (widget->layout())
        widget->layout()->activate();
    widget->resize(state.size);
    widget->show();
    // Delivers queued events, such as layout requests, before painting, so the widget paints in
    // its settled state.
    QCoreApplication::sendPostedEvents();

    // The pixel size is the logical size times the scale, so 412×372 at scale 2 gives 824×744. The
    // device pixel ratio lets the widget keep painting in logical coordinates.
    QImage image(state.size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // The backdrop is filled first, so translucent widgets are composited over it.
    image.fill(state.backdrop);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    widget->hide();
    return image;
}

}  // namespace

// Exits with 2 for bad arguments, 1 if any state failed to render or save, and 0 otherwise. Unless
// QT_QPA_PLATFORM is already set, Qt runs on the offscreen platform. --list is handled before
// --out is checked, so listing needs no folder.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"corvalume-gallery"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Renders every view state of Corvalume to PNG files."_s);
    parser.addHelpOption();
    const QCommandLineOption out(u"out"_s, u"Folder that receives the PNG files."_s, u"DIR"_s);
    const QCommandLineOption only(u"only"_s, u"Render only states whose name contains TEXT."_s, u"TEXT"_s);
    const QCommandLineOption scale(u"scale"_s, u"Device pixel ratio of the images (default 2)."_s, u"N"_s, u"2"_s);
    const QCommandLineOption list(u"list"_s, u"List the state names and exit."_s);
    parser.addOptions({out, only, scale, list});
    parser.process(app);

    const std::vector<GalleryState> states = Gallery::instance().states();
    if (parser.isSet(list)) {
        for (const GalleryState& state : states)
            std::printf("%s\n", qPrintable(state.name));
        return 0;
    }
    if (!parser.isSet(out)) {
        std::fprintf(stderr, "corvalume-gallery: --out DIR is required\n");
        return 2;
    }
    bool scaleOk = false;
    const qreal ratio = parser.value(scale).toDouble(&scaleOk);
    // Accepts any number above 0 and up to 8 inclusive.
    if (!scaleOk || ratio <= 0 || ratio > 8) {
        std::fprintf(stderr, "corvalume-gallery: --scale takes a number between 0 and 8\n");
        return 2;
    }

    // Missing fonts only produce a warning; rendering still goes ahead.
    if (!Fonts::registerApplicationFonts())
        std::fprintf(stderr, "corvalume-gallery: some fonts are missing; text falls back to the default font\n");
    // Called once here, before any state is rendered.
    CameraArtwork::images();

    const QDir folder(parser.value(out));
    int written = 0;
    int failed = 0;
    for (const GalleryState& state : states) {
        // Plain substring match, case-sensitive.
        if (parser.isSet(only) && !state.name.contains(parser.value(only)))
            continue;
        const QString path = folder.filePath(state.name + u".png"_s);
        // State names contain slashes, so "notch/collapsed" becomes DIR/notch/collapsed.png, and
        // its folder is created first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QImage image = render(state, ratio);
        if (image.isNull() || !image.save(path, "PNG")) {
            std::fprintf(stderr, "corvalume-gallery: could not render %s\n", qPrintable(state.name));
            ++failed;
            continue;
        }
        ++written;
    }
    std::printf("corvalume-gallery: %d images in %s\n", written, qPrintable(folder.absolutePath()));
    return failed == 0 ? 0 : 1;
}
