#pragma once

#include "Platform/LocalFileSystem.h"

namespace corvalume {

// Local files through POSIX calls: the file is looked at before it is opened, so that no device or FIFO is
// ever opened, and checked again on the descriptor that is read. A file system counts as local unless its
// type is a network one (NFS, SMB, 9P, AFS, Ceph...) or FUSE that does not serve a local block device.
// A created folder is opened as it is made; its files are written through a temporary file renamed over
// them, and removed through that opened folder.
class PosixLocalFileSystem final : public LocalFileSystem {
public:
    std::unique_ptr<File> openLocalRegularFile(const QString& path) const override;
    Result<std::unique_ptr<CreatedFolder>, FolderFailure> createFolder(const QString& directory,
                                                                      const QString& name) const override;
};

}  // namespace corvalume
