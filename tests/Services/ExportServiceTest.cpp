// Exports through the in-memory file system: every file of every kind of capture, the metadata and tree
// documents as written, the folder's name, each reason a folder cannot be made, and a failed write that
// takes the folder with it. Then two exports to a real disk: a full one, and what stays after it.
#include "Services/ExportService.h"

#include "Fakes/FakeLocalFileSystem.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// 2025-03-04 05:06:07.250 UTC, given in a zone east of UTC so that a local-time mistake shows.
const QDateTime captureDate(QDate(2025, 3, 4), QTime(10, 36, 7, 250), QTimeZone(5 * 3600 + 1800));

// A window with three children whose texts hold quotes, a line break, a tab, slashes and non-ASCII
// letters, so the tree documents must escape or keep each one as written; with the window that
// makes four nodes.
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

// Every field is filled, so each output file has content; the tree has two roots, the sample
// window and a childless menu bar, which gives the element count of five checked in the metadata.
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
    // The second warning holds a web address whose slashes the metadata test expects to stay
    // unescaped.
    capture.warnings = {u"The tree was cut at 1,500 elements."_s, u"See https://example.org/a/b for more."_s};
    return capture;
}

// This order is the order of writing, which the failed-write test relies on when it expects
// exactly the files before the failing one.
const QStringList allFiles = {u"screenshot.png"_s, u"context.md"_s, u"accessibility.txt"_s,
                              u"accessibility-tree.txt"_s, u"ocr.txt"_s, u"imported-text.txt"_s,
                              u"accessibility-tree.json"_s, u"metadata.json"_s};

// The file names a capture should produce, in the order they are written.
QStringList expectedFiles(const CaptureResult& capture)
{
    QStringList files;
    for (const QString& name : allFiles) {
        // Only an absent screenshot drops screenshot.png, while empty bytes keep it; the
        // recognised and imported text files drop out when their text is empty, and the other five
        // files are always expected.
        if ((name == u"screenshot.png" && !capture.pngData) || (name == u"ocr.txt" && capture.ocrText.isEmpty())
            || (name == u"imported-text.txt" && capture.importedText.isEmpty()))
            continue;
        files << name;
    }
    return files;
}

class ExportServiceTest : public ::testing::Test {
protected:
    // The fake starts with only the destination folder, so any other folder that appears later was
    // made by the export.
    void SetUp() override { files.addFolder(destination); }
    QUrl destinationURL() const { return QUrl::fromLocalFile(destination); }

    // A file written into `folder`, as it is now.
    QByteArray file(const QString& folder, const QString& name) const
    {
        // A missing file reads as the marker text, which differs from any expected content,
        // including the empty bytes some tests expect.
        return files.writtenFiles().value(QDir(folder).filePath(name), QByteArray("<missing>"));
    }
    // The names of the files in `folder` now, sorted.
    QStringList entries(const QString& folder) const
    {
        QStringList names;
        // Keeps only paths whose parent is exactly folder, so files in deeper folders are not
        // counted.
        for (const QString& path : files.writtenFiles().keys()) {
            if (QFileInfo(path).path() == folder)
                names << QFileInfo(path).fileName();
        }
        names.sort();
        return names;
    }

