// The output stream of the writer. An existing file is overwritten in place and cut to its new
// length at the end, rather than emptied when it is opened: emptying a file whose last contents
// are still being written back makes the open wait for that writeback (tens of milliseconds
// on some file systems), which is what happens when the same image is reduced again and again
// as part of a build. What ends up in the file is the same either way, also after a failure:
// a writer that stops early cuts the file after the bytes that did reach it.
#pragma once

#include <cstdint>
#include <cstdio>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an unfinished file: cut after what was written, then closed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file at path, or opens it for writing from its start. False if neither works.
    bool open(const char* path);
    std::FILE* stream() const { return file_; }

    // Writes out what is buffered, cuts the file at size and closes it. False if any of that
    // fails, as a close that cannot write its buffer does.
    bool finish(std::uint64_t size);

private:
    std::FILE* file_ = nullptr;
    bool regular_ = false;  // only regular files have a length to cut; pipes and devices do not
};
