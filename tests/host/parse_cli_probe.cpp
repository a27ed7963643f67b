// A core library for the command-line tests: parseCli answers by its first command word (argv[1]).
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) char* parseCli(int argc, char** argv) {
    const std::string word = argc > 1 ? argv[1] : "";
    if (word == "null")
        return nullptr;
    std::string answer;
    if (word == "argv") {
        answer = std::to_string(argc);
        for (int i = 0; i < argc; ++i)
            answer += "|" + std::string(argv[i]);
    }
    return ::strdup(answer.c_str());
}