    const QString destination = u"/home/user/Exports"_s;
    FakeLocalFileSystem files;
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
        // So imported-text.txt is still written.
        c.importedText = u"   "_s;  // only spaces is not empty
        c.windowID.reset();
        c.bundleIdentifier.clear();
        c.warnings.clear();
        cases.push_back({"import without tree, accessibility text or window number", c});
    }
    {
        CaptureResult c = fullCapture();
        // Zero is a present window number, so the metadata must still carry windowID; presence is
        // what counts, not a nonzero value.
        c.windowID = 0;
        c.importedText.clear();
        cases.push_back({"window number 0, recognised text only", c});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh suffix for each case gives each export its own folder in the shared fake, so the
        // cases cannot collide.
        const auto result = ExportService::exportCapture(c.capture, destinationURL(), files, QUuid::createUuid());
        ASSERT_TRUE(result.has_value()) << result.error().toStdString();
        const QString folder = result->toLocalFile();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), destination);
        EXPECT_TRUE(files.folders().contains(folder));

        // writesIn records the order of writes in the folder, so this checks both which files were
        // written and that they follow allFiles.
        EXPECT_EQ(files.writesIn(folder), expectedFiles(c.capture));
        // entries returns sorted names, so the expected list is sorted before the comparison.
        QStringList sorted = expectedFiles(c.capture);
        sorted.sort();
        EXPECT_EQ(entries(folder), sorted);  // nothing else

        if (c.capture.pngData) {
            EXPECT_EQ(file(folder, u"screenshot.png"_s), *c.capture.pngData);
        }
        EXPECT_EQ(file(folder, u"context.md"_s), c.capture.contextText().toUtf8());
        EXPECT_EQ(file(folder, u"accessibility.txt"_s), c.capture.accessibilityText.toUtf8());
        EXPECT_EQ(file(folder, u"accessibility-tree.txt"_s), c.capture.treeText().toUtf8());
        if (!c.capture.ocrText.isEmpty()) {
            EXPECT_EQ(file(folder, u"ocr.txt"_s), c.capture.ocrText.toUtf8());
        }
        if (!c.capture.importedText.isEmpty()) {
            EXPECT_EQ(file(folder, u"imported-text.txt"_s), c.capture.importedText.toUtf8());
        }

        // The tree decodes back into the same nodes.
        QJsonParseError error;
        const QJsonDocument tree = QJsonDocument::fromJson(file(folder, u"accessibility-tree.json"_s), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        ASSERT_TRUE(tree.isArray());
        const QJsonArray nodes = tree.array();
        ASSERT_EQ(nodes.size(), qsizetype(c.capture.axTree.size()));
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            // Each node is decoded and encoded again; equal JSON and equal descendant counts show
            // nothing was lost or reordered.
            const auto decoded = AXNode::fromJson(nodes[i]);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->toJson(), c.capture.axTree[i].toJson());
            EXPECT_EQ(decoded->descendantCount(), c.capture.axTree[i].descendantCount());
        }

        const QJsonObject metadata = QJsonDocument::fromJson(file(folder, u"metadata.json"_s)).object();
        // The defaults differ from any right answer, so a missing key fails: true for the
        // screenshot flag, -1 for the count.
        EXPECT_EQ(metadata.value(u"screenshotAvailable").toBool(true), c.capture.pngData.has_value());
        EXPECT_EQ(metadata.value(u"accessibilityElementCount").toInteger(-1), c.capture.elementCount());
        // windowID must be left out, not written as null or zero, when the capture has no window
        // number.
        EXPECT_EQ(metadata.contains(u"windowID"), c.capture.windowID.has_value());
        if (c.capture.windowID) {
            EXPECT_EQ(metadata.value(u"windowID").toInteger(-1), qint64(*c.capture.windowID));
        }
    }
}

