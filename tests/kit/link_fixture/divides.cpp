// Division and remainder of unsigned and signed values: ARMv5TE has no divide instruction, so
// these are calls into libgcc, which add_applet links.
#include <stdint.h>

volatile uint32_t a, b;
volatile int32_t c, d;
const char text[] = "x";  // an address in a literal word, so the image has a relocation

int main() { return int(a / b + a % b) + c / d + c % d + text[0]; }
