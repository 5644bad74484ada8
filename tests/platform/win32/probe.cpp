// qv_probe OUT [words...]: a program for tests to start. It writes to OUT what it was given
// and what it finds itself in: its words, nice value, process group, folder, open descriptors
// and the variable QV_PROBE, one "name=value" line each.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Listed before the report is opened, which would be one more.
    std::string fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        int own = ::dirfd(d);
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
            fds += (fds.empty() ? "" : ",") + std::string(e->d_name);
        }
        ::closedir(d);
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    for (int i = 2; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
    errno = 0;
    std::fprintf(out, "nice=%d\n", ::getpriority(PRIO_PROCESS, 0));
    std::fprintf(out, "pid=%d\npgid=%d\n", ::getpid(), ::getpgrp());
    char cwd[4096];
    std::fprintf(out, "cwd=%s\n", ::getcwd(cwd, sizeof cwd) ? cwd : "?");
    std::fprintf(out, "fds=%s\n", fds.c_str());
    const char* env = std::getenv("QV_PROBE");
    std::fprintf(out, "env=%s\n", env ? env : "(none)");
    return std::fclose(out) == 0 ? 0 : 1;
}
