// The real corvalume executable driven only as a user drives it, inside the throw-away desktop with the
// fixture application and gtk3-widget-factory open: keys and pointer through xdotool, read back through
// the X clipboard, the accessibility bus, the file system and the card's geometry trace. Every step
// starts its own instance, so each runs on its own, and leaves a numbered screenshot in acceptance/ of
// the build folder for a reviewer.
#include "AcceptanceSupport.h"
#include "FakeFileManager.h"
#include "KeyPresses.h"

#include "Models/CaptureShortcut.h"
#include "Platform/AccessibilitySession.h"
#include "Platform/KeyCodeMap.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/QuietWatch.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/PasteboardType.h"
#include "Services/AssistedPasteService.h"
#include "Support/QtScheduler.h"

#include <QClipboard>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <csignal>
#include <ostream>

// Texts in failure messages as text; bytes (a PNG) by their size and first bytes.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
static void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << bytes.size() << " bytes: " << bytes.left(24).toHex(' ').constData();
}

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Whether another client could take the whole keyboard and the pointer now.
bool keyboardAndPointerFree()
{
    return canGrabKeyboard() && canGrabPointer();
}

// The CLIPBOARD as text once it contains `needle`, or what it held last.
QByteArray waitForClipboardText(const QByteArray& needle)
{
    QByteArray text;
    (void)waitFor([&] {
        text = clipboardText();
        return text.contains(needle);
    }, bound::reaction);
    return text;
}

// The part of a shot's context text under the heading `heading` ("## Accessibility tree"), up to the
// next heading of its level.
QString contextSection(const QString& context, const QString& heading)
{
    const qsizetype start = context.indexOf(heading + u'\n');
    if (start < 0)
        return {};
    const qsizetype body = start + heading.size() + 1;
    const qsizetype end = context.indexOf(u"\n\n## "_s, body);
    return context.mid(body, end < 0 ? -1 : end - body);
}

// The CLIPBOARD's targets as xclip lists them, sorted; empty while nobody offers any.
QStringList clipboardTargets()
{
    const std::optional<QByteArray> listed = tryReadClipboard(u"TARGETS"_s);
    QStringList targets = listed ? QString::fromUtf8(*listed).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    targets.sort();
    return targets;
}

// A flavour of the CLIPBOARD once it is offered and `accept` takes it; what was read last otherwise.
QByteArray waitForClipboard(const QString& target, const std::function<bool(const QByteArray&)>& accept)
{
    QByteArray content;
    (void)waitFor([&] {
        content = tryReadClipboard(target).value_or(QByteArray());
        return accept(content);
    }, bound::reaction);
    return content;
}

// Ctrl+C, as the hover copy claims it.
const CaptureShortcut ctrlC = *CaptureShortcut::fromCarbonModifiers(8, KeyCodeMap::commandBit);

// Rests the pointer on `thumbnail`, coming from `away`, until the hover claims Ctrl+C, at the position
// `key` under the active layout. Asking whether Ctrl+C is taken is a grab itself, which makes the hover's
// claim fail when the two meet: then the pointer leaves and comes back, at most three times.
bool hoverUntilCtrlCIsClaimed(QPoint thumbnail, QPoint away, const CaptureShortcut& key = ctrlC)
{
    const auto moveTo = [](QPoint p) {
        return xdotool({u"mousemove"_s, QString::number(p.x()), QString::number(p.y())});
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (moveTo(away) && moveTo(thumbnail) && waitFor([&] { return !hotKeyFree(key); }, bound::reaction))
            return true;
    }
    return false;
}

// The text of the element named `name` once `accept` takes it; what was read last otherwise.
QString waitForText(qint64 pid, const QString& name, const std::function<bool(const QString&)>& accept)
{
    QString text;
    (void)waitFor([&] {
        // A session reads an element's texts once: every look is a new one.
        text = ApplicationAccessibility(pid).textOf(name).value_or(QString());
        return accept(text);
    }, bound::accessibleAnswers);
    return text;
}

// The focused field of another application, read over AT-SPI: its text, and its caret when it shows one.
struct FocusedField {
    QString text;
    std::optional<AccessibleCaret> caret;
};
std::optional<FocusedField> focusedField(qint64 pid)
{
    AtspiAccessibilityClient client;
    const std::unique_ptr<AccessibilitySession> session = client.open(2s);
    const std::optional<AccessibleRef> window = session ? session->focusedWindow(qint32(pid)) : std::nullopt;
    const std::optional<AccessibleRef> field = window ? session->focusedElement(*window) : std::nullopt;
    const std::optional<AccessibleTexts> texts = field ? session->texts(*field, 1 << 20) : std::nullopt;
    if (!texts)
        return std::nullopt;
    return FocusedField{texts->value, session->caret(*field)};
}
std::optional<QString> focusedFieldText(qint64 pid)
{
    const std::optional<FocusedField> field = focusedField(pid);
    return field ? std::optional(field->text) : std::nullopt;
}
// Whether the focused field of another application shows its caret at `offset`.
bool focusedCaretAt(qint64 pid, int offset)
{
    const std::optional<FocusedField> field = focusedField(pid);
    return field && field->caret && field->caret->offset == offset;
}

// How long the application's paste of one screenshot and its text may run, by its own bounds.
int applicationPasteBound()
{
    const Duration bound = AssistedPasteService::Timing{}.longestCycle(1);
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count());
}

