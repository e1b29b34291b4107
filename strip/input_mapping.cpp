#include "input_mapping.h"

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#define STRIP_HAS_MAPPING 1
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#else
#define STRIP_HAS_MAPPING 0
#endif

#if STRIP_HAS_MAPPING

namespace {

// Segments written from the mapping go out in steps of this size.
constexpr std::size_t kWriteStep = std::size_t{8} << 20;

}  // namespace

std::shared_ptr<const InputMapping> InputMapping::map(std::FILE* f, std::uint64_t size)
{
    if (size == 0 || size > SIZE_MAX)
        return nullptr;
    std::shared_ptr<InputMapping> m(new InputMapping);
    m->fd_ = ::dup(::fileno(f));
    if (m->fd_ < 0)
        return nullptr;
    struct stat st{};
    if (::fstat(m->fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    void* base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, m->fd_, 0);
    if (base == MAP_FAILED)
        return nullptr;
    ::madvise(base, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    m->base_ = static_cast<const std::uint8_t*>(base);
    m->size_ = size;
    m->device_ = st.st_dev;
    m->inode_ = st.st_ino;
    return m;
}

InputMapping::~InputMapping()
{
    if (base_)
        ::munmap(const_cast<std::uint8_t*>(base_), static_cast<std::size_t>(size_));
    if (fd_ >= 0)
        ::close(fd_);
}

bool InputMapping::holds(std::uint32_t offset, std::uint32_t n) const
{
    struct stat st{};
    if (offset > size_ || n > size_ - offset || ::fstat(fd_, &st) != 0 || st.st_size < 0)
        return false;
    return std::uint64_t(offset) + n <= std::uint64_t(st.st_size);
}

namespace {

// Lets the kernel copy from file to file, page cache to page cache, as cp does: the fastest
// way, and the bytes never enter this process. Returns false with copied < n when a call
// fails; unsupported tells that the kernel cannot copy between these two files at all (an
// old kernel, another file system, a pipe or a device as the output).
bool copy_in_kernel(int in, int out, std::uint32_t offset, std::uint32_t n, std::uint32_t& copied,
                    bool& unsupported)
{
    copied = 0;
    unsupported = false;
#if defined(__linux__)
    off_t from = offset;
    while (copied < n) {
        const ssize_t done = ::copy_file_range(in, &from, out, nullptr, n - copied, 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && copied == 0 &&
            (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF))
            unsupported = true;
        if (done <= 0)  // 0: the input ends early
            return false;
        copied += static_cast<std::uint32_t>(done);
    }
    return true;
#else
    static_cast<void>(in), static_cast<void>(out), static_cast<void>(offset), static_cast<void>(n);
    unsupported = true;
    return false;
#endif
}

}  // namespace

bool InputMapping::write_range(int fd, std::uint32_t offset, std::uint32_t n) const
{
    // The page that holds the new end of a cut file reads as zeros past that end rather than
    // failing, so the file's size is checked before and after as well.
    if (!holds(offset, n))
        return false;
    std::uint32_t copied = 0;
    bool unsupported = false;
    if (copy_in_kernel(fd_, fd, offset, n, copied, unsupported))
        return holds(offset, n);
    if (!unsupported)
        return false;
    return write_from_mapping(fd, offset, n) && holds(offset, n);
}

// Writes from the mapping in steps; after each step its pages are dropped from the process
// again (they stay in the page cache), so a segment of any size adds at most one step to the
// resident set.
bool InputMapping::write_from_mapping(int fd, std::uint32_t offset, std::uint32_t n) const
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uintptr_t page_mask = page > 0 ? std::uintptr_t(page) - 1 : 4095;
    const std::uint8_t* p = base_ + offset;
    const std::uint8_t* const end = p + n;
    while (p < end) {
        const std::uint8_t* const step_end = p + std::min<std::size_t>(kWriteStep, end - p);
        for (const std::uint8_t* q = p; q < step_end;) {
            const ssize_t done = ::write(fd, q, step_end - q);
            if (done < 0 && errno == EINTR)
                continue;
            // EFAULT here means the input was cut short under the mapping.
            if (done <= 0)
                return false;
            q += done;
        }
        // Only whole pages of what was written: the page that holds the rest is still needed.
        const auto from = (reinterpret_cast<std::uintptr_t>(p) + page_mask) & ~page_mask;
        const auto to = reinterpret_cast<std::uintptr_t>(step_end) & ~page_mask;
        if (to > from)
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        p = step_end;
    }
    return true;
}

bool InputMapping::copy_range(std::uint8_t* dest, std::uint32_t offset, std::uint32_t n) const
{
    std::uint32_t got = 0;
    while (got < n) {
        const ssize_t done = ::pread(fd_, dest + got, n - got, off_t(offset) + got);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        got += static_cast<std::uint32_t>(done);
    }
    return true;
}

bool InputMapping::is_file_at(const char* path) const
{
    struct stat st{};
    return ::stat(path, &st) == 0 && std::uint64_t(st.st_dev) == device_ && std::uint64_t(st.st_ino) == inode_;
}

#else  // no mappings here: every segment is read into a buffer

std::shared_ptr<const InputMapping> InputMapping::map(std::FILE*, std::uint64_t) { return nullptr; }
InputMapping::~InputMapping() = default;
bool InputMapping::write_range(int, std::uint32_t, std::uint32_t) const { return false; }
bool InputMapping::copy_range(std::uint8_t*, std::uint32_t, std::uint32_t) const { return false; }
bool InputMapping::holds(std::uint32_t, std::uint32_t) const { return false; }
bool InputMapping::write_from_mapping(int, std::uint32_t, std::uint32_t) const { return false; }
bool InputMapping::is_file_at(const char*) const { return false; }

#endif
