#pragma once

#include "Platform/LocalFileSystem.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace corvalume {

// Files in memory. A path without an entry is missing; a file on a network mount or a special file is
// refused as the real file system refuses it; a hung path does not answer until release(). Every read
// asked for, and the bytes handed out, are recorded.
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

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QHash<QString, Entry> m_entries;
    bool m_released = false;
    mutable std::vector<qint64> m_reads;
    mutable qint64 m_bytesRead = 0;
};

}  // namespace corvalume
