// Calls a routine that no source defines: the link must fail and say so first.
extern "C" int missing_routine(int);

int main() { return missing_routine(3); }
