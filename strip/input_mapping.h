// A read-only view of the whole input file, shared by the segments that point into it.
//
// The bytes of the view are never touched by this program itself: they only go to the kernel
// (a copy from file to file, or a write from the mapping where the kernel cannot copy between
// the two files; pread for a private copy). A file that another program shrinks while elfslim
// runs then makes those calls fail with an error, where reading a mapped page past the new end
// of the file would raise SIGBUS in the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class InputMapping {
public:
    // Maps the file behind f (size bytes, as measured by the reader). Returns null where the
    // platform or the file allows no mapping; the caller then reads into a buffer instead.
    static std::shared_ptr<const InputMapping> map(std::FILE* f, std::uint64_t size);

    ~InputMapping();
    InputMapping(const InputMapping&) = delete;
    InputMapping& operator=(const InputMapping&) = delete;

    // Writes n bytes from offset to the descriptor fd. False when they cannot all be written,
    // whether the output refuses them or the input no longer holds them.
    bool write_range(int fd, std::uint32_t offset, std::uint32_t n) const;

    // Reads n bytes from offset into dest through the file, not the mapping. False when fewer
    // are there.
    bool copy_range(std::uint8_t* dest, std::uint32_t offset, std::uint32_t n) const;

    // Whether path names this very file (through a hard or symbolic link, say).
    bool is_file_at(const char* path) const;

private:
    InputMapping() = default;

    // Whether the file still holds n bytes from offset: another program may have cut it.
    bool holds(std::uint32_t offset, std::uint32_t n) const;
    bool write_from_mapping(int fd, std::uint32_t offset, std::uint32_t n) const;

    int fd_ = -1;  // a descriptor of its own, so the view outlives the reader's stream
    const std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};
