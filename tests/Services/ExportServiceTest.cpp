#include "Services/ExportService.h"

#include "Support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// 2025-03-04 05:06:07.250 UTC, given in a zone east of UTC so that a local-time mistake shows.
const QDateTime captureDate(QDate(2025, 3, 4), QTime(10, 36, 7, 250), QTimeZone(5 * 3600 + 1800));

AXNode sampleTree()
{
    AXNode field{.id = 2, .role = u"AXTextField"_s, .roleDescription = u"text field"_s, .title = u"Path"_s,
                 .value = u"/Users/a/b.txt"_s, .placeholder = u"Type a path"_s, .isSettable = true};
    AXNode link{.id = 3, .role = u"AXLink"_s, .roleDescription = u"link"_s, .title = u"Docs \"quoted\""_s,
                .help = u"Line one\nline two\tand a tab"_s, .url = u"/Users/a/b.txt"_s};
    AXNode secret{.id = 4, .role = u"AXSecureTextField"_s, .roleDescription = u"secure text field"_s,
                  .isSettable = true, .isProtected = true};
    AXNode window{.id = 1, .role = u"AXWindow"_s, .roleDescription = u"window"_s, .title = u"Caf\u00e9 \u2014 notes"_s};
    window.children = {field, link, secret};
    return window;
}

CaptureResult fullCapture()
{
    CaptureResult capture;
    capture.date = captureDate;
    capture.appName = u"Text Editor"_s;
    capture.bundleIdentifier = u"org.example.editor"_s;
    capture.windowTitle = u"notes/today.md \u2014 Editor"_s;
    capture.windowID = 42;
    capture.pngData = QByteArray("\x89PNG\r\n\x1a\n not really a picture, stored as it is", 45);
    capture.axTree = {sampleTree(), AXNode{.id = 5, .role = u"AXMenuBar"_s}};
    capture.accessibilityText = u"Path /Users/a/b.txt\nDocs"_s;
    capture.ocrText = u"Recognised line"_s;
    capture.importedText = u"Imported \u00fcber text"_s;
    capture.warnings = {u"The tree was cut at 1,500 elements."_s, u"See https://example.org/a/b for more."_s};
    return capture;
}

const QStringList allFiles = {u"screenshot.png"_s, u"context.md"_s, u"accessibility.txt"_s,
                              u"accessibility-tree.txt"_s, u"ocr.txt"_s, u"imported-text.txt"_s,
                              u"accessibility-tree.json"_s, u"metadata.json"_s};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// The file names a capture should produce, in the order they are written.
QStringList expectedFiles(const CaptureResult& capture)
{
    QStringList files;
    for (const QString& name : allFiles) {
        if ((name == u"screenshot.png" && !capture.pngData) || (name == u"ocr.txt" && capture.ocrText.isEmpty())
            || (name == u"imported-text.txt" && capture.importedText.isEmpty()))
            continue;
        files << name;
    }
    return files;
}

class ExportServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(destination.isValid()); }
    QUrl destinationURL() const { return QUrl::fromLocalFile(destination.path()); }

    QTemporaryDir destination;
};

