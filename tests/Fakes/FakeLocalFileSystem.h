#pragma once

#include "Platform/LocalFileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace corvalume {

// Files in memory. A path without an entry is missing; a file on a network mount or a special file is
// refused as the real file system refuses it; a hung path does not answer until release(). Every read
// asked for, and the bytes handed out, are recorded. Folders are made only inside a folder added with
// addFolder() or made before, never over an added file or an existing folder; the files written into
// them are kept, in the order written, until a removal.
class FakeLocalFileSystem final : public LocalFileSystem {
public:
    enum class Kind { localFile, networkFile, specialFile, hung };
    struct Entry {
        Kind kind = Kind::localFile;
        QByteArray bytes;
        std::optional<qint64> reportedSize;  // none: the size of `bytes` (a file that grows reports less)
    };

    ~FakeLocalFileSystem() override { release(); }

    void add(const QString& path, Entry entry)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.insert(path, std::move(entry));
    }

    // Lets every hung open return (with nothing), now and from now on.
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    void addFolder(const QString& path)
    {
        const std::lock_guard lock(m_mutex);
        m_folders.insert(path);
    }
    // From now on, every folder to be made fails with `failure`.
    void failMakingFolders(FolderFailure failure)
    {
        const std::lock_guard lock(m_mutex);
        m_folderFailure = std::move(failure);
    }
    // From now on, writing a file named `name` fails with `reason`.
    void failWriting(const QString& name, const QString& reason)
    {
        const std::lock_guard lock(m_mutex);
        m_writeFailures.insert(name, reason);
    }

    // The folders that exist now, sorted.
    QStringList folders() const
    {
        const std::lock_guard lock(m_mutex);
        QStringList sorted(m_folders.cbegin(), m_folders.cend());
        sorted.sort();
        return sorted;
    }
    // The written files that exist now: path to bytes.
    QMap<QString, QByteArray> writtenFiles() const
    {
        const std::lock_guard lock(m_mutex);
        return m_written;
    }
    // The names of the files written inside `folder`, in the order written (also those since removed).
    QStringList writesIn(const QString& folder) const
    {
        const std::lock_guard lock(m_mutex);
        QStringList names;
        for (const QString& path : m_writes) {
            if (QFileInfo(path).path() == folder)
                names << QFileInfo(path).fileName();
        }
        return names;
    }

    std::vector<qint64> readRequests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reads;
    }
    qint64 bytesRead() const
    {
        const std::lock_guard lock(m_mutex);
        return m_bytesRead;
    }

    // ^LocalFileSystem
    std::unique_ptr<File> openLocalRegularFile(const QString& path) const override
    {
        std::unique_lock lock(m_mutex);
        const auto it = m_entries.constFind(path);
        if (it == m_entries.constEnd())
            return nullptr;
        switch (it->kind) {
        case Kind::networkFile:
        case Kind::specialFile:
            return nullptr;
        case Kind::hung:
            m_changed.wait(lock, [this] { return m_released; });
            return nullptr;
        case Kind::localFile:
            break;
        }
        return std::make_unique<MemoryFile>(*this, it->bytes, it->reportedSize.value_or(it->bytes.size()));
    }

    Result<std::unique_ptr<CreatedFolder>, FolderFailure> createFolder(const QString& directory,
                                                                      const QString& name) const override
    {
        const std::lock_guard lock(m_mutex);
        if (m_folderFailure)
            return unexpected(*m_folderFailure);
        if (m_entries.contains(directory))
            return unexpected(FolderFailure{FolderError::notAFolder, {}});
        if (!m_folders.contains(directory))
            return unexpected(FolderFailure{FolderError::missing, {}});
        const QString path = QDir(directory).filePath(name);
        if (m_folders.contains(path) || m_entries.contains(path) || m_written.contains(path))
            return unexpected(FolderFailure{FolderError::exists, {}});
        m_folders.insert(path);
        return std::make_unique<MemoryFolder>(*this, path);
    }

private:
    class MemoryFile final : public File {
    public:
        MemoryFile(const FakeLocalFileSystem& owner, QByteArray bytes, qint64 size)
            : m_owner(owner), m_bytes(std::move(bytes)), m_size(size)
        {
        }
        qint64 size() const override { return m_size; }
        qint64 read(char* into, qint64 maximum) override
        {
            const qint64 count = std::min<qint64>(maximum, m_bytes.size() - m_position);
            {
                const std::lock_guard lock(m_owner.m_mutex);
                m_owner.m_reads.push_back(maximum);
                m_owner.m_bytesRead += count;
            }
            std::memcpy(into, m_bytes.constData() + m_position, size_t(count));
            m_position += count;
            return count;
        }

    private:
        const FakeLocalFileSystem& m_owner;
        QByteArray m_bytes;
        qint64 m_size;
        qint64 m_position = 0;
    };

    class MemoryFolder final : public CreatedFolder {
    public:
        MemoryFolder(const FakeLocalFileSystem& owner, QString path) : m_owner(owner), m_path(std::move(path)) {}
        Result<void> writeFile(const QString& name, const QByteArray& bytes) override
        {
            const std::lock_guard lock(m_owner.m_mutex);
            if (const auto failure = m_owner.m_writeFailures.constFind(name); failure != m_owner.m_writeFailures.cend())
                return unexpected(*failure);
            const QString path = QDir(m_path).filePath(name);
            m_owner.m_written.insert(path, bytes);
            m_owner.m_writes << path;
            m_files << path;
            return {};
        }
        bool remove() override
        {
            const std::lock_guard lock(m_owner.m_mutex);
            for (const QString& path : m_files)
                m_owner.m_written.remove(path);
            return m_owner.m_folders.remove(m_path);
        }

    private:
        const FakeLocalFileSystem& m_owner;
        QString m_path;
        QStringList m_files;
    };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QHash<QString, Entry> m_entries;
    mutable QSet<QString> m_folders;
    mutable QMap<QString, QByteArray> m_written;
    mutable QStringList m_writes;
    std::optional<FolderFailure> m_folderFailure;
    QHash<QString, QString> m_writeFailures;
    bool m_released = false;
    mutable std::vector<qint64> m_reads;
    mutable qint64 m_bytesRead = 0;
};

}  // namespace corvalume