// The CLIPBOARD's owners from now on, each asked for its targets as soon as the server tells of it, on a
// connection of the test's own: a stage that lasts only as long as its destination takes to paste it is seen
// too, where reading the targets now and then could fall between two changes.
class ClipboardStages {
public:
    ClipboardStages() : m_notices("CLIPBOARD")
    {
        if (!m_x.isValid() || !m_notices.isValid())
            return;
        xcb_connection_t* c = m_x.get();
        // XFixes takes requests of a connection only once it has said which version it speaks.
        if (!XcbReply<xcb_xfixes_query_version_reply_t>(
                xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr)))
            return;
        m_window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_xfixes_select_selection_input(c, m_window, m_notices.selection(),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        m_targets = m_x.atom("TARGETS");
        m_property = m_x.atom("CORVALUME_TEST_STAGE");
        m_x.flush();
    }

    // Waits for one assisted paste: the targets change from `original` to each stage in turn and come back to
    // `original`. The stages seen, in order, once the copied item is back; none when it did not come back.
    std::optional<QList<QStringList>> untilRestored(const QStringList& original)
    {
        if (m_window == 0)
            return std::nullopt;
        QList<QStringList> stages;
        xcb_connection_t* c = m_x.get();
        const QDeadlineTimer deadline(applicationPasteBound());
        while (!deadline.hasExpired()) {
            while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
                const quint8 type = event->response_type & 0x7f;
                if (type == m_notices.eventCode()) {
                    const auto* notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
                    if (notice->owner != XCB_NONE) {
                        xcb_convert_selection(c, m_window, m_notices.selection(), m_targets, m_property,
                                              notice->selection_timestamp);
                        m_x.flush();
                    }
                } else if (type == XCB_SELECTION_NOTIFY) {
                    const auto* answer = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
                    const QStringList targets = answer->property == XCB_NONE ? QStringList() : readTargets();
                    if (!targets.isEmpty() && (stages.isEmpty() || stages.constLast() != targets))
                        stages << targets;
                    if (stages.size() > 1 && targets == original)
                        return stages;
                }
            }
            if (xcb_connection_has_error(c))
                return std::nullopt;
            pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&socket, 1, int(std::min<qint64>(deadline.remainingTime(), 100)));
        }
        return std::nullopt;
    }

private:
    QStringList readTargets()
    {
        xcb_connection_t* c = m_x.get();
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, true, m_window, m_property, XCB_ATOM_ATOM, 0, 1024), nullptr));
        if (!reply || reply->format != 32)
            return {};
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        QStringList names;
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
            XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr));
            if (name)
                names << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        }
        names.sort();
        return names;
    }

    XcbConnection m_x;
    SelectionNotices m_notices;
    quint32 m_window = 0;
    quint32 m_targets = 0;
    quint32 m_property = 0;
};

// LibreOffice Writer with a profile of its own and its accessibility bridge, started once: every
// document opens in that one instance, in a window of its own. Stopped with the test.
class Writer {
public:
    explicit Writer(const QString& folder) : m_profile(QUrl::fromLocalFile(folder + u"/profile"_s).toString()) {}
    ~Writer() { m_office.signal(SIGKILL); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    qint64 pid() const { return m_pid; }

    // Opens the empty document at `path` and brings its window to the front; its window once the caret
    // shows in the document's text.
    std::optional<quint32> open(const QString& path)
    {
        const QList<quint32> before = clientWindows();
        m_launchers.push_back(std::make_unique<PeerProcess>(
            u"/usr/lib/libreoffice/program/soffice"_s,
            QStringList{u"-env:UserInstallation="_s + m_profile, u"--norestore"_s, u"--nologo"_s,
                        u"--nolockcheck"_s, u"--writer"_s, path},
            QStringList{u"SAL_USE_VCLPLUGIN=gtk3"_s, u"GTK_THEME=Adwaita"_s}));
        std::optional<quint32> window;
        if (m_pid == 0) {
            // The launcher runs the office program as its child, and again once it has made the profile.
            window = windowOfDescendant(m_launchers.back()->pid(), 90s);
            m_pid = window ? windowPid(*window) : 0;
            m_office = ProcessHandle(m_pid);
        } else {
            (void)waitFor([&] {
                for (const quint32 w : clientWindows())
                    if (!before.contains(w) && windowPid(w) == m_pid)
                        window = w;
                return window.has_value();
            }, bound::windowShows);
        }
        if (!window || !activateWindow(*window))
            return std::nullopt;
        const bool ready = waitFor([&] { return focusedCaretAt(m_pid, 0); }, bound::accessibleAnswers);
        return ready ? window : std::nullopt;
    }

    // Waits until Writer has had next to nothing to do for half a second, as a person looks at a document
    // just opened before copying anything. Writer reads the clipboard's flavours at every change of its owner,
    // in an event loop nested in whatever it is doing, and doing so while it sets up a new window has taken
    // it down.
    bool settle()
    {
        QtScheduler scheduler;
        QuietWatch watch(scheduler, &QuietWatch::schedstatDemand);
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool quiet = false;
            watch.watch(qint32(m_pid), [&] { quiet = true; });
            if (waitFor([&] { return quiet; }, int(std::chrono::milliseconds(QuietWatch::forgetAfter).count())))
                return true;
        }
        return false;
    }

private:
    QString m_profile;
    std::vector<std::unique_ptr<PeerProcess>> m_launchers;
    qint64 m_pid = 0;
    ProcessHandle m_office;  // taken as its first window is found
};

