// A core library without the command-line entry point.
extern "C" __attribute__((visibility("default"))) int setupOnly() {
    return 0;
}
