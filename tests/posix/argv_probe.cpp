// A stand-in program: writes each argv word on a line of its own (a word
// with a line break in it would show as two lines; the tests use none).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("ARGV_PROBE_OUT");
    if (out == nullptr) return 99;
    std::FILE* file = std::fopen(out, "w");
    if (file == nullptr) return 98;
    for (int i = 0; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    std::printf("probe output\n");
    return 0;
}
