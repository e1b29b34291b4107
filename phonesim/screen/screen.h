// The phone's screen: framebuffer, palette, fonts, the firmware's picture format and PNG files.
// The firmware's drawing services paint through it; the command line and the tests read it.
#pragma once

#include "fonts.h"
#include "framebuffer.h"
#include "image.h"
#include "palette.h"
#include "picture88.h"
#include "png_file.h"
#include "text_painter.h"