TEST_F(ExportServiceTest, WritesEachFileOfEachKindOfCapture)
{
    struct Case {
        const char* name;
        CaptureResult capture;
    };
    std::vector<Case> cases;
    cases.push_back({"everything present", fullCapture()});
    {
        CaptureResult c = fullCapture();
        c.pngData.reset();
        cases.push_back({"no screenshot", c});
    }
    {
        CaptureResult c = fullCapture();
        c.pngData = QByteArray();
        cases.push_back({"empty screenshot bytes still count as a screenshot", c});
    }
    {
        CaptureResult c = fullCapture();
        c.axTree.clear();
        c.accessibilityText.clear();
        c.ocrText.clear();
        c.importedText = u"   "_s;  // only spaces is not empty
        c.windowID.reset();
        c.bundleIdentifier.clear();
        c.warnings.clear();
        cases.push_back({"import without tree, accessibility text or window number", c});
    }
    {
        CaptureResult c = fullCapture();
        c.windowID = 0;
        c.importedText.clear();
        cases.push_back({"window number 0, recognised text only", c});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList written;
        const auto recordingWriter = [&](const QString& path, const QByteArray& bytes) {
            written << QFileInfo(path).fileName();
            return ExportService::writeAtomically(path, bytes);
        };
        const auto result = ExportService::exportCapture(c.capture, destinationURL(), recordingWriter,
                                                         QUuid::createUuid());
        ASSERT_TRUE(result.has_value()) << result.error().toStdString();
        const QString folder = result->toLocalFile();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), destination.path());

        EXPECT_EQ(written, expectedFiles(c.capture));
        QStringList sorted = expectedFiles(c.capture);
        sorted.sort();
        EXPECT_EQ(entries(folder), sorted);  // nothing else, no temporary files left

        const auto file = [&](const QString& name) { return readFile(QDir(folder).filePath(name)); };
        if (c.capture.pngData) {
            EXPECT_EQ(file(u"screenshot.png"_s), *c.capture.pngData);
        }
        EXPECT_EQ(file(u"context.md"_s), c.capture.contextText().toUtf8());
        EXPECT_EQ(file(u"accessibility.txt"_s), c.capture.accessibilityText.toUtf8());
        EXPECT_EQ(file(u"accessibility-tree.txt"_s), c.capture.treeText().toUtf8());
        if (!c.capture.ocrText.isEmpty()) {
            EXPECT_EQ(file(u"ocr.txt"_s), c.capture.ocrText.toUtf8());
        }
        if (!c.capture.importedText.isEmpty()) {
            EXPECT_EQ(file(u"imported-text.txt"_s), c.capture.importedText.toUtf8());
        }

        // The tree decodes back into the same nodes.
        QJsonParseError error;
        const QJsonDocument tree = QJsonDocument::fromJson(file(u"accessibility-tree.json"_s), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        ASSERT_TRUE(tree.isArray());
        const QJsonArray nodes = tree.array();
        ASSERT_EQ(nodes.size(), qsizetype(c.capture.axTree.size()));
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const auto decoded = AXNode::fromJson(nodes[i]);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->toJson(), c.capture.axTree[i].toJson());
            EXPECT_EQ(decoded->descendantCount(), c.capture.axTree[i].descendantCount());
        }

        const QJsonObject metadata = QJsonDocument::fromJson(file(u"metadata.json"_s)).object();
        EXPECT_EQ(metadata.value(u"screenshotAvailable").toBool(true), c.capture.pngData.has_value());
        EXPECT_EQ(metadata.value(u"accessibilityElementCount").toInteger(-1), c.capture.elementCount());
        EXPECT_EQ(metadata.contains(u"windowID"), c.capture.windowID.has_value());
        if (c.capture.windowID) {
            EXPECT_EQ(metadata.value(u"windowID").toInteger(-1), qint64(*c.capture.windowID));
        }
    }
}

