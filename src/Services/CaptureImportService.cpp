#include "Services/CaptureImportService.h"

#include "Services/DroppedFile.h"
#include "Services/ImportImageDecoder.h"
#include "Services/TextRecognizing.h"
#include "Support/Logging.h"
#include "Support/Scheduler.h"
#include "Support/UnicodeText.h"

#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

const QString pngType = u"image/png"_s;
const QString uriListType = u"text/uri-list"_s;
const QString plainTextType = u"text/plain"_s;
const QString utf8TextType = u"text/plain;charset=utf-8"_s;

// In order of preference.
const QStringList imageTypes = {pngType, u"image/tiff"_s, u"image/jpeg"_s, u"image/heic"_s, u"image/heif"_s};

const QString defaultName = u"Imported Vistrel"_s;

const QString multipleItemsWithImage =
    u"This drop contained multiple items; only the first supported image and its accompanying text were imported."_s;
const QString multipleItemsWithoutImage =
    u"This drop contained multiple items; only the first supported text item was imported."_s;
const QString textOnlyNote = u"Imported plain text: no screenshot or structured accessibility tree was supplied."_s;
const QString imageNote = u"Imported image: no accessibility tree was supplied. The image and any accompanying "
                          u"plain text were preserved separately."_s;
const QString recognisedNote =
    u"Text was recognized locally from the imported image with OCR; it is not an accessibility tree."_s;
const QString recognitionFailedNote = u"The image was imported, but local text recognition failed. Try another "
                                      u"import or add plain-text context."_s;

// One entry of "text/uri-list".
struct DroppedUri {
    QString raw;
    bool isFile = false;      // a file: URI, whatever its host
    std::optional<QUrl> url;  // absent when it does not parse
};

// One item of a drop. X11 carries one data object per drag; its first item holds the data and the first URI.
struct DropItem {
    QStringList imageTypes;  // the image types it declares, in order of preference
    bool declaresText = false;
    std::optional<DroppedUri> uri;

    bool declaresFileUrl() const { return uri && uri->isFile; }
    // The file URL the item names, when it parses.
    std::optional<QUrl> fileUrl() const { return declaresFileUrl() ? uri->url : std::nullopt; }
    bool isImage() const
    {
        if (!imageTypes.isEmpty())
            return true;
        const std::optional<QUrl> url = fileUrl();
        return url && droppedFile::isSupportedUrl(*url);
    }
    bool isPlainText() const { return declaresText && !declaresFileUrl(); }
};

// What a drop's URI list is read for: which item is the first image, whether there are several, and
// whether the text names the files. A drop of more URIs than this reads as this many, so that a list of
// megabytes costs the main thread no more than a short one.
constexpr qsizetype maximumDroppedUris = 1000;
constexpr qsizetype maximumUriLength = 8192;

std::vector<DroppedUri> urisOf(const QMimeData& drop)
{
    std::vector<DroppedUri> uris;
    if (!drop.hasFormat(uriListType))
        return uris;
    const QByteArray list = drop.data(uriListType);
    for (qsizetype start = 0; start < list.size() && qsizetype(uris.size()) < maximumDroppedUris;) {
        qsizetype end = list.indexOf('\n', start);
        if (end < 0)
            end = list.size();
        const QByteArrayView line = QByteArrayView(list).sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString raw = QString::fromUtf8(line.first(std::min(line.size(), maximumUriLength)));
        DroppedUri uri{raw, raw.startsWith(u"file:"_s, Qt::CaseInsensitive), std::nullopt};
        if (const QUrl url(raw); url.isValid() && line.size() <= maximumUriLength)
            uri.url = url;
        uris.push_back(std::move(uri));
    }
    return uris;
}

std::vector<DropItem> itemsOf(const QMimeData& drop, const std::vector<DroppedUri>& uris)
{
    const QStringList formats = drop.formats();
    DropItem first;
    for (const QString& type : imageTypes) {
        if (formats.contains(type))
            first.imageTypes << type;
    }
    first.declaresText = formats.contains(utf8TextType) || formats.contains(plainTextType);
    std::vector<DropItem> items;
    items.push_back(std::move(first));
    for (size_t i = 0; i < uris.size(); ++i) {
        if (i > 0)
            items.emplace_back();
        items.back().uri = uris[i];
    }
    return items;
}