// An empty Writer document in the flat format, one empty paragraph.
const char emptyWriterDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
    office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p/></office:text></office:body>
</office:document>
)";

// What a flat Writer document holds, in the order of its text: each picture as one U+FFFC character
// (its image in `pictures`), the text with every paragraph ending in a line break.
struct WriterContents {
    QString flow;
    QList<QImage> pictures;
};
std::optional<WriterContents> readWriterDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader xml(&file);
    WriterContents contents;
    int paragraphs = 0;  // open text:p or text:h elements
    int frames = 0;      // open draw:frame elements, whose text is not the paragraph's
    std::optional<QByteArray> picture;  // the base64 text of the picture being read
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringView name = xml.qualifiedName();
        const bool inText = paragraphs > 0 && frames == 0;
        if (token == QXmlStreamReader::StartElement) {
            if (name == u"text:p" || name == u"text:h")
                ++paragraphs;
            else if (name == u"draw:frame")
                ++frames;
            else if (name == u"office:binary-data")
                picture.emplace();
            else if (inText && name == u"text:tab")
                contents.flow += u'\t';
            else if (inText && name == u"text:line-break")
                contents.flow += u'\n';
            else if (inText && name == u"text:s")
                contents.flow += QString(qMax(1, xml.attributes().value(u"text:c"_s).toInt()), u' ');
        } else if (token == QXmlStreamReader::EndElement) {
            if ((name == u"text:p" || name == u"text:h") && --paragraphs == 0)
                contents.flow += u'\n';
            else if (name == u"draw:frame")
                --frames;
            else if (name == u"office:binary-data" && picture) {
                contents.pictures << QImage::fromData(QByteArray::fromBase64(*picture));
                contents.flow += QChar(0xFFFC);
                picture.reset();
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (picture)
                *picture += xml.text().toLatin1();
            else if (inText)
                contents.flow += xml.text();
        }
    }
    return xml.hasError() ? std::nullopt : std::optional(contents);
}

class AcceptanceTest : public AcceptanceFixture {
protected:
    QJsonObject preferences() const
    {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // The shot a "Copy after capture" copy put on the clipboard: its PNG and its context text, once
    // the text names the window `title` (any window without one).
    struct CopiedShot {
        QByteArray png;
        QString context;
    };
    static CopiedShot autoCopiedShot(const QString& title = {})
    {
        const QByteArray window = "\nWindow: " + title.toUtf8();
        CopiedShot shot;
        shot.context = QString::fromUtf8(waitForClipboard(PasteboardType::plainText,
                                                          [&](const QByteArray& text) { return text.contains(window); }));
        shot.png = readClipboard(PasteboardType::png);
        return shot;
    }

    // A fixture titled `title` captured onto the shelf by the application, which copies every capture.
    struct CapturedFixture {
        std::optional<Peer> fixture;
        std::unique_ptr<PeerProcess> app;
        CopiedShot shot;  // the copy after the capture
    };
    void captureFixture(const QString& title, CapturedFixture& captured)
    {
        writePreferences(R"({"autoCollapseEnabled": false, "autoCopyCapture": true})");
        captured.fixture = startFixture(title);
        ASSERT_TRUE(captured.fixture);
        captured.app = startApp();
        ASSERT_TRUE(captured.app);
        ASSERT_NO_FATAL_FAILURE(captureOntoShelf(*captured.fixture, captured.app->pid(), 1));
        captured.shot = autoCopiedShot(title);
    }
};

TEST_F(AcceptanceTest, HotKeyCapturesTheWidgetFactoryAndItsCardLandsOnTheShelf)
{
    // The panel stays open after the landing so the shelf can be read; the copy shows the shot's text.
    writePreferences(R"({"autoCollapseEnabled": false, "autoCopyCapture": true})");
    const std::optional<Peer> factory = startWidgetFactory();
    ASSERT_TRUE(factory) << "gtk3-widget-factory did not show its window";
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(factory->window));

    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
    const std::optional<CardTraceLine> preview = waitForCardPhase(trace, u"preview"_s);
    ASSERT_TRUE(preview) << "no card after Ctrl+Shift+2";
    saveStep(1, u"hot-key-card"_s);
    EXPECT_TRUE(onRoot(preview->frame).intersects(factory->frame)) << "the card is not over the widget factory";