TEST_F(ExportServiceTest, MetadataReadsBackFieldByFieldWithSortedKeysAndUtcDate)
{
    const auto result = ExportService::exportCapture(fullCapture(), destinationURL());
    ASSERT_TRUE(result.has_value()) << result.error().toStdString();
    const QByteArray raw = readFile(QDir(result->toLocalFile()).filePath(u"metadata.json"_s));

    const QJsonObject m = QJsonDocument::fromJson(raw).object();
    EXPECT_EQ(m.keys(), (QStringList{u"accessibilityElementCount"_s, u"appName"_s, u"bundleIdentifier"_s,
                                     u"capturedAt"_s, u"schemaVersion"_s, u"screenshotAvailable"_s, u"warnings"_s,
                                     u"windowID"_s, u"windowTitle"_s}));
    EXPECT_EQ(m.value(u"accessibilityElementCount").toInteger(), 5);
    EXPECT_EQ(m.value(u"appName").toString(), u"Text Editor"_s);
    EXPECT_EQ(m.value(u"bundleIdentifier").toString(), u"org.example.editor"_s);
    EXPECT_EQ(m.value(u"capturedAt").toString(), u"2025-03-04T05:06:07Z"_s);
    EXPECT_EQ(m.value(u"schemaVersion").toInteger(), 1);
    EXPECT_TRUE(m.value(u"schemaVersion").isDouble());
    EXPECT_EQ(m.value(u"screenshotAvailable").toBool(false), true);
    EXPECT_EQ(m.value(u"warnings").toArray().toVariantList(),
              (QVariantList{u"The tree was cut at 1,500 elements."_s, u"See https://example.org/a/b for more."_s}));
    EXPECT_EQ(m.value(u"windowID").toInteger(), 42);
    EXPECT_EQ(m.value(u"windowTitle").toString(), u"notes/today.md \u2014 Editor"_s);

    // As written: members one per line in sorted order, slashes plain, no final line break.
    const QList<QByteArray> lines = raw.split('\n');
    QStringList keysInOrder;
    static const QRegularExpression memberLine(uR"re(^    "(\w+)": )re"_s);
    for (const QByteArray& line : lines) {
        const auto match = memberLine.match(QString::fromUtf8(line));
        if (match.hasMatch())
            keysInOrder << match.captured(1);
    }
    EXPECT_EQ(keysInOrder, m.keys());
    EXPECT_TRUE(raw.contains(R"("capturedAt": "2025-03-04T05:06:07Z")"));
    EXPECT_TRUE(raw.contains("https://example.org/a/b"));
    EXPECT_FALSE(raw.contains("\\/"));
    EXPECT_FALSE(raw.endsWith('\n'));
}

TEST_F(ExportServiceTest, TreeJsonKeepsSlashesAndEmptyTreeIsAnEmptyArray)
{
    CaptureResult capture = fullCapture();
    auto result = ExportService::exportCapture(capture, destinationURL());
    ASSERT_TRUE(result.has_value());
    const QByteArray tree = readFile(QDir(result->toLocalFile()).filePath(u"accessibility-tree.json"_s));
    EXPECT_TRUE(tree.contains(R"("url": "/Users/a/b.txt")"));
    EXPECT_FALSE(tree.contains("\\/"));
    EXPECT_FALSE(tree.endsWith('\n'));

    capture.axTree.clear();
    capture.accessibilityText.clear();
    result = ExportService::exportCapture(capture, destinationURL());
    ASSERT_TRUE(result.has_value());
    const QJsonDocument empty =
        QJsonDocument::fromJson(readFile(QDir(result->toLocalFile()).filePath(u"accessibility-tree.json"_s)));
    EXPECT_TRUE(empty.isArray());
    EXPECT_TRUE(empty.array().isEmpty());
    EXPECT_EQ(readFile(QDir(result->toLocalFile()).filePath(u"accessibility.txt"_s)), QByteArray());
}

