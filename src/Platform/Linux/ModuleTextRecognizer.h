#pragma once

#include "Platform/TextRecognizer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace corvalume {

class ApplicationFolders;

// Text recognition through the recognition module (libcorvalume-recognition.so), loaded by the first
// recognize() call, which runs on a recognition thread, never on the main thread. Until then the
// process holds none of the recognition libraries. When the module cannot be loaded, every
// recognition fails with one sentence naming the module and why.
class ModuleTextRecognizer final : public TextRecognizer {
public:
    // `candidates`: the module's possible paths, tried in order; empty for modulePaths().
    explicit ModuleTextRecognizer(QStringList candidates = {});
    ~ModuleTextRecognizer() override;

    Result<QString> recognize(const QImage& image) override;
    // Passed on to the module's engine when it is loaded; the module itself stays.
    void releaseIdle() override;
    // The module's engine's; empty before it is loaded.
    QString languageNote() const override;

    // Where the installation puts it, found from the executable's folder; for a program run from the build
    // folder, then where the build put it.
    static QStringList modulePaths();
    static QStringList modulePaths(const ApplicationFolders& folders);
    static constexpr char fileName[] = "libcorvalume-recognition.so";

private:
    Result<TextRecognizer*> engine();

    QStringList m_candidates;
    mutable std::mutex m_mutex;
    bool m_tried = false;
    std::unique_ptr<TextRecognizer> m_engine;
    QString m_failure;
};

}  // namespace corvalume
