// read_image: the reader and the reducer as elfslim runs them, one segment at a time.
#include "strip_image.h"

namespace {

int reduce_newest(StripImage& img)
{
    return reduce_segment(img, img.count - 1);
}

}  // namespace

int read_image(const char* path, StripImage& img, std::ostream& dump, std::uint32_t view_from)
{
    return read_input(path, img, dump, view_from, reduce_newest);
}