TEST_F(ExportServiceTest, MetadataReadsBackFieldByFieldWithSortedKeysAndUtcDate)
{
    const auto result = ExportService::exportCapture(fullCapture(), destinationURL(), files);
    ASSERT_TRUE(result.has_value()) << result.error().toStdString();
    const QByteArray raw = file(result->toLocalFile(), u"metadata.json"_s);
    const QJsonObject m = QJsonDocument::fromJson(raw).object();
    // QJsonObject always lists its keys sorted, so this checks the set of keys; the scan of the
    // raw text below checks the order they were written in.
    EXPECT_EQ(m.keys(), (QStringList{u"accessibilityElementCount"_s, u"appName"_s, u"bundleIdentifier"_s,
                                     u"capturedAt"_s, u"schemaVersion"_s, u"screenshotAvailable"_s, u"warnings"_s,
                                     u"windowID"_s, u"windowTitle"_s}));
    // Five is the window, its three children and the menu bar.
    EXPECT_EQ(m.value(u"accessibilityElementCount").toInteger(), 5);
    EXPECT_EQ(m.value(u"appName").toString(), u"Text Editor"_s);
    EXPECT_EQ(m.value(u"bundleIdentifier").toString(), u"org.example.editor"_s);
    // Written in UTC with whole seconds: the zoned time is converted and the milliseconds are
    // dropped.
    EXPECT_EQ(m.value(u"capturedAt").toString(), u"2025-03-04T05:06:07Z"_s);
    EXPECT_EQ(m.value(u"schemaVersion").toInteger(), 1);
    // Stored as a JSON number, not a string; Qt holds every JSON number as a double.
    EXPECT_TRUE(m.value(u"schemaVersion").isDouble());
    EXPECT_EQ(m.value(u"screenshotAvailable").toBool(false), true);
    EXPECT_EQ(m.value(u"warnings").toArray().toVariantList(),
              (QVariantList{u"The tree was cut at 1,500 elements."_s, u"See https://example.org/a/b for more."_s}));
    EXPECT_EQ(m.value(u"windowID").toInteger(), 42);
    EXPECT_EQ(m.value(u"windowTitle").toString(), u"notes/today.md \u2014 Editor"_s);

    // As written: members one per line in sorted order, slashes plain, no final line break.
    const QList<QByteArray> lines = raw.split('\n');
    QStringList keysInOrder;
    // Matches only member lines indented by four spaces, that is, top-level keys; the warning
    // strings inside the array sit deeper and have no key, so they are skipped.
    static const QRegularExpression memberLine(uR"re(^    "(\w+)": )re"_s);
    for (const QByteArray& line : lines) {
        const auto match = memberLine.match(QString::fromUtf8(line));
        if (match.hasMatch())
            keysInOrder << match.captured(1);
    }
    EXPECT_EQ(keysInOrder, m.keys());
    EXPECT_TRUE(raw.contains(R"("capturedAt": "2025-03-04T05:06:07Z")"));
    EXPECT_TRUE(raw.contains("https://example.org/a/b"));
    // No escaped slash anywhere, so the web address and the paths appear as typed.
    EXPECT_FALSE(raw.contains("\\/"));
    EXPECT_FALSE(raw.endsWith('\n'));
}

TEST_F(ExportServiceTest, TreeJsonKeepsSlashesAndEmptyTreeIsAnEmptyArray)
{
    CaptureResult capture = fullCapture();
    auto result = ExportService::exportCapture(capture, destinationURL(), files);
    ASSERT_TRUE(result.has_value());
    const QByteArray tree = file(result->toLocalFile(), u"accessibility-tree.json"_s);
    // The node's url, a path, must appear with plain slashes.
    EXPECT_TRUE(tree.contains(R"("url": "/Users/a/b.txt")"));
    EXPECT_FALSE(tree.contains("\\/"));
    EXPECT_FALSE(tree.endsWith('\n'));

    capture.axTree.clear();
    capture.accessibilityText.clear();
    // As the folder-name test shows, exports without a given suffix land in different folders, so
    // this reads the new folder.
    result = ExportService::exportCapture(capture, destinationURL(), files);
    ASSERT_TRUE(result.has_value());
    const QJsonDocument empty = QJsonDocument::fromJson(file(result->toLocalFile(), u"accessibility-tree.json"_s));
    EXPECT_TRUE(empty.isArray());
    EXPECT_TRUE(empty.array().isEmpty());
    // accessibility.txt is still written, empty, rather than skipped; the missing-file marker
    // would fail this check.
    EXPECT_EQ(file(result->toLocalFile(), u"accessibility.txt"_s), QByteArray());
}

