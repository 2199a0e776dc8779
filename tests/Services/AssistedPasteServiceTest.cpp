#include "Services/AssistedPasteService.h"

#include "Fakes/FakeAssistedPasteEnvironment.h"
#include "Fakes/FakePasteboard.h"
#include "Fakes/ManualScheduler.h"
#include "Models/CaptureBatch.h"
#include "Models/CaptureResult.h"
#include "Platform/PasteboardType.h"
#include "Services/CaptureClipboardService.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace corvalume {
// Failures name the sentence a cycle ended with.
static void PrintTo(const AssistedPasteResult& result, std::ostream* os)
{
    *os << int(result.kind()) << " \"" << result.message().toStdString() << '"';
}
}  // namespace corvalume

namespace {

QByteArray colouredPng(QColor colour, QSize size = {4, 3})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The fake pasteboard behind a filter that can refuse chosen writes, so a test can make one stage fail
// while the copied item can still be put back.
class ScriptedPasteboard final : public Pasteboard {
public:
    explicit ScriptedPasteboard(FakePasteboard& fake) : m_fake(fake)
    {
        m_fake.onRequest = [this](const PasteboardRequest& request) {
            if (onRequest)
                onRequest(request);
        };
    }
    qint64 changeCount() const override { return m_fake.changeCount(); }
    qint64 clearContents() override { return m_fake.clearContents(); }
    bool write(const PasteboardItem& item) override { return !(refuses && refuses(item)) && m_fake.write(item); }
    qsizetype itemCount() const override { return m_fake.itemCount(); }
    QStringList types() const override { return m_fake.types(); }
    std::optional<QByteArray> data(const QString& type) const override { return m_fake.data(type); }

    std::function<bool(const PasteboardItem&)> refuses;

private:
    FakePasteboard& m_fake;
};

const QString accessOrClipboardChanged = u"Paste assistance stopped because access or the clipboard changed."_s;
const QString anotherAction = u"Paste assistance stopped because you started another action."_s;
const QString anotherPaste = u"Paste assistance stopped because you started another paste."_s;
const QString destinationUnavailable = u"Paste assistance stopped because the destination is unavailable."_s;
const QString destinationOrClipboardChanged =
    u"Paste assistance stopped because the destination or clipboard changed."_s;
const QString focusedFieldChanged = u"Paste assistance stopped because the focused field changed."_s;
const QString usedRegularPaste = u"This destination used a regular paste instead."_s;

// A focus identity that names a part of a document and compares only the document, as a destination's
// identity does.
struct DocumentPart {
    QString document;
    QString part;

    friend bool operator==(const DocumentPart& a, const DocumentPart& b) { return a.document == b.document; }
};

AssistedPasteResult cancelled(const QString& message)
{
    return AssistedPasteResult::cancelled(message);
}

// Members are public: the case tables change them through a reference to the fixture.
class AssistedPasteTest : public ::testing::Test {
public:
    AssistedPasteTest()
    {
        capture.appName = u"Notes"_s;
        capture.windowTitle = u"Draft"_s;
        capture.accessibilityText = u"Hello & <world>"_s;
        capture.pngData = colouredPng(Qt::red);
        richItem = PasteboardItem({{PasteboardType::html, "<p>shot</p>"},
                                   {PasteboardType::png, *capture.pngData},
                                   {PasteboardType::tiff, "TIFF of the shot"},
                                   {PasteboardType::plainText, capture.contextText().toUtf8()}});
        makeBatch({colouredPng(Qt::green), colouredPng(Qt::blue)});
        restart();
    }

    // A batch of one shot per screenshot (no screenshot: a shot without one) and its copied item.
    void makeBatch(const QList<std::optional<QByteArray>>& pngs)
    {
        std::vector<CaptureResult> captures;
        batchImages.clear();
        for (const auto& png : pngs) {
            CaptureResult shot;
            shot.appName = u"Notes"_s;
            shot.accessibilityText = u"Shot %1"_s.arg(captures.size() + 1);
            shot.pngData = png;
            captures.push_back(shot);
            if (png)
                batchImages.append(*png);
        }
        batch.emplace(std::move(captures), BatchContextStyle::compact);
        batchText = batch->contextText();
        batchItem = CaptureClipboardService::makeItem(*batch);
    }

    // A new service over a new environment whose destination has an editable field in focus.
    void restart(AssistedPasteService::Timing timing = {})
    {
        service.reset();
        env = std::make_unique<FakeAssistedPasteEnvironment>(scheduler);
        env->destinationClipboard = &fake;
        env->target = env->targetFor(u"field"_s);
        results.clear();
        statesAtResults.clear();
        service = std::make_unique<AssistedPasteService>(*env, scheduler, timing);
        service->onResult = [this](const AssistedPasteResult& result) {
            results.push_back(result);
            statesAtResults.push_back({service->isArmed(), service->isPasting(), env->monitoring});
        };
    }

    void copy(const PasteboardItem& item)
    {
        fake.clearContents();
        fake.write(item);
        writesBefore = fake.written.size();
        clearsBefore = fake.clearCount;
    }
    // What the copy of `capture` decoded, as the store hands it over.
    std::optional<PreparedScreenshot> screenshot() const
    {
        return capture.pngData ? ScreenshotImage::prepare(*capture.pngData) : std::nullopt;
    }
    bool armCapture()
    {
        copy(richItem);
        armedAt = scheduler.now();
        return service->arm(capture, screenshot(), clipboard);
    }
    bool armBatch()
    {
        copy(batchItem);
        armedAt = scheduler.now();
        return service->arm(*batch, clipboard);
    }
    // The user's paste, then whatever is due right now (the sequence start and the first lookup).
    bool userPastes()
    {
        const bool swallowed = env->send(AssistedPasteEvent::paste(false));
        scheduler.runUntilIdle();
        return swallowed;
    }
    Duration sinceArming(MonotonicClock::time_point t) const { return t - armedAt; }
    PasteboardItem current() const { return fake.items.empty() ? PasteboardItem() : fake.items.front(); }
    bool clipboardUntouched() const { return fake.written.size() == writesBefore && fake.clearCount == clearsBefore; }
    void expectIdle()
    {
        EXPECT_FALSE(service->isArmed());
        EXPECT_FALSE(service->isPasting());
        EXPECT_FALSE(env->monitoring);
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }

    static PasteboardItem pngStage(const QByteArray& png) { return PasteboardItem({{PasteboardType::png, png}}); }
    PasteboardItem textStage(const QString& text) const
    {
        return PasteboardItem({{PasteboardType::plainText, text.toUtf8()}});
    }

    ManualScheduler scheduler;
    FakePasteboard fake;
    ScriptedPasteboard clipboard{fake};
    std::unique_ptr<FakeAssistedPasteEnvironment> env;
    std::unique_ptr<AssistedPasteService> service;

    struct ServiceState {
        bool armed;
        bool pasting;
        bool monitoring;
    };
    std::vector<AssistedPasteResult> results;
    std::vector<ServiceState> statesAtResults;

    CaptureResult capture;
    PasteboardItem richItem;
    std::optional<CaptureBatch> batch;
    QString batchText;
    PasteboardItem batchItem;
    QList<QByteArray> batchImages;  // the batch's valid screenshots

