/*
 * Holds a segment's bytes as a buffer of its own or as a view at an offset into the shared input
 * mapping; writing, detaching and resetting branch on which is set.
 */
#include "segment_data.h"

#include <new>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

SegmentData SegmentData::owned(std::unique_ptr<std::uint8_t[]> bytes)
{
    SegmentData d;
    d.bytes_ = std::move(bytes);
    return d;
}

SegmentData SegmentData::view(std::shared_ptr<const InputMapping> input, std::uint32_t offset)
{
    SegmentData d;
    d.input_ = std::move(input);
    d.offset_ = offset;
    return d;
}

bool SegmentData::write_to(std::FILE* out, std::uint32_t n) const
{
    if (n == 0)
        return true;
    // A segment with neither a buffer nor a view fails here.
    if (!input_)
        return bytes_ && std::fwrite(bytes_.get(), 1, n, out) == n;
#if __has_include(<unistd.h>)
    return std::fflush(out) == 0 && input_->write_range(::fileno(out), offset_, n);
#else
    return false;
#endif
}

bool SegmentData::detach(std::uint32_t n)
{
    if (!input_)
        return true;
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[n]);
    if (!copy || !input_->copy_range(copy.get(), offset_, n))
        return false;
    // Set only after the whole read succeeds, so a failure keeps the view.
    bytes_ = std::move(copy);
    input_.reset();
    return true;
}

void SegmentData::reset()
{
    bytes_.reset();
    input_.reset();
}
