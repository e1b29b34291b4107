// A variable with an initial value in an applet that did not declare INITIALISED_DATA: the link
// must fail naming the variable and the option.
static int counter = 5;
int table[2] = {1, 2};

int main() { return counter++ + table[1]; }