// File managers also put the dropped files' URLs or paths, one a line, in the plain text. Such text names
// the files; it does not accompany them.
bool namesTheDroppedFiles(const QString& text, const std::vector<DroppedUri>& uris)
{
    QStringView rest(text);
    if (rest.endsWith(u'\n'))
        rest.chop(1);
    if (rest.endsWith(u'\r'))
        rest.chop(1);
    if (rest.count(u'\n') + 1 != qsizetype(uris.size()))
        return false;  // counted before splitting: a long text is not split for nothing
    const QList<QStringView> lines = rest.split(u'\n');
    if (lines.size() != qsizetype(uris.size()))
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const DroppedUri& uri = uris[size_t(i)];
        const bool same = line == uri.raw
            || (uri.url && (line == uri.url->toString(QUrl::FullyEncoded) || line == uri.url->toString()
                            || (uri.isFile && line == uri.url->path(QUrl::FullyDecoded))));
        if (!same)
            return false;
    }
    return true;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The decode of a dropped image on a worker thread, where nothing else would catch what a decoder throws:
// running out of memory, or any other exception a library lets through, refuses this one image as
// unreadable instead of ending the application.
Result<ImportImageDecoder::DecodedImage, CaptureImportError> decodeOrRefuse(const HeifDecoding& heif,
                                                                            const QByteArray& data, qint64 budget)
{
    try {
        return ImportImageDecoder(heif).decode(data, budget);
    } catch (const std::exception& error) {
        qCWarning(lcImport) << "image decoding threw:" << error.what();
    } catch (...) {
        qCWarning(lcImport) << "image decoding threw";
    }
    return unexpected(CaptureImportError::invalidImage);
}

}  // namespace

const QStringList& CaptureImportService::readableTypes()
{
    static const QStringList types = imageTypes + QStringList{uriListType, plainTextType};
    return types;
}

bool CaptureImportService::canImport(const QMimeData& drop)
{
    const std::vector<DropItem> items = itemsOf(drop, urisOf(drop));
    return std::any_of(items.cbegin(), items.cend(),
                       [](const DropItem& item) { return item.isImage() || item.isPlainText(); });
}

Result<CaptureImportPayload, CaptureImportError> CaptureImportService::snapshot(
    const QMimeData& drop, const std::shared_ptr<const LocalFileSystem>& files)
{
    const std::vector<DroppedUri> uris = urisOf(drop);
    const std::vector<DropItem> items = itemsOf(drop, uris);
    auto chosen = std::find_if(items.cbegin(), items.cend(), [](const DropItem& item) { return item.isImage(); });
    if (chosen == items.cend())
        chosen = std::find_if(items.cbegin(), items.cend(), [](const DropItem& item) { return item.isPlainText(); });
    if (chosen == items.cend())
        return unexpected(CaptureImportError::unsupportedDrop);

    const std::optional<QUrl> rawUrl = chosen->fileUrl();
    const std::optional<QUrl> localUrl =
        rawUrl && droppedFile::isSupportedUrl(*rawUrl) ? rawUrl : std::optional<QUrl>();

    QStringList warnings;
    if (items.size() >= 2) {
        const bool anyImage = std::any_of(items.cbegin(), items.cend(), [](const DropItem& i) { return i.isImage(); });
        warnings << (anyImage ? multipleItemsWithImage : multipleItemsWithoutImage);
    }

    QString text;
    qint64 textBytes = 0;
    if (chosen->declaresText) {
        const QStringList formats = drop.formats();
        const QByteArray bytes = drop.data(formats.contains(utf8TextType) ? utf8TextType : plainTextType);
        if (bytes.size() > maximumInputBytes)
            return unexpected(CaptureImportError::inputTooLarge);
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return unexpected(CaptureImportError::invalidText);
        textBytes = bytes.size();
        if (rawUrl && namesTheDroppedFiles(text, uris)) {
            text.clear();
            textBytes = 0;
        }
    }

    const qint64 imageBudget = maximumInputBytes - textBytes;
    // A file's name may hold any character but a slash: none of its control characters names the shot.
    const QString fileName = localUrl ? text::withoutControlCharacters(droppedFile::fileName(*localUrl)) : QString();
    const QString name = fileName.isEmpty() ? defaultName : fileName;
    // X11 cannot tell data that was never delivered from data that is empty: an empty image type is
    // passed over for the next one, the file or the text, and refused only when nothing else is left.
    bool emptyImageData = false;
    for (const QString& type : chosen->imageTypes) {
        const QByteArray data = drop.data(type);
        if (data.isEmpty()) {
            emptyImageData = true;
            continue;
        }
        if (data.size() > imageBudget)
            return unexpected(CaptureImportError::inputTooLarge);
        qCDebug(lcImport) << "drop snapshot:" << type << data.size() << "bytes," << textBytes << "bytes of text";
        return CaptureImportPayload{data, text, name, warnings};
    }

    if (!localUrl) {
        if (!chosen->declaresFileUrl() && !isBlank(text))
            return CaptureImportPayload{std::nullopt, text, defaultName, warnings};
        return unexpected(emptyImageData ? CaptureImportError::invalidImage : CaptureImportError::unsupportedDrop);
    }

    Result<QByteArray, CaptureImportError> file = droppedFile::read(*localUrl, imageBudget, files);
    if (!file)
        return unexpected(file.error());
    qCDebug(lcImport) << "drop snapshot: file of" << file->size() << "bytes," << textBytes << "bytes of text";
    return CaptureImportPayload{std::move(*file), text, name, warnings};
}

