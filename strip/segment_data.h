// The file data of one collected segment: a buffer of its own, or a view of the input file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "input_mapping.h"

class SegmentData {
public:
    SegmentData() = default;
    static SegmentData owned(std::unique_ptr<std::uint8_t[]> bytes);
    static SegmentData view(std::shared_ptr<const InputMapping> input, std::uint32_t offset);

    bool empty() const { return !bytes_ && !input_; }
    bool is_view() const { return input_ != nullptr; }
    const InputMapping* input() const { return input_.get(); }
    // The bytes of a buffer of its own; null for a view.
    const std::uint8_t* bytes() const { return bytes_.get(); }

    // Appends the n bytes of the segment to out. A view bypasses the stream's buffer, so the
    // stream is flushed first. False when not all of them reach the file.
    bool write_to(std::FILE* out, std::uint32_t n) const;

    // Turns a view into a buffer of its own, read from the file. False (the view is kept) when
    // the memory or the bytes are not there.
    bool detach(std::uint32_t n);

    void reset();

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::shared_ptr<const InputMapping> input_;
    std::uint32_t offset_ = 0;
};
