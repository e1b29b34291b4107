// Draws nothing; carries the picture add_applet converted from its PICTURES.
#include <stdint.h>

extern "C" const uint8_t picture_dots[];

int main() { return picture_dots[0]; }
