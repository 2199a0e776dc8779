// Feeds arbitrary bytes to the drop import: the image decoder on its own, and drops built from the bytes
// through the snapshot, whose image then goes through the decoder too.
//
// Input: the first byte chooses the path. Decoder: the rest is the image. Drop: the rest is split at
// "\xff\x00\xff" into parts; each part's first byte picks a MIME type and the remainder is its data.
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Services/CaptureImportService.h"
#include "Services/ImportImageDecoder.h"

#include <QCoreApplication>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>

using namespace corvalume;

namespace {

const char* const types[] = {
    "image/png", "image/tiff", "image/jpeg", "image/heic", "image/heif", "text/uri-list", "text/plain",
    "text/plain;charset=utf-8", "image/gif",
};

LibheifDecoder* heif = nullptr;

void decode(const QByteArray& image, qint64 budget)
{
    const auto decoded = ImportImageDecoder(*heif).decode(image, budget);
    if (decoded && (decoded->image.isNull() || decoded->pngData.isEmpty()))
        std::abort();  // success must come with a picture and its PNG
}

void drop(QByteArrayView input)
{
    QMimeData data;
    for (QByteArrayView rest = input; !rest.isEmpty();) {
        qsizetype end = rest.indexOf(QByteArrayView("\xff\x00\xff", 3));
        const QByteArrayView part = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 3);
        if (!part.isEmpty())
            data.setData(QString::fromLatin1(types[quint8(part[0]) % std::size(types)]), part.sliced(1).toByteArray());
    }
    CaptureImportService::canImport(data);
    static const auto files = std::make_shared<PosixLocalFileSystem>();
    const auto payload = CaptureImportService::snapshot(data, files);
    if (payload && payload->imageData)
        decode(*payload->imageData, CaptureImportService::maximumInputBytes - payload->text.toUtf8().size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The image readers warn about every broken file; printing that slows the fuzzer down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QCoreApplication app(*argc, *argv);
    static LibheifDecoder decoder;
    heif = &decoder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(bytes) + 1, qsizetype(size - 1));
    if (bytes[0] & 1)
        drop(input);
    else
        decode(input.toByteArray(), CaptureImportService::maximumInputBytes);
    return 0;
}