TEST_F(ExportServiceTest, FolderNameComesFromTheUtcDateAndARandomSuffix)
{
    EXPECT_EQ(ExportService::folderName(captureDate, QUuid(u"1a2b3c4d-0000-4000-8000-000000000000"_s)),
              u"Corvalume-2025-03-04T05-06-07Z-1A2B3C4D"_s);

    CaptureResult capture = fullCapture();
    capture.windowTitle = u"../../escape"_s;  // outside text never shapes the name
    capture.appName = u"/etc"_s;
    const auto first = ExportService::exportCapture(capture, destinationURL());
    const auto second = ExportService::exportCapture(capture, destinationURL());
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    static const QRegularExpression pattern(u"^Corvalume-2025-03-04T05-06-07Z-[0-9A-F]{8}$"_s);
    for (const QUrl& url : {*first, *second}) {
        const QFileInfo info(url.toLocalFile());
        EXPECT_TRUE(pattern.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        EXPECT_EQ(info.absolutePath(), destination.path());
        EXPECT_TRUE(info.isDir());
    }
    EXPECT_NE(*first, *second);
}

TEST_F(ExportServiceTest, DestinationThatIsNoFolderFailsAndCreatesNothing)
{
    const QString missing = destination.filePath(u"missing/deeper"_s);
    const QString file = destination.filePath(u"plain.txt"_s);
    ASSERT_TRUE(ExportService::writeAtomically(file, "x").has_value());
    struct Case {
        const char* name;
        QUrl directory;
        QString error;
    };
    const std::vector<Case> cases = {
        {"missing, with a missing parent", QUrl::fromLocalFile(missing),
         u"The folder \""_s + missing + u"\" does not exist."_s},
        {"a file", QUrl::fromLocalFile(file), u"\""_s + file + u"\" is not a folder."_s},
        {"not on this computer", QUrl(u"https://example.org/folder"_s),
         u"The chosen location is not a folder on this computer."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ExportService::exportCapture(fullCapture(), c.directory);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(entries(destination.path()), QStringList{u"plain.txt"_s});
    }
}

// Lowers this thread's power to ignore file permissions (root's CAP_DAC_OVERRIDE) while it lives, so that a
// read-only folder is read-only for a test run as root too. Capabilities are per thread, and the export
// runs on the calling thread.
class ObeyFilePermissions {
public:
    ObeyFilePermissions()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ObeyFilePermissions()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }
    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

TEST_F(ExportServiceTest, UnwritableDestinationFailsAndCreatesNothing)
{
    const QString readOnly = destination.filePath(u"read-only"_s);
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    Result<QUrl> result;
    {
        ObeyFilePermissions obey;
        if (QDir(readOnly).mkdir(u"probe"_s)) {
            QDir(readOnly).rmdir(u"probe"_s);
            GTEST_SKIP() << "this process may write into read-only folders";
        }
        result = ExportService::exportCapture(fullCapture(), QUrl::fromLocalFile(readOnly));
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), u"You don't have permission to create a folder in \""_s + readOnly + u"\"."_s);
    EXPECT_TRUE(entries(readOnly).isEmpty());
}

TEST_F(ExportServiceTest, NeverWritesIntoAnExistingFolder)
{
    const QUuid suffix(u"abcdef12-0000-4000-8000-000000000000"_s);
    const QString name = ExportService::folderName(captureDate, suffix);
    ASSERT_EQ(name, u"Corvalume-2025-03-04T05-06-07Z-ABCDEF12"_s);
    const QString existing = destination.filePath(name);
    ASSERT_TRUE(QDir().mkdir(existing));
    ASSERT_TRUE(ExportService::writeAtomically(QDir(existing).filePath(u"context.md"_s), "keep me").has_value());

    const auto result = ExportService::exportCapture(fullCapture(), destinationURL(),
                                                     &ExportService::writeAtomically, suffix);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              u"A folder named \""_s + name + u"\" already exists in \""_s + destination.path() + u"\"."_s);
    EXPECT_EQ(entries(existing), QStringList{u"context.md"_s});
    EXPECT_EQ(readFile(QDir(existing).filePath(u"context.md"_s)), QByteArray("keep me"));
}

TEST_F(ExportServiceTest, AWriteFailureRemovesTheFolderAndReportsThatFailure)
{
    for (const QString& failing : {u"screenshot.png"_s, u"context.md"_s, u"ocr.txt"_s, u"accessibility-tree.json"_s,
                                   u"metadata.json"_s}) {
        SCOPED_TRACE(failing.toStdString());
        QStringList written;
        const auto failingWriter = [&](const QString& path, const QByteArray& bytes) -> Result<void> {
            const QString name = QFileInfo(path).fileName();
            if (name == failing)
                return unexpected(u"Could not write \""_s + name + u"\": No space left on device."_s);
            written << name;
            return ExportService::writeAtomically(path, bytes);
        };
        const auto result =
            ExportService::exportCapture(fullCapture(), destinationURL(), failingWriter, QUuid::createUuid());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), u"Could not write \""_s + failing + u"\": No space left on device."_s);
        EXPECT_EQ(written, allFiles.mid(0, allFiles.indexOf(failing)));  // every earlier file was written...
        EXPECT_TRUE(entries(destination.path()).isEmpty());             // ...and removed with the folder
    }
}

