/*
 * Loads the text recognition module lazily and forwards recognition to the engine it makes. The
 * first engine() call, under the mutex, tries each candidate path in turn and keeps the first
 * engine created. If none is created, it keeps one failure sentence instead. Later calls reuse
 * that outcome without retrying. releaseIdle and languageNote only read the engine pointer and
 * never cause a load.
 */
#include "Platform/Linux/ModuleTextRecognizer.h"

#include "Platform/Linux/Recognition/RecognitionModule.h"
#include "Support/ApplicationFolders.h"
#include "Support/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace corvalume {

// An empty list falls back to modulePaths(), so a default-constructed recognizer searches the
// standard places.
ModuleTextRecognizer::ModuleTextRecognizer(QStringList candidates)
    : m_candidates(candidates.isEmpty() ? modulePaths() : std::move(candidates))
{
}

// The module stays loaded after the engine goes: code of the engine's threads may still be on the way out.
ModuleTextRecognizer::~ModuleTextRecognizer() = default;

QStringList ModuleTextRecognizer::modulePaths()
{
    return modulePaths(ApplicationFolders::forApplication());
}

QStringList ModuleTextRecognizer::modulePaths(const ApplicationFolders& folders)
{
    QStringList paths;
    // The installed path comes first. An empty module directory adds nothing, which can leave the
    // list empty; engine() then fails with its default reason.
    if (const QString installed = folders.moduleDirectory(); !installed.isEmpty())
        paths << QDir(installed).filePath(QString::fromLatin1(fileName));
#ifdef CORVALUME_RECOGNITION_MODULE
    // Where the build put it, for a program run from the build folder; never for an installed copy.
    if (folders.runsFromBuildTree())
        paths << QString::fromUtf8(CORVALUME_RECOGNITION_MODULE);
#endif
    return paths;
}

Result<TextRecognizer*> ModuleTextRecognizer::engine()
{
    std::lock_guard lock(m_mutex);
    // Set before any attempt, so a failed load is never retried by this instance. The held lock
    // also makes concurrent first callers wait for that single load.
    if (!m_tried) {
        m_tried = true;
        // Stays as this default when no candidate file exists. Otherwise it ends up as the reason
        // of the last existing candidate that failed.
        QString why = u"it is not installed"_s;
        for (const QString& path : std::as_const(m_candidates)) {
            if (!QFileInfo::exists(path))
                continue;
            // Never unloaded: an engine's code must outlive every thread that ran it.
            QLibrary library(path);
            if (!library.load()) {
                why = library.errorString();
                continue;
            }
            const auto make = reinterpret_cast<RecognitionModuleFactory>(library.resolve(recognitionModuleFactory));
            if (!make) {
                why = u"it does not provide a recognition engine"_s;
                continue;
            }
            m_engine.reset(make());
            qCDebug(lcRecognition) << "recognition module loaded";
            break;
        }
        // For example, with no file at any candidate path the sentence names
        // libcorvalume-recognition.so and ends with "(it is not installed)".
        if (!m_engine)
            m_failure = u"Text recognition is unavailable: its module %1 could not be loaded (%2)."_s.arg(
                QString::fromLatin1(fileName), why);
    }
    if (!m_engine)
        return unexpected(m_failure);
    return m_engine.get();
}

Result<QString> ModuleTextRecognizer::recognize(const QImage& image)
{
    const Result<TextRecognizer*> recognizer = engine();
    if (!recognizer)
        return unexpected(recognizer.error());
    return (*recognizer)->recognize(image);
}

void ModuleTextRecognizer::releaseIdle()
{
    TextRecognizer* loaded = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The pointer is read under the lock but used after the lock is released. m_engine is set
        // only in engine() and never reset there, so the pointer stays valid while this object
        // lives.
        loaded = m_engine.get();
    }
    if (loaded)
        loaded->releaseIdle();
}

QString ModuleTextRecognizer::languageNote() const
{
    TextRecognizer* loaded = nullptr;
    {
        std::lock_guard lock(m_mutex);
        loaded = m_engine.get();
    }
    return loaded ? loaded->languageNote() : QString();
}

}  // namespace corvalume
