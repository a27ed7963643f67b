#include <cstdio>

// Placeholder until the stand-in core serves the wire contract.
int main() {
    std::puts("KORVANE_CORE_ERROR the stand-in core is not built yet");
    return 1;
}