Result<void, CaptureImportError> CaptureImportService::validatePixelDimensions(qint64 width, qint64 height)
{
    if (width < 1 || height < 1)
        return unexpected(CaptureImportError::invalidImage);
    if (width > maximumImagePixels / height)
        return unexpected(CaptureImportError::imageTooLarge);
    return {};
}

CaptureImportService::CaptureImportService(Scheduler& scheduler, TextRecognizing& recognizer,
                                           const HeifDecoding& heif, std::shared_ptr<const LocalFileSystem> files)
    : m_scheduler(scheduler), m_recognizer(recognizer), m_heif(heif), m_files(std::move(files))
{
}

CaptureImportService::~CaptureImportService()
{
    // Decodings not yet started never start; the one running is bounded by the decoder's limits.
    m_pool.clear();
    m_pool.waitForDone();
}

void CaptureImportService::importCapture(CaptureImportPayload payload, ImportDone done)
{
    const auto fail = [this, &done](CaptureImportError error) {
        m_scheduler.post(m_lifetime.guard([done = std::move(done), error] { done(unexpected(error)); }));
    };
    const qint64 textBytes = text::utf8Length(payload.text);
    if (textBytes > maximumInputBytes)
        return fail(CaptureImportError::inputTooLarge);

    CaptureResult capture;
    capture.date = m_scheduler.wallNow();
    capture.appName = payload.name;
    capture.windowTitle = payload.name;
    capture.importedText = payload.text;
    capture.warnings = payload.warnings;
    const bool blank = isBlank(payload.text);

    if (!payload.imageData) {
        if (blank)
            return fail(CaptureImportError::unsupportedDrop);
        capture.warnings << textOnlyNote;
        m_scheduler.post(m_lifetime.guard([done = std::move(done), capture = std::move(capture)] { done(capture); }));
        return;
    }

    m_pool.start([this, data = std::move(*payload.imageData), budget = maximumInputBytes - textBytes,
                  alive = m_lifetime.token(), capture = std::move(capture), blank,
                  done = std::move(done)]() mutable {
        Decoded decoded = decodeOrRefuse(m_heif, data, budget);
        data = QByteArray();
        m_scheduler.post([this, alive, decoded = std::move(decoded), capture = std::move(capture), blank,
                          done = std::move(done)] {
            if (!alive.expired())
                finishImport(capture, decoded, blank, done);
        });
    });
}

void CaptureImportService::finishImport(CaptureResult capture, const Decoded& decoded, bool recognise,
                                        const ImportDone& done)
{
    if (!decoded)
        return done(unexpected(decoded.error()));
    capture.pngData = decoded->pngData;
    capture.warnings << decoded->warnings << imageNote;
    if (!recognise)
        return done(capture);
    m_recognizer.recognizeText(decoded->image,
                               [this, alive = m_lifetime.token(), capture = std::move(capture), done](Result<QString> text) mutable {
                                   if (alive.expired())
                                       return;
                                   if (text) {
                                       capture.ocrText = *text;
                                       capture.warnings << recognisedNote;
                                       if (const QString note = m_recognizer.languageNote(); !note.isEmpty())
                                           capture.warnings << note;
                                   } else {
                                       capture.warnings << recognitionFailedNote;
                                   }
                                   done(capture);
                               });
}

}  // namespace corvalume