    const std::optional<CardTraceLine> arrived = waitForCardPhase(trace, u"arrived"_s);
    ASSERT_TRUE(arrived) << "the card did not land";
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->frame.contains(onRoot(arrived->frame))) << "the card landed outside the opened panel";
    const std::vector<AccessibleItem> items = waitForAccessibleNames(app->pid(), {u"Shot shelf, 1 saved shots"_s}, {});
    EXPECT_TRUE(itemNamed(items, u"Shot shelf, 1 saved shots"_s)) << names(items).join(u" | "_s).toStdString();

    // The shot's tree holds the widget factory's own controls.
    const QByteArray text = waitForClipboardText("## Accessibility tree");
    ASSERT_TRUE(text.contains("## Accessibility tree")) << "no tree in the copied text:\n" << text.left(600).toStdString();
    const QByteArray tree = text.mid(text.indexOf("## Accessibility tree"));
    for (const QByteArray control : {"Widget Factory", "push button", "check box"})
        EXPECT_TRUE(tree.contains(control)) << control.constData() << " missing from the tree:\n"
                                            << tree.left(1500).toStdString();
    saveStep(1, u"hot-key-landed"_s);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, BothShiftKeysCaptureTheFixture)
{
    writePreferences(R"({"bothShiftEnabled": true, "autoCopyCapture": true, "autoCollapseEnabled": false})");
    const std::optional<Peer> fixture = startFixture(u"Fixture for both Shift keys"_s);
    ASSERT_TRUE(fixture);
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(fixture->window));

    ASSERT_TRUE(xdotool({u"keydown"_s, u"Shift_L"_s, u"keydown"_s, u"Shift_R"_s, u"keyup"_s, u"Shift_R"_s,
                         u"keyup"_s, u"Shift_L"_s}));
    ASSERT_TRUE(waitForCardPhase(trace, u"preview"_s)) << "no card after both Shift keys";
    saveStep(2, u"both-shift-card"_s);
    const QByteArray text = waitForClipboardText("Window: Fixture for both Shift keys");
    EXPECT_TRUE(text.contains("Window: Fixture for both Shift keys")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("Run search")) << "the fixture's button is not in the shot's text";
    EXPECT_TRUE(waitForCardPhase(trace, u"arrived"_s)) << "the card did not land";
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, HoveringAThumbnailCtrlCCopiesTheRichItemWhileAnotherApplicationKeepsTheFocus)
{
    const QString title = u"Fixture for the hover copy"_s;
    CapturedFixture captured;
    ASSERT_NO_FATAL_FAILURE(captureFixture(title, captured));
    const auto& [fixture, app, shot] = captured;
    ASSERT_FALSE(shot.png.isEmpty()) << "the copy after capture holds no PNG";

    // Something else on the clipboard, so the hover copy has to put the shot back.
    QGuiApplication::clipboard()->setText(u"something copied elsewhere"_s);
    ASSERT_EQ(waitForClipboard(PasteboardType::plainText, [](const QByteArray& text) {
                  return text == "something copied elsewhere";
              }), "something copied elsewhere");

    ASSERT_TRUE(activateWindow(fixture->window));
    const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(app->pid(), thumbnailName);
    ASSERT_EQ(thumbnails.size(), 1u);
    const QPoint centre = thumbnails.front().frame.center().toPoint();
    const QPoint away = primaryOnRoot().center() + QPoint(0, primaryOnRoot().height() / 4);
    ASSERT_TRUE(hoverUntilCtrlCIsClaimed(centre, away))
        << "hovering does not claim Ctrl+C; over the thumbnail:\n" << windowsAt(centre);
    saveStep(3, u"hover-thumbnail"_s);
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+c"_s}));

    const QByteArray png = waitForClipboard(PasteboardType::png, [](const QByteArray& bytes) { return !bytes.isEmpty(); });
    EXPECT_EQ(png, shot.png) << "the copied PNG is not the shot's";
    const QStringList targets = clipboardTargets();
    for (const QString& flavour : {PasteboardType::rtf, PasteboardType::html, PasteboardType::png,
                                   PasteboardType::tiff, PasteboardType::plainText})
        EXPECT_TRUE(targets.contains(flavour)) << flavour.toStdString() << " not among " << targets.join(u' ').toStdString();
    EXPECT_EQ(QString::fromUtf8(readClipboard(PasteboardType::plainText)), shot.context);
    EXPECT_EQ(activeWindow(), fixture->window) << "the other application lost the focus";

    // Switched to Dvorak while it runs: the key that types C there (where US has I) copies the shot.
    KeyboardLayoutChange dvorak;
    ASSERT_TRUE(dvorak.set(u"us"_s, u"dvorak"_s));
    QGuiApplication::clipboard()->setText(u"something copied elsewhere"_s);
    ASSERT_EQ(waitForClipboard(PasteboardType::plainText, [](const QByteArray& text) {
                  return text == "something copied elsewhere";
              }), "something copied elsewhere");
    ASSERT_FALSE(expandPanel(app->pid()).empty()) << "the panel tucked away after the copy does not open";
    const std::vector<AccessibleItem> shown = waitForMatchingAtRest(app->pid(), thumbnailName);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(hoverUntilCtrlCIsClaimed(shown.front().frame.center().toPoint(), away,
                                         *CaptureShortcut::fromCarbonModifiers(34, KeyCodeMap::commandBit)))
        << "hovering does not claim Ctrl+C at Dvorak's C; over the thumbnail:\n"
        << windowsAt(shown.front().frame.center().toPoint());
    ASSERT_TRUE(xdotool({u"keydown"_s, u"ctrl"_s, u"keydown"_s, u"c"_s, u"sleep"_s, u"0.1"_s, u"keyup"_s, u"c"_s,
                         u"keyup"_s, u"ctrl"_s}));
    EXPECT_EQ(waitForClipboard(PasteboardType::png, [](const QByteArray& bytes) { return !bytes.isEmpty(); }), shot.png);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, TheDetailPageShowsEachTabNarrowsTheTreeAndCopiesIt)
{
    const QString title = u"Fixture for the detail page"_s;
    CapturedFixture captured;
    ASSERT_NO_FATAL_FAILURE(captureFixture(title, captured));
    const auto& [fixture, app, shot] = captured;
    const QString tree = contextSection(shot.context, u"## Accessibility tree"_s);
    const QString text = contextSection(shot.context, u"## Accessibility text"_s);
    ASSERT_TRUE(tree.contains(u"Run search"_s) && text.contains(u"Run search"_s)) << shot.context.toStdString();

    const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(app->pid(), thumbnailName);
    ASSERT_EQ(thumbnails.size(), 1u);
    ASSERT_TRUE(click(thumbnails.front().frame.center().toPoint()));

    // Screenshot: the picture is named after the shot's window.
    const std::vector<AccessibleItem> picture = waitForMatching(
        app->pid(), QRegularExpression(u"^Screenshot of .+, "_s + QRegularExpression::escape(title) + u"$"_s));
    EXPECT_EQ(picture.size(), 1u) << "the screenshot tab shows no picture of the shot";
    saveStep(4, u"detail-screenshot"_s);

    // Text: the accessibility text of the shot under its heading.
    ASSERT_TRUE(clickNamed(app->pid(), u"Text"_s));
    EXPECT_EQ(
        waitForText(app->pid(), u"ACCESSIBILITY TEXT"_s, [&](const QString& shown) { return shown == text; }).toStdString(),
        text.toStdString());
    saveStep(4, u"detail-text"_s);

    // AX tree: the whole tree, then only the part the search finds.
    ASSERT_TRUE(clickNamed(app->pid(), u"AX tree"_s));
    const QString treeView = u"Accessibility tree"_s;
    // The page shows the tree's tabs as two spaces each.
    const QString shownTree = QString(tree).replace(u'\t', u"  "_s);
    const QString wholeTree = waitForText(app->pid(), treeView, [&](const QString& shown) { return shown == shownTree; });
    ASSERT_EQ(wholeTree.toStdString(), shownTree.toStdString());
    ASSERT_TRUE(clickNamed(app->pid(), u"Find in accessibility tree"_s));
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"Run search"_s}));
    // Only the line that holds the words is left.
    const QString found = u"  push button Run search"_s;
    EXPECT_EQ(waitForText(app->pid(), treeView, [&](const QString& shown) { return shown == found; }).toStdString(),
              found.toStdString());
    saveStep(4, u"detail-tree-search"_s);

    // "Copy tree" copies the whole tree, whatever the search shows.
    ASSERT_TRUE(clickNamed(app->pid(), u"Copy tree"_s));
    EXPECT_EQ(waitForClipboard(PasteboardType::plainText, [&](const QByteArray& copied) { return copied == tree.toUtf8(); })
                  .toStdString(),
              tree.toStdString());
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, TwoSelectedShotsAreReviewedAndCopiedWithBothHeaders)
{
    writePreferences(R"({"autoCollapseEnabled": false})");
    const std::optional<Peer> first = startFixture(u"First fixture of the batch"_s);
    ASSERT_TRUE(first);
    const std::optional<Peer> second = startFixture(u"Second fixture of the batch"_s);
    ASSERT_TRUE(second);
    const auto app = startApp();
    ASSERT_TRUE(app);
    captureOntoShelf(*first, app->pid(), 1);
    ASSERT_FALSE(HasFatalFailure());
    captureOntoShelf(*second, app->pid(), 2);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(clickNamed(app->pid(), u"Select multiple shots to copy together"_s));
    ASSERT_TRUE(waitForNamed(app->pid(), u"Review context"_s)) << "the shelf is not selecting shots";
    const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(app->pid(), thumbnailName, 2);
    ASSERT_EQ(thumbnails.size(), 2u);
    for (const AccessibleItem& thumbnail : thumbnails)
        ASSERT_TRUE(click(thumbnail.frame.center().toPoint()));
    ASSERT_TRUE(waitForNamed(app->pid(), u"Copy 2 selected shots with context"_s)) << "the two shots are not selected";

    ASSERT_TRUE(clickNamed(app->pid(), u"Review context"_s));
    const std::optional<AccessibleItem> copySelected =
        waitForNamed(app->pid(), u"Copy 2 selected shots with reviewed context"_s);
    ASSERT_TRUE(copySelected) << "the review shows no \"Copy selected\"";
    saveStep(5, u"batch-review"_s);
    ASSERT_TRUE(click(copySelected->frame.center().toPoint()));

    const QString copied = QString::fromUtf8(waitForClipboard(PasteboardType::plainText, [](const QByteArray& text) {
        return text.contains("--- Shot 2 of 2 ---");
    }));
    for (const QString& header : {u"# Corvalume \u2014 2 shots"_s, u"--- Shot 1 of 2 ---"_s, u"--- Shot 2 of 2 ---"_s,
                                  u"Window: First fixture of the batch"_s, u"Window: Second fixture of the batch"_s})
        EXPECT_TRUE(copied.contains(header)) << header.toStdString() << " missing from:\n"
                                             << copied.left(1200).toStdString();
    EXPECT_TRUE(clipboardTargets().contains(PasteboardType::batchIdentity));
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, AssistedPastePutsTheScreenshotThenTheTextIntoAGtkEntry)
{
    writePreferences(R"({"autoCollapseEnabled": false, "autoCopyCapture": true, "pasteImageThenText": true})");
    const std::optional<Peer> factory = startWidgetFactory();
    ASSERT_TRUE(factory);
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(factory->window));
    ASSERT_TRUE(waitFor([&] { return focusedFieldText(factory->process->pid()).has_value(); },
                        bound::accessibleAnswers))
        << "the widget factory has no focused entry";
    // The entry's own text selected, so that the paste takes its place.
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+a"_s}));

    captureOntoShelf(*factory, app->pid(), 1);
    ASSERT_FALSE(HasFatalFailure());
    const CopiedShot shot = autoCopiedShot();
    ASSERT_FALSE(shot.png.isEmpty());
    const QStringList original = clipboardTargets();
    ASSERT_TRUE(activateWindow(factory->window));

    // One Ctrl+V: the clipboard holds the screenshot alone, then the text alone, then the copied item again.
    ClipboardStages clipboard;
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+v"_s}));
    const std::optional<QList<QStringList>> seenStages = clipboard.untilRestored(original);
    ASSERT_TRUE(seenStages) << "the copied item did not come back";
    const QList<QStringList>& stages = *seenStages;
    const auto stageIndex = [&](bool png, bool text) {
        for (qsizetype i = 0; i < stages.size(); ++i)
            if (stages[i].contains(PasteboardType::png) == png && stages[i].contains(PasteboardType::plainText) == text)
                return i;
        return qsizetype(-1);
    };
    QStringList seen;
    for (const QStringList& stage : stages)
        seen << stage.join(u' ');
    const qsizetype imageStage = stageIndex(true, false), textStage = stageIndex(false, true);
    EXPECT_GE(imageStage, 0) << "no screenshot stage among:\n" << seen.join(u'\n').toStdString();
    EXPECT_GT(textStage, imageStage) << "no text stage after the screenshot among:\n" << seen.join(u'\n').toStdString();

    // The entry ends with the shot's text in place of its own.
    const QStringList lines = shot.context.split(u'\n', Qt::SkipEmptyParts);
    const QString entry = focusedFieldText(factory->process->pid()).value_or(QString());
    EXPECT_TRUE(entry.startsWith(lines.constFirst()) && entry.contains(lines.value(1))
                && entry.trimmed().endsWith(lines.constLast().trimmed()))
        << entry.left(300).toStdString() << "\n...\n" << entry.right(300).toStdString();
    saveStep(6, u"assisted-paste"_s);
    EXPECT_EQ(readClipboard(PasteboardType::png), shot.png);
    EXPECT_EQ(QString::fromUtf8(readClipboard(PasteboardType::plainText)), shot.context);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, AssistedPastePutsTheScreenshotThenTheTextIntoAWriterDocument)
{
    // Writer selects a picture it has just pasted and moves its focus onto it; the text still follows the
    // picture, in every one of five rounds in a row (rounds()) for each way of pressing Ctrl+V, each round in
    // an empty document of its own. The panel stays open, so each round hovers the same thumbnail.
    writePreferences(R"({"autoCollapseEnabled": false, "collapseAfterCopy": false, "pasteImageThenText": true})");
    const std::optional<Peer> fixture = startFixture(u"Fixture pasted into Writer"_s);
    ASSERT_TRUE(fixture);
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    Writer writer(documents.path());
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(captureOntoShelf(*fixture, app->pid(), 1));
    const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(app->pid(), thumbnailName);
    ASSERT_EQ(thumbnails.size(), 1u);
    const QPoint thumbnail = thumbnails.front().frame.center().toPoint();
    const QPoint away = primaryOnRoot().center() + QPoint(0, primaryOnRoot().height() / 4);

    // A quick tap, then V held as people hold it, from XTest and from the server's own keyboard.
    const std::vector<std::pair<const char*, std::optional<CtrlVPress>>> presses = {
        {"tap", std::nullopt},
        {"XTest, V held 120 ms", CtrlVPress{KeySource::xtest, 120ms}},
        {"XTest, V held 600 ms", CtrlVPress{KeySource::xtest, 600ms}},
        {"keyboard, V held 120 ms", CtrlVPress{KeySource::keyboard, 120ms}},
        {"keyboard, V held 600 ms", CtrlVPress{KeySource::keyboard, 600ms}},
        {"keyboard, Ctrl released first", CtrlVPress{KeySource::keyboard, 120ms, true}},
    };
    const int perPress = rounds(5);
    for (int round = 1; round <= perPress * int(presses.size()); ++round) {
        const auto& [pressName, press] = presses[size_t((round - 1) / perPress)];
        SCOPED_TRACE(std::string(pressName) + ", round " + std::to_string(round));
        const QString path = documents.filePath(u"round-%1.fodt"_s.arg(round));
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly) && empty.write(emptyWriterDocument) > 0);
        empty.close();
        const std::optional<quint32> document = writer.open(path);
        ASSERT_TRUE(document) << "Writer shows no document with the focus in its text";
        ASSERT_TRUE(writer.settle()) << "Writer stays busy with the document just opened";

        // The shot copied with Ctrl+C over its thumbnail, in place of something copied elsewhere.
        QGuiApplication::clipboard()->setText(u"something copied elsewhere"_s);
        ASSERT_TRUE(hoverUntilCtrlCIsClaimed(thumbnail, away))
            << "hovering does not claim Ctrl+C; over the thumbnail:\n" << windowsAt(thumbnail);
        ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+c"_s}));
        const QByteArray png =
            waitForClipboard(PasteboardType::png, [](const QByteArray& bytes) { return !bytes.isEmpty(); });
        ASSERT_FALSE(png.isEmpty()) << "the hover copy put no screenshot on the clipboard";
        const QString context = QString::fromUtf8(readClipboard(PasteboardType::plainText));
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(away.x()), QString::number(away.y())}));
        ASSERT_EQ(activeWindow(), *document);

        // One Ctrl+V, and then what a user sees once it is done, however long a busy machine takes: the
        // copied item back on the clipboard once the stages have been on it, and the text's last line where
        // the caret is. Writer is asked for its text only once the paste is over: a question every few
        // milliseconds keeps it busier than a user does, and assisted paste changes the clipboard only once
        // the destination has gone quiet.
        const QStringList original = clipboardTargets();
        ASSERT_TRUE(press ? pressCtrlV(*press) : xdotool({u"key"_s, u"ctrl+v"_s}));
        bool staged = false;
        ASSERT_TRUE(waitFor([&] {
            const QStringList targets = clipboardTargets();
            staged = staged || (!targets.isEmpty() && targets != original);
            return staged && targets == original && tryReadClipboard(PasteboardType::png) == png;
        }, applicationPasteBound())) << "the copied item did not come back";
        const QString lastLine = context.trimmed().section(u'\n', -1);
        EXPECT_TRUE(waitFor([&] { return focusedFieldText(writer.pid()).value_or(QString()).contains(lastLine); }, 60000))
            << "Writer does not show the shot's text";

        // Saved, the document holds the picture, then the shot's text.
        const QDateTime unsaved = QFileInfo(path).lastModified();
        ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+s"_s}));
        std::optional<WriterContents> saved;
        ASSERT_TRUE(waitFor([&] {
            saved = QFileInfo(path).lastModified() != unsaved ? readWriterDocument(path) : std::nullopt;
            return saved && !saved->pictures.isEmpty();
        }, bound::reaction)) << "Writer did not save a document with a picture";
        ASSERT_EQ(saved->pictures.size(), 1) << saved->flow.toStdString();
        EXPECT_EQ(saved->pictures.front().size(), QImage::fromData(png).size());
        EXPECT_EQ(saved->flow.trimmed().toStdString(), (QChar(0xFFFC) + context).trimmed().toStdString());
    }
    // The last document from its top, where the picture is.
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+Home"_s}));
    EXPECT_TRUE(waitFor([&] { return focusedCaretAt(writer.pid(), 0); }, bound::accessibleAnswers));
    saveStep(11, u"writer-paste"_s);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, ExportWritesEveryFileIntoANewFolderAndAsksTheFileManagerToShowIt)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.registered()) << "another file manager owns the name";
    // The folder dialog opens in the home folder, which is the export's destination.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    appEnvironment << u"HOME="_s + home.path();
    const QString title = u"Fixture for the export"_s;
    CapturedFixture captured;
    ASSERT_NO_FATAL_FAILURE(captureFixture(title, captured));
    const auto& [fixture, app, shot] = captured;

    const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(app->pid(), thumbnailName);
    ASSERT_EQ(thumbnails.size(), 1u);
    ASSERT_TRUE(click(thumbnails.front().frame.center().toPoint()));
    ASSERT_TRUE(clickNamed(app->pid(), u"Export folder"_s));
    const std::optional<AccessibleItem> exportHere = waitForNamed(app->pid(), u"Export here"_s);
    ASSERT_TRUE(exportHere) << "no folder dialog";
    saveStep(7, u"export-folder-dialog"_s);
    ASSERT_TRUE(click(exportHere->frame.center().toPoint()));

    // The folder is complete once its last file, the metadata, is there.
    QDir folder;
    ASSERT_TRUE(waitFor([&] {
        const QStringList made = QDir(home.path()).entryList({u"Corvalume-*"_s}, QDir::Dirs);
        if (made.size() != 1)
            return false;
        folder = QDir(QDir(home.path()).filePath(made.front()));
        return folder.exists(u"metadata.json"_s);
    }, bound::reaction)) << "no export folder in " << home.path().toStdString();
    const QStringList written = folder.entryList(QDir::Files);
    const QStringList always{u"screenshot.png"_s,         u"context.md"_s,              u"accessibility.txt"_s,
                             u"accessibility-tree.txt"_s, u"accessibility-tree.json"_s, u"metadata.json"_s};
    for (const QString& file : always)
        EXPECT_TRUE(written.contains(file)) << file.toStdString() << " missing";
    for (const QString& file : written)
        EXPECT_TRUE(always.contains(file) || file == u"ocr.txt"_s) << "unexpected " << file.toStdString();
    const auto contents = [&](const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(contents(u"screenshot.png"_s), shot.png);
    EXPECT_EQ(QString::fromUtf8(contents(u"context.md"_s)), shot.context);
    EXPECT_EQ(QJsonDocument::fromJson(contents(u"metadata.json"_s)).object().value(u"windowTitle"_s), title);

    EXPECT_TRUE(waitFor([&] { return !fileManager.shown.isEmpty(); }, bound::reaction))
        << "the file manager was not asked";
    EXPECT_EQ(fileManager.shown,
              QList<QStringList>{QStringList{QString::fromUtf8(QUrl::fromLocalFile(folder.path()).toEncoded())}});
    saveStep(7, u"exported"_s);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, SettingsRecordAShortcutAndTurnTheSoundOffBothSurviveARestart)
{
    writePreferences(R"({"autoCollapseEnabled": false})");
    const std::optional<Peer> fixture = startFixture(u"Fixture for the new shortcut"_s);
    ASSERT_TRUE(fixture);
    auto app = startApp();
    ASSERT_TRUE(app);

    std::vector<AccessibleItem> items = expandPanel(app->pid());
    ASSERT_TRUE(itemNamed(items, u"Corvalume settings"_s)) << "the panel did not open: "
                                                           << names(items).join(u" | "_s).toStdString();
    ASSERT_TRUE(click(itemNamed(items, u"Corvalume settings"_s)->frame.center().toPoint()));
    const QString change = u"Change capture shortcut"_s, sound = u"Capture sound"_s;
    items = waitForAccessibleNames(app->pid(), {change, sound}, {});
    ASSERT_TRUE(itemNamed(items, change) && itemNamed(items, sound))
        << "the settings page shows no recorder or sound toggle: " << names(items).join(u" | "_s).toStdString();

    // Record Ctrl+Alt+K: once the recorder holds the keyboard, the chord goes to it.
    ASSERT_TRUE(click(itemNamed(items, change)->frame.center().toPoint()));
    ASSERT_TRUE(waitFor([] { return !keyboardAndPointerFree(); }, bound::reaction)) << "the recorder holds no keyboard";
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+alt+k"_s}));
    const CaptureShortcut recorded = *CaptureShortcut::fromCarbonModifiers(
        40, KeyCodeMap::commandBit | KeyCodeMap::optionBit);  // K's position
    ASSERT_TRUE(waitFor([&] { return !hotKeyFree(recorded); }, bound::reaction)) << "Ctrl+Alt+K was not taken";
    EXPECT_TRUE(hotKeyFree()) << "Ctrl+Shift+2 is still held";
    EXPECT_TRUE(waitFor(keyboardAndPointerFree, bound::reaction)) << "the keyboard stays held after the recording";

    // The sound off, further down the page.
    const std::optional<AccessibleItem> soundToggle = scrollIntoView(app->pid(), sound);
    ASSERT_TRUE(soundToggle) << "the sound toggle did not scroll into the panel";
    ASSERT_TRUE(click(soundToggle->frame.center().toPoint()));
    ASSERT_TRUE(waitFor([&] { return preferences().value(u"captureSoundEnabled"_s) == QJsonValue(false); },
                        bound::reaction))
        << "the sound preference was not written off: " << QJsonDocument(preferences()).toJson().constData();
    saveStep(8, u"settings-recorded"_s);

    // The new chord captures the fixture.
    ASSERT_TRUE(activateWindow(fixture->window));
    const int cards = countPhase(trace, u"preview"_s);
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+alt+k"_s}));
    EXPECT_TRUE(waitFor([&] { return countPhase(trace, u"preview"_s) > cards; }, bound::reaction))
        << "no card after Ctrl+Alt+K";

    // A restart keeps both.
    ASSERT_EQ(terminate(*app), 0);
    app = startApp(recorded);
    ASSERT_TRUE(app) << "the restarted application does not hold Ctrl+Alt+K";
    EXPECT_TRUE(hotKeyFree());
    const QJsonObject stored = preferences();
    EXPECT_EQ(stored.value(u"captureSoundEnabled"_s), QJsonValue(false));
    EXPECT_TRUE(stored.contains(CaptureShortcut::storageKey)) << QJsonDocument(stored).toJson().constData();
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, APngDroppedFromAnotherClientIsImportedOntoTheShelf)
{
    writePreferences(R"({"autoCollapseEnabled": false})");
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString png = files.filePath(u"dropped-shot.png"_s);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    ASSERT_TRUE(picture.save(png, "PNG"));
    const auto app = startApp();
    ASSERT_TRUE(app);
    const std::optional<Peer> source =
        startPeer(QString::fromUtf8(CORVALUME_DRAG_SOURCE), {u"--file"_s, png, u"--title"_s, u"Drag source"_s});
    ASSERT_TRUE(source) << "the drag source did not show its window";
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);

    // Button down on the file, over to the panel, and let go once the panel takes the drag.
    const QPoint to = panel->frame.center();
    const bool dragged = dragFile(*source, to, 4);
    const bool opened = dragged && waitFor([&] {
        const std::optional<TopWindow> now = panelOf(app->pid());
        return now && now->frame.height() > panel->frame.height();
    }, bound::reaction);
    // One more move after the panel has opened, so the drop goes to where the pointer is now.
    moveDragOn(to);
    saveStep(9, u"drop-over-panel"_s);
    ASSERT_TRUE(xdotool({u"mouseup"_s, u"1"_s}));
    ASSERT_TRUE(dragged) << "the drag source did not begin its drag";
    ASSERT_TRUE(opened) << "the panel did not take the drag";

    EXPECT_TRUE(waitForNamed(app->pid(), u"Shot shelf, 1 saved shots"_s)) << "the dropped file is not on the shelf";
    EXPECT_EQ(waitForMatching(app->pid(), QRegularExpression(u"^dropped-shot.*, captured .+$"_s)).size(), 1u)
        << "no thumbnail named after the dropped file";
    saveStep(9, u"dropped-on-shelf"_s);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, QuitFromTheMenuEndsWithStatusZeroAndReleasesEveryGrab)
{
    const auto app = startApp();
    ASSERT_TRUE(app);
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    const std::vector<TopWindow> before = viewableWindows(app->pid(), std::nullopt, 0);
    ASSERT_TRUE(click({panel->frame.center().x(), 4}, 3));
    const std::optional<TopWindow> menu = waitForNewWindow(app->pid(), before);
    ASSERT_TRUE(menu) << "no menu on the panel's right click";
    saveStep(10, u"menu-quit"_s);

    // "Quit Corvalume" is the last row.
    ASSERT_TRUE(click({menu->frame.center().x(), menu->frame.bottom() - 12}));
    ASSERT_TRUE(app->process().waitForFinished(bound::ms(bound::processEnds))) << "the application did not quit";
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);
    EXPECT_TRUE(hotKeyFree());
    EXPECT_TRUE(keyboardAndPointerFree());
}

}  // namespace
