// A tiny library for the dynamic-library tests.
extern "C" __attribute__((visibility("default"))) int ProbeAnswer(int x) {
    return x * 2 + 1;
}
