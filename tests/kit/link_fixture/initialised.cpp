// A variable with an initial value in an applet that did not declare INITIALISED_DATA: the link
// must fail naming the variable and the option, and not the settings block, which SETTINGS
// declares.
static int counter = 5;
[[gnu::section(".config")]] int settings_block[2] = {7, 8};
int table[2] = {1, 2};

int main() { return counter++ + table[1] + settings_block[0]; }