TEST_F(ExportServiceTest, FolderNameComesFromTheUtcDateAndARandomSuffix)
{
    // The name takes the capture time in UTC with colons turned into hyphens, then the first eight
    // hex digits of the suffix in upper case.
    EXPECT_EQ(ExportService::folderName(captureDate, QUuid(u"1a2b3c4d-0000-4000-8000-000000000000"_s)),
              u"Corvalume-2025-03-04T05-06-07Z-1A2B3C4D"_s);

    CaptureResult capture = fullCapture();
    capture.windowTitle = u"../../escape"_s;  // outside text never shapes the name
    capture.appName = u"/etc"_s;
    const auto first = ExportService::exportCapture(capture, destinationURL(), files);
    const auto second = ExportService::exportCapture(capture, destinationURL(), files);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    static const QRegularExpression pattern(u"^Corvalume-2025-03-04T05-06-07Z-[0-9A-F]{8}$"_s);
    // Both names match the pattern and sit directly in the destination, so the path-like title and
    // app name were not used.
    for (const QUrl& url : {*first, *second}) {
        const QFileInfo info(url.toLocalFile());
        EXPECT_TRUE(pattern.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        EXPECT_EQ(info.absolutePath(), destination);
        EXPECT_TRUE(files.folders().contains(info.filePath()));
    }
    // Same capture, same time; only the random suffix keeps the two folders apart.
    EXPECT_NE(*first, *second);
}

TEST_F(ExportServiceTest, DestinationThatIsNoFolderFailsAndCreatesNothing)
{
    const QString missing = destination + u"/missing/deeper"_s;
    const QString plain = destination + u"/plain.txt"_s;
    // An empty file where a folder is wanted.
    files.add(plain, {});
    struct Case {
        const char* name;
        QUrl directory;
        QString error;
    };
    const std::vector<Case> cases = {
        {"missing, with a missing parent", QUrl::fromLocalFile(missing),
         u"The folder \""_s + missing + u"\" does not exist."_s},
        {"a file", QUrl::fromLocalFile(plain), u"\""_s + plain + u"\" is not a folder."_s},
        {"not on this computer", QUrl(u"https://example.org/folder"_s),
         u"The chosen location is not a folder on this computer."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ExportService::exportCapture(fullCapture(), c.directory, files);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        // The destination is still the only folder: no parent was made for the missing path.
        EXPECT_EQ(files.folders(), QStringList{destination});
        EXPECT_TRUE(files.writtenFiles().isEmpty());
    }
}

TEST_F(ExportServiceTest, EachReasonAFolderCannotBeMadeIsOneSentence)
{
    using FolderError = LocalFileSystem::FolderError;
    const QUuid suffix(u"abcdef12-0000-4000-8000-000000000000"_s);
    const QString name = ExportService::folderName(captureDate, suffix);
    const QString in = u"\""_s + destination + u"\""_s;
    // Each failure maps to one sentence that names the destination in quotes; only the exists case
    // names the new folder, and only the other case passes on the system's text, closed with a
    // period.
    const struct {
        LocalFileSystem::FolderFailure failure;
        QString error;
    } cases[] = {
        {{FolderError::notPermitted, {}}, u"You don't have permission to create a folder in "_s + in + u"."_s},
        {{FolderError::readOnly, {}}, u"The folder "_s + in + u" is on a read-only disk."_s},
        {{FolderError::exists, {}}, u"A folder named \""_s + name + u"\" already exists in "_s + in + u"."_s},
        {{FolderError::noSpace, {}}, u"There isn't enough space on the disk to create a folder in "_s + in + u"."_s},
        {{FolderError::other, u"Too many levels of symbolic links"_s},
         u"Could not create a folder in "_s + in + u": Too many levels of symbolic links."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // Each round sets the fake to refuse folder creation with that round's failure.
        files.failMakingFolders(c.failure);
        const auto result = ExportService::exportCapture(fullCapture(), destinationURL(), files, suffix);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        // Nothing is written when the folder was never made.
        EXPECT_TRUE(files.writtenFiles().isEmpty());
    }
}

TEST_F(ExportServiceTest, NeverWritesIntoAnExistingFolder)
{
    // A fixed suffix makes the folder name predictable, so the folder can be made beforehand.
    const QUuid suffix(u"abcdef12-0000-4000-8000-000000000000"_s);
    const QString name = ExportService::folderName(captureDate, suffix);
    ASSERT_EQ(name, u"Corvalume-2025-03-04T05-06-07Z-ABCDEF12"_s);
    const QString existing = QDir(destination).filePath(name);
    files.addFolder(existing);

    // The export must fail on the existing folder rather than write into it, and writesIn must
    // stay empty for that folder.
    const auto result = ExportService::exportCapture(fullCapture(), destinationURL(), files, suffix);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              u"A folder named \""_s + name + u"\" already exists in \""_s + destination + u"\"."_s);
    EXPECT_EQ(files.folders(), (QStringList{destination, existing}));
    EXPECT_TRUE(files.writesIn(existing).isEmpty());
}

TEST(ExportServiceFailedWrite, RemovesTheFolderAndReportsThatFailure)
{
    const QString destination = u"/home/user/Exports"_s;
    // One failing name each from the start, middle and end of allFiles.
    for (const QString& failing : {u"screenshot.png"_s, u"context.md"_s, u"ocr.txt"_s, u"accessibility-tree.json"_s,
                                   u"metadata.json"_s}) {
        SCOPED_TRACE(failing.toStdString());
        // A fresh fake for each name, so earlier rounds leave no folders or files behind.
        FakeLocalFileSystem files;
        files.addFolder(destination);
        files.failWriting(failing, u"No space left on device."_s);
        const QUuid suffix = QUuid::createUuid();
        const auto result = ExportService::exportCapture(fullCapture(), QUrl::fromLocalFile(destination), files, suffix);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), u"Could not write \""_s + failing + u"\": No space left on device."_s);
        const QString folder = QDir(destination).filePath(ExportService::folderName(captureDate, suffix));
        // For ocr.txt at index four, the first four files were written; the failed write itself is
        // not listed.
        EXPECT_EQ(files.writesIn(folder), allFiles.mid(0, allFiles.indexOf(failing)));  // every earlier file was written...
        EXPECT_TRUE(files.writtenFiles().isEmpty());                                    // ...and removed
        EXPECT_EQ(files.folders(), QStringList{destination}) << "with the folder";
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Uses the same missing-file marker as the fixture's file helper, so an absent file never
    // equals real contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entriesOnDisk(const QString& path)
{
    // Hidden and system entries are listed too, so stray temporary files left by a failed export
    // would show.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// On a real disk that fills up: the export says so in one sentence, and the export written before it
// stays whole.
TEST(ExportServiceOnDisk, FullDiskSaysSoAndLeavesEarlierExportsWhole)
{
    PosixLocalFileSystem files;
    FullDisk disk;
    // When the disk is not mounted, the test is skipped with the reason the disk gives.
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const auto earlier = ExportService::exportCapture(fullCapture(), QUrl::fromLocalFile(disk.path()), files);
    ASSERT_TRUE(earlier.has_value()) << earlier.error().toStdString();
    const QString earlierFolder = earlier->toLocalFile();
    // A snapshot of every file of the earlier export, read again after the failed export to show
    // it is untouched.
    std::map<QString, QByteArray> before;
    for (const QString& name : entriesOnDisk(earlierFolder))
        before[name] = readFile(QDir(earlierFolder).filePath(name));
    ASSERT_TRUE(disk.fill());

    const auto result = ExportService::exportCapture(fullCapture(), QUrl::fromLocalFile(disk.path()), files);
    ASSERT_FALSE(result.has_value());
    // screenshot.png is the first file written, so the full disk stops the export there.
    EXPECT_EQ(result.error(), u"Could not write \"screenshot.png\": The disk is full."_s);
    // Only the earlier folder and the filler remain, so the failed export's folder was removed.
    EXPECT_EQ(entriesOnDisk(disk.path()), (QStringList{QFileInfo(earlierFolder).fileName(), u"filler"_s}));
    std::map<QString, QByteArray> after;
    for (const QString& name : entriesOnDisk(earlierFolder))
        after[name] = readFile(QDir(earlierFolder).filePath(name));
    EXPECT_EQ(after, before);
}

}  // namespace
