#ifndef KARV_PLATFORM_HOST_DURABLE_H_
#define KARV_PLATFORM_HOST_DURABLE_H_

#include <cstdint>
#include <string>

namespace karv {

/// What the host needs to call a written file done only once it is on its
/// medium: flushes of a file and of its folder, whether an open file still
/// has a name, an exclusive create and a replacing rename, and whether a
/// folder is a mount point. Paths are host paths; results as Platform's.

/// fdatasync, retried on EINTR; a file that cannot be synchronised at all
/// (a device such as /dev/null) counts as done. 0 or -1.
int HostSync(int fd);
/// HostSync, then the file's pages dropped from the cache; 0 or -1.
int HostDropCachedPages(int fd);
/// 1 while the link count is not 0, 0 when it is, -1 when fstat fails.
int HostHasName(int fd);
/// O_CREAT | O_EXCL | O_NOFOLLOW for reading and writing with the permission
/// bits mode (the umask applies): a name taken by anything, a symbolic link
/// included, is never followed; 0 or a DOS error.
int HostCreateExclusive(const std::string& host_path, unsigned mode, int* fd);
/// stat(2): permission bits and modification time; 0 or a DOS error.
int HostGetFileStamp(const std::string& host_path, uint32_t* mode, int64_t* sec, uint32_t* nsec);
/// Opens the regular file without following a link, then fchmod(2) and
/// futimens(2) (access time too); 0 or a DOS error.
int HostSetFileStamp(const std::string& host_path, uint32_t mode, int64_t sec, uint32_t nsec);
/// lstat(2) finds an entry of the name (a link is not followed).
bool HostNameTaken(const std::string& host_path);
/// rename(2); 0 or a DOS error.
int HostRename(const std::string& from, const std::string& to);
/// Opens the file read-only and fsyncs it (its inode too: date, mode, size);
/// 0 or -1.
int HostSyncFile(const std::string& host_path);
/// Opens the folder holding host_path and fsyncs it; 0 or -1.
int HostSyncFolderOf(const std::string& host_path);
bool HostIsFolder(const std::string& host_path);
/// 1 mount point (device differs from the parent's, or the root), 0 not,
/// -1 no folder.
int HostMountPointState(const std::string& host_path);

}  // namespace karv

#endif  // KARV_PLATFORM_HOST_DURABLE_H_