    MonotonicClock::time_point armedAt;
    size_t writesBefore = 0;
    int clearsBefore = 0;
};

// --- Arming ---------------------------------------------------------------------------------------------

TEST_F(AssistedPasteTest, RefusesToArm)
{
    struct Case {
        const char* name;
        bool isBatch;
        std::function<void(AssistedPasteTest&)> prepare;  // after the copy, before arming
        std::optional<AssistedPasteResult> reported;
        bool triesMonitoring = false;
    };
    const QString noAccessOne = u"Enable Accessibility to paste the image and text together."_s;
    const QString noAccessMany = u"Enable Accessibility to paste the images and text together."_s;
    const QString noMonitoring = u"Paste assistance is unavailable. The rich shot is still on the clipboard."_s;
    static const QString noXTest = u"The X server does not offer XTest, which pasting needs."_s;
    const QString noXTestNotice = u"Paste assistance is unavailable. The X server does not offer XTest, which "
                                  u"pasting needs. The rich shot is still on the clipboard."_s;
    const std::vector<Case> cases = {
        {"no accessibility", false, [](auto& t) { t.env->trusted = false; },
         AssistedPasteResult::unavailable(noAccessOne)},
        {"batch without accessibility", true, [](auto& t) { t.env->trusted = false; },
         AssistedPasteResult::unavailable(noAccessMany)},
        // Accessibility on or off, a display that cannot post keys is named: enabling anything would not help.
        {"no XTest", false, [](auto& t) { t.env->inputUnavailable = noXTest; },
         AssistedPasteResult::unavailableOnThisDisplay(noXTestNotice)},
        {"batch without XTest", true, [](auto& t) { t.env->inputUnavailable = noXTest; },
         AssistedPasteResult::unavailableOnThisDisplay(noXTestNotice)},
        {"no XTest nor accessibility", false,
         [](auto& t) {
             t.env->trusted = false;
             t.env->inputUnavailable = noXTest;
         },
         AssistedPasteResult::unavailableOnThisDisplay(noXTestNotice)},
        {"monitoring cannot start", false, [](auto& t) { t.env->startSucceeds = false; },
         AssistedPasteResult::unavailable(noMonitoring), true},
        {"batch monitoring cannot start", true, [](auto& t) { t.env->startSucceeds = false; },
         AssistedPasteResult::unavailable(noMonitoring), true},
        {"a pasteboard other than the desktop's clipboard", false,
         [](auto& t) {
             static FakePasteboard general;
             t.env->onlyPasteboard = &general;
         },
         std::nullopt},
        {"two items", false, [](auto& t) { t.fake.items.push_back(t.richItem); }, std::nullopt},
        {"batch with two items", true, [](auto& t) { t.fake.items.push_back(t.batchItem); }, std::nullopt},
        {"different screenshot on the clipboard", false,
         [](auto& t) { t.fake.items.front().setData(PasteboardType::png, colouredPng(Qt::black)); }, std::nullopt},
        {"different text on the clipboard", false,
         [](auto& t) { t.fake.items.front().setString(PasteboardType::plainText, u"edited"_s); }, std::nullopt},
        {"no text on the clipboard", false,
         [](auto& t) { t.fake.items = {PasteboardItem({{PasteboardType::png, *t.capture.pngData}})}; }, std::nullopt},
        {"capture without screenshot", false, [](auto& t) { t.capture.pngData.reset(); }, std::nullopt},
        {"JPEG bytes as screenshot", false,
         [](auto& t) {
             QByteArray jpeg;
             QBuffer buffer(&jpeg);
             buffer.open(QIODevice::WriteOnly);
             QImage(4, 3, QImage::Format_RGB32).save(&buffer, "JPEG");
             t.capture.pngData = jpeg;
             t.fake.items.front().setData(PasteboardType::png, jpeg);
         },
         std::nullopt},
        {"damaged PNG", false,
         [](auto& t) {
             const QByteArray damaged = t.capture.pngData->left(20);
             t.capture.pngData = damaged;
             t.fake.items.front().setData(PasteboardType::png, damaged);
         },
         std::nullopt},
        {"another batch's item", true,
         [](auto& t) { t.fake.items.front().setData(PasteboardType::batchIdentity, QByteArray(64, 'b')); },
         std::nullopt},
        {"batch without a valid screenshot", true,
         [](auto& t) {
             t.makeBatch({std::nullopt, QByteArray("not a PNG")});
             t.copy(t.batchItem);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.pngData = colouredPng(Qt::red);
        makeBatch({colouredPng(Qt::green), colouredPng(Qt::blue)});
        restart();

        copy(c.isBatch ? batchItem : richItem);
        c.prepare(*this);
        const bool armed = c.isBatch ? service->arm(*batch, clipboard) : service->arm(capture, screenshot(), clipboard);

        EXPECT_FALSE(armed);
        EXPECT_TRUE(results.empty()) << "a refusal is reported after arming has returned";
        scheduler.runUntilIdle();
        if (c.reported) {
            EXPECT_EQ(results, std::vector{*c.reported});
        } else {
            EXPECT_TRUE(results.empty());
        }
        EXPECT_EQ(env->startCount, c.triesMonitoring ? 1 : 0);
        EXPECT_TRUE(clipboardUntouched());
        expectIdle();
    }
}

TEST_F(AssistedPasteTest, ArmsForTheCopiedItemOnly)
{
    // Canonically equivalent text is the same text.
    capture.accessibilityText = u"cafe\u0301"_s;
    richItem.setString(PasteboardType::plainText, capture.contextText().replace(u"cafe\u0301"_s, u"caf\u00e9"_s));
    EXPECT_TRUE(armCapture());
    EXPECT_TRUE(service->isArmed());
    EXPECT_TRUE(env->monitoring);
    EXPECT_TRUE(clipboardUntouched()) << "the copied item is left alone until the user pastes";

    // Arming again first ends the armed cycle.
    EXPECT_TRUE(armBatch());
    EXPECT_EQ(env->startCount, 2);
    EXPECT_TRUE(service->isArmed());
    scheduler.runUntilIdle();
    EXPECT_TRUE(results.empty());
}

TEST_F(AssistedPasteTest, StagesTheScreenshotWithItsTiffThenTheText)
{
    ASSERT_TRUE(armCapture());
    EXPECT_TRUE(userPastes());
    scheduler.advance(5s);

    ASSERT_EQ(env->posts.size(), 2u);
    EXPECT_EQ(env->posts[0].fetched,
              PasteboardItem({{PasteboardType::png, *capture.pngData}, {PasteboardType::tiff, "TIFF of the shot"}}));
    EXPECT_EQ(env->posts[1].fetched, textStage(capture.contextText()));
    EXPECT_EQ(current(), richItem);
    EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
    expectIdle();
}

TEST_F(AssistedPasteTest, RendersTiffWhenTheCopiedItemHasNone)
{
    richItem = PasteboardItem({{PasteboardType::png, *capture.pngData},
                               {PasteboardType::plainText, capture.contextText().toUtf8()}});
    ASSERT_TRUE(armCapture());
    EXPECT_TRUE(userPastes());

    ASSERT_FALSE(env->posts.empty());
    const PasteboardItem stage = *env->posts[0].fetched;
    EXPECT_EQ(stage.flavours().front(), (PasteboardFlavour{PasteboardType::png, *capture.pngData}));
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        ASSERT_EQ(stage.types(), (QStringList{PasteboardType::png, PasteboardType::tiff}));
        EXPECT_EQ(QImage::fromData(*stage.data(PasteboardType::tiff), "TIFF").size(), QSize(4, 3));
    } else {
        EXPECT_EQ(stage.types(), QStringList{PasteboardType::png});
    }
}

// --- The timing of a sequence -----------------------------------------------------------------------------

// Each stage moves on as soon as the destination has shown what it did with the one before: no fixed wait
// between the screenshots, the text and the copied item's return.
TEST_F(AssistedPasteTest, PastesEachScreenshotThenTheTextThenPutsTheBatchBack)
{
    makeBatch({colouredPng(Qt::blue), std::nullopt, colouredPng(Qt::yellow)});  // two screenshots
    env->fetchDelay = 100ms;  // the destination reads each paste and takes its stage 100 ms after it
    ASSERT_TRUE(armBatch());
    scheduler.advance(5s);
    armedAt = scheduler.now();

    EXPECT_TRUE(userPastes()) << "the user's paste is held back";
    ASSERT_EQ(env->posts.size(), 1u) << "the first screenshot goes as soon as the focus is known";
    EXPECT_EQ(sinceArming(env->posts[0].at), 0ms);
    EXPECT_EQ(env->lookupCount, 1);

    scheduler.advance(99ms);
    EXPECT_EQ(env->posts.size(), 1u);
    scheduler.advance(1ms);
    ASSERT_EQ(env->posts.size(), 2u) << "the next once the destination took the first and is still in the field";
    EXPECT_EQ(sinceArming(env->posts[1].at), 100ms);
    EXPECT_EQ(env->lookupCount, 2);

    scheduler.advance(100ms);
    ASSERT_EQ(env->posts.size(), 3u);
    EXPECT_EQ(sinceArming(env->posts[2].at), 200ms);
    EXPECT_EQ(env->lookupCount, 3);

    scheduler.advance(99ms);
    EXPECT_EQ(current(), textStage(batchText));
    EXPECT_TRUE(results.empty()) << "success is known once the text has been taken and the batch is back";
    scheduler.advance(1ms);
    EXPECT_EQ(current(), batchItem) << "the copied batch is back once the text shows in the field";

    EXPECT_EQ(env->posts[0].fetched, pngStage(batchImages[0]));
    EXPECT_EQ(env->posts[1].fetched, pngStage(batchImages[1]));
    EXPECT_EQ(env->posts[2].fetched, textStage(batchText));
    for (const auto& post : env->posts) {
        EXPECT_FALSE(post.fallback);
        EXPECT_EQ(post.processIdentifier, 4242);
    }
    EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
    expectIdle();
}

// The least waits that may be set still hold: between a screenshot's paste and the next change of the
// clipboard, and between the text's paste and the copied item's return.
TEST_F(AssistedPasteTest, KeepsTheLeastWaitsItWasGiven)
{
    restart({.imageDelay = 600ms, .restoreDelay = 650ms});
    env->fetchDelay = 100ms;
    ASSERT_TRUE(armCapture());
    ASSERT_TRUE(userPastes());
    scheduler.advance(599ms);
    EXPECT_EQ(env->posts.size(), 1u);
    scheduler.advance(1ms);
    ASSERT_EQ(env->posts.size(), 2u);
    scheduler.advance(649ms);
    EXPECT_EQ(current(), textStage(capture.contextText()));
    scheduler.advance(1ms);
    EXPECT_EQ(current(), richItem);
    EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
    expectIdle();
}

// A destination on a busy machine fetches each stage late, or never: each stage is offered only once the one
// before was fetched, and the copied batch comes back once the text was fetched or the cycle gave up, which
// it does a while after the destination could have answered, and at most 10 s after a paste.
TEST_F(AssistedPasteTest, FollowsADestinationThatFetchesLateOrNever)
{
    const QString tookNothing = u"This destination took neither the screenshots nor the text."_s;
    struct Case {
        const char* name;
        std::optional<Duration> late;  // when the destination reads each paste; none: never
        bool asks;                     // and then fetches what it takes
        bool manager;                  // a clipboard manager fetches every stage at once
        int posts;                     // pastes posted
        Duration restored;             // from the first paste
        AssistedPasteResult reported;
    };
    const std::vector<Case> cases = {
        {"fetches after 0.5 s", 500ms, true, false, 3, 3 * 500ms, AssistedPasteResult::eventsSent()},
        {"fetches after 2.5 s", 2500ms, true, false, 3, 3 * 2500ms, AssistedPasteResult::eventsSent()},
        {"fetches after 6 s", 6s, true, false, 3, 3 * 6s, AssistedPasteResult::eventsSent()},
        {"fetches after 6 s, a clipboard manager at once", 6s, true, true, 3, 3 * 6s, AssistedPasteResult::eventsSent()},
        {"never reads its input", std::nullopt, true, false, 1, 10s, cancelled(tookNothing)},
        {"never reads, a clipboard manager fetches", std::nullopt, true, true, 1, 10s, cancelled(tookNothing)},
        {"reads at once and asks nothing", 0ms, false, false, 1, 2500ms, cancelled(tookNothing)},
        {"reads after 6 s and asks nothing", 6s, false, false, 1, 6s + 2500ms, cancelled(tookNothing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->fetchDelay = c.late;
        env->asks = c.asks;
        // Another process reads whatever is put on the clipboard as soon as it is there.
        clipboard.refuses = [&](const PasteboardItem& item) {
            if (c.manager)
                scheduler.post([this, type = item.types().constFirst()] { fake.simulateRequest(type, 99); });
            return false;
        };
        ASSERT_TRUE(armBatch());
        ASSERT_TRUE(userPastes());
        ASSERT_EQ(env->posts.size(), 1u);
        const MonotonicClock::time_point first = env->posts[0].at;

        // Nothing is offered before the destination has fetched what was offered before.
        scheduler.advance(c.restored - 1ms);
        EXPECT_EQ(current() == batchItem, false) << "the copied batch is back too early";
        scheduler.advance(1ms);
        EXPECT_EQ(current(), batchItem) << "the copied batch is back";
        ASSERT_EQ(int(env->posts.size()), c.posts);
        const std::vector<PasteboardItem> stages = {pngStage(batchImages[0]), pngStage(batchImages[1]), textStage(batchText)};
        for (int i = 0; i < c.posts; ++i) {
            SCOPED_TRACE(i);
            if (c.late && c.asks)
                EXPECT_EQ(env->posts[size_t(i)].fetched, stages[size_t(i)]) << "each paste finds its own stage";
            if (i > 0)
                EXPECT_EQ(env->posts[size_t(i)].at - env->posts[size_t(i) - 1].at, *c.late);
        }
        EXPECT_EQ(sinceArming(first), 0ms);
        EXPECT_EQ(results, std::vector{c.reported});
        expectIdle();
    }
}

// A destination busy with what it was doing (a document just opened, a picture it selects, the caret put back)
// reads the flavours of a change of the clipboard in the middle of that work: each change waits for it to go
// quiet, late or never, at most 5 s, and the wait adds no change of the clipboard. The paste is over once the
// text shows in the field: the copied item comes back then, busy or not.
TEST_F(AssistedPasteTest, WaitsForTheDestinationToGoQuietBeforeEachChangeOfTheClipboard)
{
    struct Case {
        const char* name;
        std::optional<Duration> quietAfter;  // after each question; none: never
        Duration waited;                     // before each change
    };
    const std::vector<Case> cases = {
        {"quiet at once", 0ms, 0ms},
        {"quiet after 1 s", 1s, 1s},
        {"quiet after 7 s", 7s, 5s},
        {"never quiet", std::nullopt, 5s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->settleDelay = c.quietAfter;
        std::vector<MonotonicClock::time_point> changes;
        clipboard.refuses = [&](const PasteboardItem&) {
            changes.push_back(scheduler.now());
            return false;
        };
        ASSERT_TRUE(armBatch());
        ASSERT_TRUE(userPastes());
        scheduler.advance(60s);

        // Each stage once the destination was asked whether it had gone quiet and was (or its time was up),
        // with nothing else changed meanwhile; the copied batch back as the text shows.
        ASSERT_EQ(changes.size(), 4u);
        ASSERT_EQ(env->settleQuestions.size(), 3u);
        for (size_t i = 0; i < env->settleQuestions.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(changes[i] - env->settleQuestions[i], c.waited);
        }
        EXPECT_EQ(changes[3], env->posts[2].at) << "the text shows in the field as it is pasted";
        EXPECT_EQ(current(), batchItem) << "the copied batch is back";
        EXPECT_EQ(env->posts[2].fetched, textStage(batchText));
        EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
        // One change of owner per stage and one for the copied batch, however long the waits were.
        EXPECT_EQ(fake.clearCount - clearsBefore, 4);
        EXPECT_EQ(fake.written.size() - writesBefore, 4u);
        expectIdle();
    }
}

// A destination asks for each stage in the form it likes best first and may get nothing, then asks for
// another form: the text is waited for while it keeps asking, and as long as a destination that answered may
// take after its last question (a browser's page handles the paste in another process before the text is
// fetched), then it counts as passed by once the destination is quiet.
TEST_F(AssistedPasteTest, ADestinationAskingInSeveralFormsIsWaitedFor)
{
    const AssistedPasteResult screenshotOnly = cancelled(u"Pasted the screenshot only. This destination did not take the text."_s);
    struct Case {
        const char* name;
        std::optional<Duration> secondAsk;  // after its first question, which gets nothing; none: it asks no more
        QString secondType;                 // what it asks for then
        AssistedPasteResult reported;
        Duration restored;  // from the text's paste
    };
    // It stays at work 1.5 s after each question whether it has gone quiet.
    const std::vector<Case> cases = {
        {"takes the text in its second form while still at work: back as the text shows", 1200ms,
         PasteboardType::plainText, AssistedPasteResult::eventsSent(), 1200ms},
        {"asks for another form it does not get either", 1200ms, u"STRING"_s, screenshotOnly,
         1200ms + AssistedPasteService::Timing{}.answerTimeout + 2 * 1500ms},
        {"asks no more", std::nullopt, {}, screenshotOnly, AssistedPasteService::Timing{}.answerTimeout + 2 * 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->asks = false;
        env->settleDelay = 1500ms;
        std::optional<MonotonicClock::time_point> textPosted;
        clipboard.refuses = [&](const PasteboardItem& item) {
            if (item == textStage(capture.contextText())) {
                scheduler.post([this, &textPosted] {
                    textPosted = scheduler.now();
                    fake.simulateRequest(u"text/plain;charset=utf-8"_s, 4242);
                });
                if (c.secondAsk)
                    scheduler.after(*c.secondAsk, [this, &c] { fake.simulateRequest(c.secondType, 4242); });
            } else if (item.data(PasteboardType::png)) {
                scheduler.post([this] { fake.simulateRequest(PasteboardType::png, 4242); });
            }
            return false;
        };
        env->fieldShows = AssistedPasteField{AssistedPasteField::Change::contentAdded, true};
        ASSERT_TRUE(armCapture());
        ASSERT_TRUE(userPastes());
        // The picture taken, and the destination quiet before it and after it.
        scheduler.advance(2 * 1500ms);
        ASSERT_TRUE(textPosted);
        env->fieldShows = AssistedPasteField{c.secondType == PasteboardType::plainText
                                                 ? AssistedPasteField::Change::contentAdded
                                                 : AssistedPasteField::Change::unchanged,
                                             true};
        scheduler.advance(*textPosted + c.restored - 1ms - scheduler.now());
        EXPECT_EQ(current(), textStage(capture.contextText()));
        scheduler.advance(1ms);
        EXPECT_EQ(current(), richItem);
        EXPECT_EQ(results, std::vector{c.reported});
        expectIdle();
    }
}

// A destination that reads the clipboard's flavours at each change of its owner (in an event loop of its
// own, deaf to keys) gets each paste once it has read them for that stage, or 2 s after the stage at most.
TEST_F(AssistedPasteTest, PastesOnceADestinationReadingTheFlavoursHasReadThem)
{
    struct Case {
        const char* name;
        std::optional<Duration> readsAfter;  // after each write; none: no more after the copy
        Duration imagePost, textPost;
    };
    const std::vector<Case> cases = {
        {"reads them 300 ms after each change", 300ms, 300ms, 300ms + 300ms},
        {"stops reading them", std::nullopt, 2s, 2s + 2s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clipboard.refuses = [&](const PasteboardItem&) {
            if (c.readsAfter)
                scheduler.after(*c.readsAfter, [this] { fake.simulateRequest({}, 4242); });
            return false;
        };
        ASSERT_TRUE(armCapture());
        fake.simulateRequest({}, 4242);  // it read the copied item's flavours
        ASSERT_TRUE(userPastes());
        scheduler.advance(10s);

        ASSERT_EQ(env->posts.size(), 2u);
        EXPECT_EQ(sinceArming(env->posts[0].at), c.imagePost);
        EXPECT_EQ(sinceArming(env->posts[1].at), c.textPost);
        EXPECT_EQ(env->posts[1].fetched, textStage(capture.contextText()));
        EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
        EXPECT_EQ(current(), richItem);
        expectIdle();
    }
}

// A text field that asks which flavours there are as it pastes (a GTK text view given a picture) does not
// read them at each change of the owner: its text is posted once it has passed the picture by (quiet, once it
// could have fetched the picture after asking), with no wait for it to read the flavours of the text first.
TEST_F(AssistedPasteTest, ADestinationAskingForTheFlavoursAsItPastesGetsItsTextAtOnce)
{
    env->takes = {PasteboardType::plainText};
    env->asksByName = false;
    ASSERT_TRUE(armCapture());
    ASSERT_TRUE(userPastes());
    scheduler.advance(20s);

    ASSERT_EQ(env->posts.size(), 2u);
    EXPECT_EQ(env->posts[1].at - env->posts[0].at, AssistedPasteService::Timing{}.fetchAfterAsking)
        << "its question about the flavours after the picture's paste was its answer to that paste, and it is quiet";
    EXPECT_EQ(env->posts[1].fetched, textStage(capture.contextText()));
    EXPECT_EQ(results,
              std::vector{cancelled(u"Pasted the text only. This destination did not take the screenshot."_s)});
    EXPECT_EQ(current(), richItem);
    expectIdle();
}

// A browser fetches the picture for its page, whose process reads it again to insert it, asking which flavours
// there are all the while, and shows no picture to accessibility: the clipboard moves on to the text only once it
// has stopped asking.
TEST_F(AssistedPasteTest, APictureStaysUpWhileTheDestinationKeepsAskingAboutIt)
{
    env->fetchDelay = 100ms;
    env->fieldLooksMissing = 100;
    ASSERT_TRUE(armCapture());
    ASSERT_TRUE(userPastes());
    ASSERT_EQ(env->posts.size(), 1u);
    std::vector<TaskHandle> questions;
    for (Duration at = 50ms; at <= 1050ms; at += 100ms)
        questions.push_back(scheduler.after(at, [this] { fake.simulateRequest({}, 4242); }));
    scheduler.advance(20s);

    ASSERT_EQ(env->posts.size(), 2u);
    EXPECT_EQ(env->posts[1].at - env->posts[0].at, 1050ms + AssistedPasteService::Timing{}.fetchAfterAsking);
    EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
    EXPECT_EQ(current(), richItem);
    expectIdle();
}

TEST_F(AssistedPasteTest, ReportsWhatTheDestinationTook)
{
    struct Case {
        const char* name;
        bool isBatch;
        QStringList takes;
        std::function<void(AssistedPasteTest&)> afterFirst;  // after the first screenshot was taken
        AssistedPasteResult reported;
        bool asksByName = true;      // false: it only asks which flavours there are
        bool dropsPictures = false;  // a picture it fetched does not arrive in its field
        int fieldLooksMissing = 0;   // looks at its field after each paste that find nothing there yet
        std::optional<Duration> asksBeforeFetch;  // it asks which flavours there are this long before it fetches
        std::optional<AssistedPasteField> fieldShows;  // what its field shows after each paste
    };
    const QStringList text{PasteboardType::plainText}, image{PasteboardType::png};
    const std::vector<Case> cases = {
        {"everything", false, {}, nullptr, AssistedPasteResult::eventsSent()},
        {"a text field takes the text only", false, text, nullptr,
         cancelled(u"Pasted the text only. This destination did not take the screenshot."_s)},
        {"a text field that only looks at the flavours takes the text only", false, text, nullptr,
         cancelled(u"Pasted the text only. This destination did not take the screenshot."_s), false},
        {"a batch into a text field", true, text, nullptr,
         cancelled(u"Pasted the text only. This destination did not take the screenshots."_s)},
        {"a browser's page fetches the screenshot and leaves it out", false, {}, [](auto&) {},
         cancelled(u"Pasted the text only. This destination did not take the screenshot."_s), true, true},
        // A browser's editable page inserts the picture after its application went quiet, and may show it to
        // nobody.
        {"the screenshot shows in the field only after a first look", false, {}, nullptr,
         AssistedPasteResult::eventsSent(), true, false, 1},
        {"the screenshot never shows in a field that may hold pictures", false, {}, nullptr,
         AssistedPasteResult::eventsSent(), true, false, 100},
        {"a browser asks which flavours there are, then fetches within the bound", false, {}, nullptr,
         AssistedPasteResult::eventsSent(), true, false, 0, 400ms},
        // What was selected goes, the caret alone moves: in an editable page, the picture took its place.
        {"the screenshot replaces a selection and only the caret moves", false, {}, nullptr,
         AssistedPasteResult::eventsSent(), true, false, 0, std::nullopt,
         AssistedPasteField{AssistedPasteField::Change::caretMoved, true, false}},
        {"a field that holds text alone only moves its caret for the screenshot", false, {}, nullptr,
         cancelled(u"Pasted the text only. This destination did not take the screenshot."_s), true, false, 0,
         std::nullopt, AssistedPasteField{AssistedPasteField::Change::caretMoved, true, true}},
        {"an image viewer takes the screenshot only", false, image, nullptr,
         cancelled(u"Pasted the screenshot only. This destination did not take the text."_s)},
        {"the second screenshot is not taken", true, {}, [](auto& t) { t.env->takes = {PasteboardType::plainText}; },
         cancelled(u"Pasted 1 of 2 screenshots and the text. This destination did not take the rest."_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->takes = c.takes;
        env->asksByName = c.asksByName;
        env->dropsPictures = c.dropsPictures;
        env->fieldLooksMissing = c.fieldLooksMissing;
        env->asksBeforeFetch = c.asksBeforeFetch;
        env->fieldShows = c.fieldShows;
        env->fetchDelay = 100ms;
        ASSERT_TRUE(c.isBatch ? armBatch() : armCapture());
        ASSERT_TRUE(userPastes());
        if (c.afterFirst) {
            scheduler.advance(100ms);  // the first screenshot taken, the second posted
            c.afterFirst(*this);
        }
        scheduler.advance(10s);

        EXPECT_EQ(results, std::vector{c.reported});
        EXPECT_EQ(current(), c.isBatch ? batchItem : richItem);
        expectIdle();
    }
}

// --- Events while armed -----------------------------------------------------------------------------------

TEST_F(AssistedPasteTest, EventsWhileArmed)
{
    struct Case {
        const char* name;
        std::function<void(AssistedPasteTest&)> before;
        AssistedPasteEvent event;
        bool swallowed;
        std::optional<AssistedPasteResult> reported;  // none: stays armed (or starts pasting) silently
    };
    const std::vector<Case> cases = {
        {"another key", nullptr, AssistedPasteEvent::keyDown(), false, std::nullopt},
        {"a click", nullptr, AssistedPasteEvent::pointerDown(), false, std::nullopt},
        {"the user's paste", nullptr, AssistedPasteEvent::paste(false), true, std::nullopt},
        {"a repeated paste", nullptr, AssistedPasteEvent::paste(true), false, cancelled(anotherPaste)},
        {"monitoring switched off", nullptr, AssistedPasteEvent::unavailable(), false,
         cancelled(u"Paste assistance stopped. Copy the shot again to retry."_s)},
        {"paste with this application in front", [](auto& t) { t.env->frontmost.reset(); },
         AssistedPasteEvent::paste(false), false, cancelled(destinationUnavailable)},
        {"paste after access was withdrawn", [](auto& t) { t.env->trusted = false; },
         AssistedPasteEvent::paste(false), false, cancelled(accessOrClipboardChanged)},
        {"a key after another copy", [](auto& t) { t.fake.simulateForeignCopy(PasteboardItem({{PasteboardType::plainText, "new"}})); },
         AssistedPasteEvent::keyDown(), false, cancelled(accessOrClipboardChanged)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->holdLookups = true;
        ASSERT_TRUE(armCapture());
        if (c.before)
            c.before(*this);
        const PasteboardItem contents = current();

        EXPECT_EQ(env->send(c.event), c.swallowed);
        scheduler.runUntilIdle();

        if (c.reported) {
            EXPECT_EQ(results, std::vector{*c.reported});
            EXPECT_FALSE(statesAtResults.front().armed || statesAtResults.front().pasting
                         || statesAtResults.front().monitoring)
                << "the cycle has ended when its result arrives";
            expectIdle();
        } else {
            EXPECT_TRUE(results.empty());
            EXPECT_TRUE(env->monitoring);
            EXPECT_EQ(service->isArmed(), !c.swallowed);
            EXPECT_EQ(service->isPasting(), c.swallowed);
        }
        EXPECT_EQ(current(), contents) << "nothing was replaced, so nothing is written";
        EXPECT_EQ(fake.written.size(), writesBefore);
        service->cancel();
    }
}

TEST_F(AssistedPasteTest, ExpiresAfterTwoMinutes)
{
    struct Case {
        const char* name;
        AssistedPasteService::Timing timing;
        Duration wait;
        bool userPastesAfterWait;
        std::optional<AssistedPasteResult> reported;
        bool stillArmed;
        Duration wallClockShift = 0ms;  // right after arming
    };
    const std::vector<Case> cases = {
        {"the poll just before the end", {}, 119'750ms, false, std::nullopt, true},
        {"the poll at the end ends silently", {}, 120s, false, std::nullopt, false},
        {"paste just before the end", {.startPolling = false}, 119'999ms, true, std::nullopt, false},
        {"paste between the end and the next poll", {.pollInterval = 700ms}, 120'100ms, true,
         cancelled(destinationUnavailable), false},
        {"paste at the end without a poll", {.startPolling = false}, 120s, true, cancelled(destinationUnavailable),
         false},
        {"the wall clock set back an hour still ends it", {}, 120s, false, std::nullopt, false, -1h},
        {"the wall clock set forward an hour ends nothing early", {}, 119'750ms, false, std::nullopt, true, 1h},
        {"a paste after the wall clock was set back", {.startPolling = false}, 120s, true,
         cancelled(destinationUnavailable), false, -1h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart(c.timing);
        env->holdLookups = true;
        ASSERT_TRUE(armCapture());
        scheduler.shiftWallClock(c.wallClockShift);

        scheduler.advance(c.wait);
        bool swallowed = false;
        if (c.userPastesAfterWait)
            swallowed = env->send(AssistedPasteEvent::paste(false));
        scheduler.runUntilIdle();

        EXPECT_EQ(service->isArmed(), c.stillArmed);
        EXPECT_EQ(swallowed, c.userPastesAfterWait && !c.reported);
        if (c.reported) {
            EXPECT_EQ(results, std::vector{*c.reported});
        } else {
            EXPECT_TRUE(results.empty());
        }
        EXPECT_EQ(current(), richItem);
        service->cancel();
    }
}

// --- Interruptions during the sequence ---------------------------------------------------------------------

TEST_F(AssistedPasteTest, InterruptionsDuringTheSequence)
{
    enum class Phase { preparing, imageSent, textSent };
    enum class Interruption { key, click, paste, repeat, foreignCopy, accessLost, cancel, stop, rearm };
    struct Case {
        Phase phase;
        Interruption interruption;
    };
    const char* phaseNames[] = {"preparing", "imageSent", "textSent"};
    const char* interruptionNames[] = {"key",        "click",  "paste", "repeat", "foreign copy",
                                       "access lost", "cancel", "stop",  "re-arm"};
    std::vector<Case> cases;
    for (Phase phase : {Phase::preparing, Phase::imageSent, Phase::textSent}) {
        for (int i = 0; i <= int(Interruption::rearm); ++i)
            cases.push_back({phase, Interruption(i)});
    }
    const PasteboardItem newCopy({{PasteboardType::plainText, "copied elsewhere"}});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(phaseNames[int(c.phase)]) + " / " + interruptionNames[int(c.interruption)]);
        restart();
        env->fetchDelay = 1s;  // each stage is taken a second after its paste
        ASSERT_TRUE(armBatch());
        env->holdLookups = c.phase == Phase::preparing;
        ASSERT_TRUE(userPastes());
        if (c.phase == Phase::textSent)
            scheduler.advance(2s);
        scheduler.advance(100ms);
        // Once both screenshots are in, an early end says so.
        const QString pasted = c.phase == Phase::textSent ? u" The screenshots were pasted, the text not."_s : QString();
        ASSERT_EQ(env->posts.size(), std::vector<size_t>({0, 1, 3})[size_t(c.phase)]);
        size_t postsBefore = env->posts.size();
        const PasteboardItem staged = current();
        ASSERT_TRUE(service->isPasting());

        std::optional<bool> swallowed;
        std::optional<AssistedPasteResult> expected;
        bool restores = c.phase != Phase::preparing;
        switch (c.interruption) {
        case Interruption::key:
            swallowed = env->send(AssistedPasteEvent::keyDown());
            expected = cancelled(anotherAction + pasted);
            break;
        case Interruption::click:
            swallowed = env->send(AssistedPasteEvent::pointerDown());
            expected = cancelled(anotherAction + pasted);
            break;
        case Interruption::paste:
            swallowed = env->send(AssistedPasteEvent::paste(false));
            expected = cancelled(anotherPaste + pasted);
            // The first press has pasted nothing yet: it gets a regular paste of its own.
            if (c.phase == Phase::preparing)
                ++postsBefore;
            break;
        case Interruption::repeat:
            swallowed = env->send(AssistedPasteEvent::paste(true));
            expected = cancelled(anotherPaste + pasted);
            break;
        case Interruption::foreignCopy:
            fake.simulateForeignCopy(newCopy);
            restores = false;
            scheduler.advance(250ms);  // the next poll notices
            expected = cancelled(accessOrClipboardChanged + pasted);
            break;
        case Interruption::accessLost:
            env->trusted = false;
            swallowed = env->send(AssistedPasteEvent::keyDown());
            expected = cancelled(accessOrClipboardChanged + pasted);
            break;
        case Interruption::cancel:
            service->cancel();
            break;
        case Interruption::stop:
            service->stop();
            break;
        case Interruption::rearm:
            copy(richItem);
            EXPECT_TRUE(service->arm(capture, screenshot(), clipboard));
            restores = false;  // the store copied something new first: not ours to put back
            break;
        }

        if (swallowed) {
            EXPECT_FALSE(*swallowed) << "the event reaches the application";
            if (restores) {
                EXPECT_EQ(current(), staged) << "the copied item goes back only after the event callback";
            }
        }
        scheduler.runUntilIdle();
        scheduler.advance(5s);

        std::vector<AssistedPasteResult> expectedResults;
        if (expected)
            expectedResults.push_back(*expected);
        EXPECT_EQ(results, expectedResults);
        if (expected && !statesAtResults.empty()) {
            EXPECT_FALSE(statesAtResults.back().pasting);
            EXPECT_FALSE(statesAtResults.back().monitoring);
        }
        EXPECT_EQ(env->posts.size(), postsBefore) << "nothing more is pasted by the cycle";
        if (c.phase == Phase::preparing && c.interruption == Interruption::paste) {
            EXPECT_TRUE(env->posts.back().fallback);
            EXPECT_EQ(env->posts.back().fetched, batchItem) << "the first press pastes the copied item";
        }
        if (c.interruption == Interruption::foreignCopy) {
            EXPECT_EQ(current(), newCopy) << "another program's copy is left alone";
        } else if (c.interruption == Interruption::rearm) {
            EXPECT_EQ(current(), richItem);
        } else {
            EXPECT_EQ(current(), batchItem);
        }
        if (c.phase == Phase::preparing && c.interruption != Interruption::rearm) {
            EXPECT_TRUE(clipboardUntouched()) << "nothing was replaced yet";
        }
        if (c.interruption == Interruption::rearm) {
            EXPECT_TRUE(service->isArmed());
            service->cancel();
        }
        (void)restores;
        expectIdle();
    }
}

TEST_F(AssistedPasteTest, DeferredRestoreLeavesANewerCopyAlone)
{
    env->fetchDelay = 1s;
    ASSERT_TRUE(armBatch());
    ASSERT_TRUE(userPastes());
    const PasteboardItem newCopy({{PasteboardType::plainText, "copied in the meantime"}});
    service->onResult = [&](const AssistedPasteResult&) { fake.simulateForeignCopy(newCopy); };

    EXPECT_FALSE(env->send(AssistedPasteEvent::pointerDown()));
    scheduler.runUntilIdle();
    EXPECT_EQ(current(), newCopy);
}

// --- The destination and its focused field ----------------------------------------------------------------

TEST_F(AssistedPasteTest, DestinationAndFocusChanges)
{
    // What an early end says the destination took of a batch of two.
    const QString onePasted = u" 1 of 2 screenshots was pasted, the text not."_s;
    struct Case {
        const char* name;
        std::function<void(AssistedPasteTest&)> atPaste;      // before the user's paste
        std::function<void(AssistedPasteTest&)> afterFirst;   // after the first screenshot was posted
        AssistedPasteResult reported;
        size_t pastes;          // pastes of stages
        bool fallbackPosted;    // one ordinary paste of the copied item
        size_t lookups = 0;     // when set, how many times the focus was looked up
    };
    const std::vector<Case> cases = {
        {"no accessible side", [](auto& t) {
             t.env->target.reset();
             t.env->processAccessible = false;
         }, nullptr, cancelled(usedRegularPaste), 0, true, 1},
        {"no editable field in focus, looked for a few times", [](auto& t) { t.env->target.reset(); }, nullptr,
         cancelled(usedRegularPaste), 0, true, 3},
        {"too busy to answer whether it is accessible", [](auto& t) {
             t.env->target.reset();
             t.env->processAccessible = false;
             t.env->lookupsSettled = false;
         }, nullptr, cancelled(usedRegularPaste), 0, true, 3},
        {"too busy to answer the first lookup, then found", [](auto& t) {
             t.env->scriptedLookups = {AssistedPasteLookup{std::nullopt, false}};
         }, nullptr, AssistedPasteResult::eventsSent(), 3, false, 4},
        {"focused field of another process",
         [](auto& t) { t.env->target = AssistedPasteTarget{77, u"field"_s}; }, nullptr,
         cancelled(usedRegularPaste), 0, true},
        {"no editable field and the fallback paste fails",
         [](auto& t) {
             t.env->target.reset();
             t.env->fallbackSucceeds = false;
         },
         nullptr, cancelled(u"Paste assistance stopped. Press Ctrl+V again to paste the rich shot."_s), 0, false},
        {"focus moves to another field between screenshots", nullptr,
         [](auto& t) { t.env->target = t.env->targetFor(u"other field"_s); },
         cancelled(focusedFieldChanged + onePasted), 1, false},
        {"focus leaves every editable field", nullptr, [](auto& t) { t.env->target.reset(); },
         cancelled(focusedFieldChanged + onePasted), 1, false},
        {"the caret cannot be put back into the field", nullptr,
         [](auto& t) {
             t.env->lookupsOnPart = true;
             t.env->caretReturns = false;
         },
         cancelled(focusedFieldChanged + onePasted), 1, false},
        // A destination busy with the picture may leave a lookup unanswered: that is asked again.
        {"the lookup finds the field again on a later try", nullptr,
         [](auto& t) { t.env->scriptedLookups = {AssistedPasteLookup{std::nullopt, false}}; },
         AssistedPasteResult::eventsSent(), 3, false},
        {"the caret goes back on a later try", nullptr,
         [](auto& t) {
             t.env->settleDelay = 400ms;
             t.env->lookupsOnPart = true;
             t.env->caretReturns = false;
             t.scheduler.after(700ms, [&t] { t.env->caretReturns = true; });
         },
         AssistedPasteResult::eventsSent(), 3, false},
        {"another application comes to the front", nullptr, [](auto& t) { t.env->frontmost = 99; },
         cancelled(destinationOrClipboardChanged + onePasted), 1, false},
        {"this application comes to the front", nullptr, [](auto& t) { t.env->frontmost.reset(); },
         cancelled(destinationOrClipboardChanged + onePasted), 1, false},
        {"another application comes to the front while the destination is at work",
         [](auto& t) { t.env->fetchDelay = 1s; }, [](auto& t) { t.env->frontmost = 99; },
         cancelled(u"Text paste stopped because the destination changed."_s), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->fetchDelay = 100ms;
        ASSERT_TRUE(armBatch());
        if (c.atPaste)
            c.atPaste(*this);
        const MonotonicClock::time_point pressed = scheduler.now();
        ASSERT_TRUE(userPastes());
        if (c.afterFirst)
            c.afterFirst(*this);
        scheduler.advance(10s);

        EXPECT_EQ(results, std::vector{c.reported});
        size_t fallbacks = 0;
        for (const auto& post : env->posts)
            fallbacks += post.fallback;
        EXPECT_EQ(env->posts.size() - fallbacks, c.pastes);
        EXPECT_EQ(fallbacks, c.fallbackPosted ? 1u : 0u);
        if (c.fallbackPosted) {
            EXPECT_EQ(env->posts.back().processIdentifier, 4242);
            EXPECT_EQ(env->posts.back().fetched, batchItem) << "the ordinary paste gets the copied item";
            if (c.lookups == 1)
                EXPECT_EQ(env->posts.back().at, pressed) << "at once when the destination has no field";
        }
        if (c.lookups)
            EXPECT_EQ(env->lookupCount, int(c.lookups));
        if (c.pastes == 0) {
            EXPECT_TRUE(clipboardUntouched());
        }
        EXPECT_EQ(current(), batchItem);
        expectIdle();
    }
}

TEST_F(AssistedPasteTest, TheFocusMovingOntoWhatWasPastedKeepsTheDestination)
{
    // The destination selects the pasted screenshot, and its focus moves from the text onto it; the caret goes
    // back into the text, and the text follows once it is found there.
    const AssistedPasteTarget text{4242, QVariant::fromValue(DocumentPart{u"report"_s, u"text"_s})};
    const AssistedPasteTarget screenshot{4242, QVariant::fromValue(DocumentPart{u"report"_s, u"screenshot"_s})};
    env->target = text;
    env->scriptedLookups = {AssistedPasteLookup{text}, AssistedPasteLookup{screenshot, true, true}};
    ASSERT_TRUE(armCapture());
    ASSERT_TRUE(userPastes());
    scheduler.advance(5s);

    EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
    ASSERT_EQ(env->posts.size(), 2u);
    EXPECT_EQ(env->posts[1].fetched, textStage(capture.contextText()));
    EXPECT_EQ(env->caretReturnRequests, (std::vector{std::pair(text, screenshot)}))
        << "the caret goes back into the text before the text is pasted";
    EXPECT_EQ(env->lookupCount, 3) << "the focus, the picture selected, then the caret back in the text";
    expectIdle();
}

// A word processor selects the picture it has just pasted, and again once the caret was put back (its own work on
// the picture ends after the caret's return): the caret goes back again, and the text follows once it is found in
// the text.
TEST_F(AssistedPasteTest, ThePictureSelectedAgainAfterTheCaretWentBackStillGetsTheText)
{
    const AssistedPasteTarget text{4242, QVariant::fromValue(DocumentPart{u"report"_s, u"text"_s})};
    const AssistedPasteTarget screenshot{4242, QVariant::fromValue(DocumentPart{u"report"_s, u"screenshot"_s})};
    env->target = text;
    env->scriptedLookups = {AssistedPasteLookup{text}, AssistedPasteLookup{screenshot, true, true},
                            AssistedPasteLookup{screenshot, true, true}};
    ASSERT_TRUE(armCapture());
    ASSERT_TRUE(userPastes());
    scheduler.advance(5s);

    EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
    ASSERT_EQ(env->posts.size(), 2u);
    EXPECT_EQ(env->posts[1].fetched, textStage(capture.contextText()));
    EXPECT_EQ(env->caretReturnRequests, (std::vector{std::pair(text, screenshot), std::pair(text, screenshot)}));
    expectIdle();
}

// The text's paste that went onto the picture, selected again by then, pasted nothing: once the destination has
// gone quiet without taking the text, and its field shows the focus on the picture, the caret goes back and the
// text is posted once more. Never while the destination may still take the first, nor when its field shows the
// focus in its text.
TEST_F(AssistedPasteTest, TheTextIsPostedAgainOnlyWhenTheFieldShowsItDidNotArrive)
{
    using Change = AssistedPasteField::Change;
    const AssistedPasteTarget text{4242, QVariant::fromValue(DocumentPart{u"report"_s, u"text"_s})};
    const AssistedPasteTarget screenshot{4242, QVariant::fromValue(DocumentPart{u"report"_s, u"screenshot"_s})};
    struct Case {
        const char* name;
        std::optional<AssistedPasteField> afterText;  // what the field shows after the first text paste
        bool asks;                                    // the destination asks anything of the first text paste
        size_t textPosts;
        AssistedPasteResult reported;
    };
    const AssistedPasteResult screenshotOnly =
        cancelled(u"Pasted the screenshot only. This destination did not take the text."_s);
    const std::vector<Case> cases = {
        {"the focus on the picture again, the paste unanswered", AssistedPasteField{Change::unchanged, false}, false, 2,
         AssistedPasteResult::eventsSent()},
        {"the focus on the picture again, the paste answered", AssistedPasteField{Change::unchanged, false}, true, 2,
         AssistedPasteResult::eventsSent()},
        {"the focus in the text, the paste unanswered", AssistedPasteField{Change::unchanged, true}, false, 2,
         AssistedPasteResult::eventsSent()},
        {"the focus in the text, the paste answered and passed by", AssistedPasteField{Change::unchanged, true}, true,
         1, screenshotOnly},
        {"the field cannot be read", AssistedPasteField{Change::unreadable, false}, true, 1, screenshotOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->target = text;
        env->fetchDelay = 100ms;
        env->asksByName = false;  // what it takes nothing of, it only asks which flavours there are
        int posts = 0;
        env->duringPost = [&] {
            ++posts;
            // The first text paste: taken nothing of; the field shows where the focus went. The second: taken.
            env->asks = posts != 2 || c.asks;
            env->takes = posts == 2 ? QStringList{PasteboardType::png} : QStringList{};
            env->fieldShows = posts == 2 ? c.afterText : std::nullopt;
        };
        ASSERT_TRUE(armCapture());
        ASSERT_TRUE(userPastes());
        scheduler.advance(30s);

        EXPECT_EQ(results, std::vector{c.reported});
        ASSERT_EQ(env->posts.size(), 1 + c.textPosts);
        for (size_t i = 1; i < env->posts.size(); ++i) {
            // Each text paste found the text on the clipboard, where the destination looked at all.
            if (env->posts[i].fetched) {
                EXPECT_EQ(env->posts[i].fetched, textStage(capture.contextText()));
            }
        }
        EXPECT_EQ(current(), richItem);
        expectIdle();
    }
}

// A browser reads the text once more to insert it, and drops it if the clipboard changed meanwhile: the copied
// item comes back once the text shows in the field, or once the destination has gone quiet twice without it.
TEST_F(AssistedPasteTest, TheCopiedItemComesBackOnceTheTextShowsInTheField)
{
    using Change = AssistedPasteField::Change;
    const Duration neverShows = 1h;
    struct Case {
        const char* name;
        std::optional<Duration> answers;   // how long the field takes to answer each look; none: never
        std::optional<Duration> showsAt;   // after the text is taken, when the text shows; none: at once
        Duration restored;                 // after the text is taken
    };
    const std::vector<Case> cases = {
        {"at once", 0ms, std::nullopt, 0ms},
        {"the field tells a moment later", 300ms, std::nullopt, 300ms},
        // Its application went quiet before the text showed, inserted by another process of the destination's.
        {"shows after its application went quiet", 0ms, 750ms, 800ms},
        {"never told", std::nullopt, std::nullopt, AssistedPasteService::Timing{}.answerTimeout},
        {"never shows", 0ms, neverShows, AssistedPasteService::Timing{}.answerTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->fetchDelay = 100ms;
        env->fieldDelay = 0ms;
        env->duringPost = [&] {
            if (env->posts.size() != 1)
                return;
            // The text's paste: the field answers late, or never; the text shows late, or never.
            env->fieldDelay = c.answers;
            if (c.showsAt) {
                env->fieldShows = AssistedPasteField{Change::unchanged, true};
                if (*c.showsAt < neverShows)
                    scheduler.after(100ms + *c.showsAt, [this] { env->fieldShows.reset(); });
            }
        };
        ASSERT_TRUE(armCapture());
        ASSERT_TRUE(userPastes());
        scheduler.advance(100ms);
        ASSERT_EQ(env->posts.size(), 2u);
        const MonotonicClock::time_point taken = env->posts[1].at + 100ms;
        scheduler.advance(taken - scheduler.now() - 1ms);
        EXPECT_EQ(current(), textStage(capture.contextText()));
        if (c.restored > 0ms) {
            scheduler.advance(c.restored);
            EXPECT_EQ(current(), textStage(capture.contextText())) << "back before the text shows";
        }
        scheduler.advance(1ms);
        EXPECT_EQ(current(), richItem);
        scheduler.advance(20s);
        EXPECT_EQ(current(), richItem);
        EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});
        expectIdle();
    }
}

TEST_F(AssistedPasteTest, DestinationChangesWhileTheFocusIsLookedUp)
{
    const PasteboardItem otherCopy({{PasteboardType::plainText, "copied elsewhere"}});
    struct Case {
        const char* name;
        bool duringFirstLookup;
        std::function<void(AssistedPasteTest&)> change;
        AssistedPasteResult reported;
    };
    const auto otherFront = [](AssistedPasteTest& t) { t.env->frontmost = 99; };
    const std::vector<Case> cases = {
        {"first lookup", true, otherFront, cancelled(destinationOrClipboardChanged)},
        {"lookup before the second screenshot", false, otherFront,
         cancelled(focusedFieldChanged + u" 1 of 2 screenshots was pasted, the text not."_s)},
        {"another program copies during the lookup before the second screenshot", false,
         [&otherCopy](AssistedPasteTest& t) {
             t.fake.clearContents();
             t.fake.write(otherCopy);
         },
         cancelled(destinationOrClipboardChanged + u" 1 of 2 screenshots was pasted, the text not."_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->holdLookups = true;
        ASSERT_TRUE(armBatch());
        ASSERT_TRUE(userPastes());
        if (!c.duringFirstLookup) {
            env->completeLookup(env->target);
            scheduler.advance(600ms);
            ASSERT_EQ(env->posts.size(), 1u);
        }
        ASSERT_EQ(env->lookupCount, c.duringFirstLookup ? 1 : 2);

        c.change(*this);
        env->completeLookup(env->target);
        scheduler.runUntilIdle();

        EXPECT_EQ(results, std::vector{c.reported});
        EXPECT_EQ(env->posts.size(), c.duringFirstLookup ? 0u : 1u);
        EXPECT_EQ(current(), c.reported.message().startsWith(destinationOrClipboardChanged) && !c.duringFirstLookup
                                 ? otherCopy
                                 : batchItem)
            << "a newer copy is left alone";
        expectIdle();
    }
}

// --- Failing writes and posts -----------------------------------------------------------------------------

TEST_F(AssistedPasteTest, FailingWritesAndPosts)
{
    struct Case {
        const char* name;
        std::function<bool(const PasteboardItem&, const AssistedPasteTest&)> refuses;
        std::set<int> failingPosts;
        AssistedPasteResult reported;
        size_t pastes;
        bool fallbackPosted;
    };
    // What an early end says the destination took before it.
    const QString onePasted = u" 1 of 2 screenshots was pasted, the text not."_s;
    const QString bothPasted = u" The screenshots were pasted, the text not."_s;
    auto isImage = [](const PasteboardItem& item, int n, const AssistedPasteTest& t) {
        return item == PasteboardItem({{PasteboardType::png, t.batchImages[n]}});
    };
    const std::vector<Case> cases = {
        {"first screenshot cannot be written",
         [=](const auto& item, const auto& t) { return isImage(item, 0, t); }, {},
         cancelled(u"Could not prepare the screenshot. Used a regular paste instead."_s), 0, true},
        {"nothing can be written", [](const auto&, const auto&) { return true; }, {},
         cancelled(u"Could not restore the rich shot. Copy the shot again to retry."_s), 0, false},
        {"second screenshot cannot be written",
         [=](const auto& item, const auto& t) { return isImage(item, 1, t); }, {},
         cancelled(u"Paste assistance stopped before the next screenshot could be prepared."_s + onePasted), 1, false},
        {"text cannot be written",
         [](const auto& item, const auto&) { return item.types() == QStringList{PasteboardType::plainText}; }, {},
         cancelled(u"Could not prepare the capture text for pasting."_s + bothPasted), 2, false},
        {"first screenshot paste cannot be posted", nullptr, {1},
         cancelled(u"Could not send the screenshot paste. The rich shot is still on the clipboard."_s), 0, true},
        {"second screenshot paste cannot be posted", nullptr, {2},
         cancelled(u"Paste assistance stopped before the next screenshot could be sent."_s + onePasted), 1, false},
        {"text paste cannot be posted", nullptr, {3},
         cancelled(u"Text paste stopped because the destination is unavailable."_s + bothPasted), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        env->failingPosts = c.failingPosts;
        ASSERT_TRUE(armBatch());
        clipboard.refuses = c.refuses ? [&](const PasteboardItem& item) { return c.refuses(item, *this); }
                                      : std::function<bool(const PasteboardItem&)>();
        ASSERT_TRUE(userPastes());
        scheduler.advance(5s);
        clipboard.refuses = nullptr;

        EXPECT_EQ(results, std::vector{c.reported});
        size_t fallbacks = 0;
        for (const auto& post : env->posts)
            fallbacks += post.fallback;
        EXPECT_EQ(env->posts.size() - fallbacks, c.pastes);
        EXPECT_EQ(fallbacks, c.fallbackPosted ? 1u : 0u);
        if (c.fallbackPosted) {
            EXPECT_EQ(env->posts.back().fetched, batchItem);
        }
        if (results.front() != cancelled(u"Could not restore the rich shot. Copy the shot again to retry."_s)) {
            EXPECT_EQ(current(), batchItem);
        }
        expectIdle();
    }
}

TEST_F(AssistedPasteTest, MonitoringLostWhilePostingEndsTheCycleOnce)
{
    for (int failingPost : {1, 2, 3}) {
        SCOPED_TRACE(failingPost);
        restart();
        ASSERT_TRUE(armBatch());
        int posts = 0;
        env->duringPost = [&] {
            if (++posts == failingPost)
                env->send(AssistedPasteEvent::unavailable());
        };
        ASSERT_TRUE(userPastes());
        scheduler.advance(5s);

        // The screenshots taken before the paste being posted when the watch was lost.
        const QString pasted[] = {u""_s, u" 1 of 2 screenshots was pasted, the text not."_s,
                                  u" The screenshots were pasted, the text not."_s};
        EXPECT_EQ(results, std::vector{cancelled(u"Paste assistance stopped. Copy the shot again to retry."_s
                                                 + pasted[failingPost - 1])});
        EXPECT_EQ(current(), batchItem);
        expectIdle();
    }
}

// --- Stale work and the end of the service ----------------------------------------------------------------

TEST_F(AssistedPasteTest, AnswersOfAnEndedCycleAreIgnored)
{
    env->target = env->targetFor(u"field"_s);
    env->holdLookups = true;
    ASSERT_TRUE(armBatch());
    ASSERT_TRUE(userPastes());
    service->cancel();
    ASSERT_TRUE(armCapture());

    env->completeLookup(env->target);
    scheduler.runUntilIdle();

    EXPECT_TRUE(env->posts.empty());
    EXPECT_TRUE(service->isArmed()) << "the new cycle is untouched";
    EXPECT_TRUE(clipboardUntouched());
    EXPECT_TRUE(results.empty());
}

TEST_F(AssistedPasteTest, DestroyingTheServiceEndsItsCycle)
{
    env->fetchDelay = 1s;
    ASSERT_TRUE(armBatch());
    ASSERT_TRUE(userPastes());
    ASSERT_EQ(env->posts.size(), 1u);

    service.reset();
    EXPECT_FALSE(env->monitoring);
    EXPECT_FALSE(env->onEvent);
    EXPECT_EQ(current(), batchItem);
    scheduler.advance(5s);
    EXPECT_EQ(env->posts.size(), 1u);
    EXPECT_TRUE(results.empty());
}

}  // namespace
