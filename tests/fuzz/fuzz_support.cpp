#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/fuzz/fuzz_target.h"

namespace qvfuzz {

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what);
    std::abort();
}

namespace {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        // In memory where there is such a file system: saves flush files and folders.
        std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/qvfuzz.XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& Folder() {
    static ScratchFolder folder;
    return folder.path;
}

}  // namespace qvfuzz
