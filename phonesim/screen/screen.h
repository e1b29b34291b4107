// The phone's screen: framebuffer, palette, fonts, the firmware's picture format and PNG files.
// The firmware's drawing services paint through it; the command line and the tests read it.
#pragma once
