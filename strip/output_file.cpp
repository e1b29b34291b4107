/*
 * Opens the writer's output without emptying it and cuts it to length at the end: finish truncates
 * a regular file at the given size, the destructor at the position reached. Without POSIX
 * descriptors, "wb" empties the file on open instead.
 */
#include "output_file.h"

#if __has_include(<unistd.h>) && __has_include(<fcntl.h>)
#define STRIP_IN_PLACE 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#define STRIP_IN_PLACE 0
#endif

#if STRIP_IN_PLACE

bool OutputFile::open(const char* path)
{
    // No O_TRUNC, so old bytes past the new end stay until the final cut.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st{};
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // "w" on a descriptor that is already open neither creates nor empties anything.
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        return false;
    }
    return true;
}

bool OutputFile::finish(std::uint64_t size)
{
    std::FILE* f = file_;
    file_ = nullptr;
    // Flushed first, so no buffered byte lands past the cut.
    bool ok = std::fflush(f) == 0;
    if (ok && regular_)
        ok = ::ftruncate(::fileno(f), static_cast<off_t>(size)) == 0;
    return std::fclose(f) == 0 && ok;
}

OutputFile::~OutputFile()
{
    if (!file_)
        return;
    std::fflush(file_);
    if (regular_) {
        const int fd = ::fileno(file_);
        // After the flush, the position is how many bytes reached the file.
        const off_t written = ::lseek(fd, 0, SEEK_CUR);
        if (written >= 0)
            static_cast<void>(::ftruncate(fd, written));
    }
    std::fclose(file_);
}

#else  // no descriptors: the stream empties the file when it opens it

bool OutputFile::open(const char* path)
{
    file_ = std::fopen(path, "wb");
    return file_ != nullptr;
}

bool OutputFile::finish(std::uint64_t)
{
    std::FILE* f = file_;
    file_ = nullptr;
    return std::fclose(f) == 0;
}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
}

#endif