TEST_F(ExportServiceTest, FullDiskSaysSoAndLeavesEarlierExportsWhole)
{
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const auto earlier = ExportService::exportCapture(fullCapture(), QUrl::fromLocalFile(disk.path()));
    ASSERT_TRUE(earlier.has_value()) << earlier.error().toStdString();
    const QString earlierFolder = earlier->toLocalFile();
    std::map<QString, QByteArray> before;
    for (const QString& name : entries(earlierFolder))
        before[name] = readFile(QDir(earlierFolder).filePath(name));
    ASSERT_TRUE(disk.fill());

    const auto result = ExportService::exportCapture(fullCapture(), QUrl::fromLocalFile(disk.path()));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), u"Could not write \"screenshot.png\": The disk is full."_s);
    EXPECT_EQ(entries(disk.path()), (QStringList{QFileInfo(earlierFolder).fileName(), u"filler"_s}));
    std::map<QString, QByteArray> after;
    for (const QString& name : entries(earlierFolder))
        after[name] = readFile(QDir(earlierFolder).filePath(name));
    EXPECT_EQ(after, before);
}

TEST_F(ExportServiceTest, CleanUpNeverFollowsAFolderSwappedForALink)
{
    const QString victim = destination.filePath(u"victim"_s);
    ASSERT_TRUE(QDir().mkdir(victim));
    for (const QString& name : {u"screenshot.png"_s, u"context.md"_s})
        ASSERT_TRUE(ExportService::writeAtomically(QDir(victim).filePath(name), "keep me").has_value());
    const QUuid suffix(u"abcdef12-0000-4000-8000-000000000000"_s);
    const QString folder = destination.filePath(ExportService::folderName(captureDate, suffix));
    const QString moved = destination.filePath(u"moved"_s);

    const auto swappingWriter = [&](const QString& path, const QByteArray& bytes) -> Result<void> {
        if (QFileInfo(path).fileName() != u"accessibility.txt")
            return ExportService::writeAtomically(path, bytes);
        // Between two writes, the new folder is moved away and a link to another folder takes its name.
        EXPECT_TRUE(QDir().rename(folder, moved));
        EXPECT_TRUE(QFile::link(victim, folder));
        return unexpected(u"Could not write \"accessibility.txt\": The disk is full."_s);
    };
    const auto result = ExportService::exportCapture(fullCapture(), destinationURL(), swappingWriter, suffix);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), u"Could not write \"accessibility.txt\": The disk is full."_s);
    EXPECT_EQ(entries(victim), (QStringList{u"context.md"_s, u"screenshot.png"_s}));
    for (const QString& name : entries(victim))
        EXPECT_EQ(readFile(QDir(victim).filePath(name)), QByteArray("keep me"));
    EXPECT_TRUE(entries(moved).isEmpty()) << "the files this export wrote are removed where they went";
    EXPECT_TRUE(QFileInfo(folder).isSymLink()) << "what it did not create stays";
}

TEST(ExportServiceAtomicWrite, ReplacesAFileWholeAndReportsAFailureInOneSentence)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"note.txt"_s);
    ASSERT_TRUE(ExportService::writeAtomically(path, "first").has_value());
    ASSERT_TRUE(ExportService::writeAtomically(path, "second").has_value());
    EXPECT_EQ(readFile(path), QByteArray("second"));
    EXPECT_EQ(entries(dir.path()), QStringList{u"note.txt"_s});

    const auto failed = ExportService::writeAtomically(dir.filePath(u"missing/note.txt"_s), "x");
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().startsWith(u"Could not write \"note.txt\": "_s)) << failed.error().toStdString();
    EXPECT_TRUE(failed.error().endsWith(u'.'));
}

}  // namespace
