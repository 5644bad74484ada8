// irsim-stamp PATH: appends the monotonic clock's time in nanoseconds and a line end to PATH,
// as its first action. Benchmarks name it as the command to start, to learn when a started
// program began to run.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (argc < 2) return 2;
    char line[32];
    int n = std::snprintf(line, sizeof line, "%lld\n",
                          static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    int fd = ::open(argv[1], O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return 1;
    bool ok = ::write(fd, line, static_cast<size_t>(n)) == n;
    ::close(fd);
    return ok ? 0 : 1;
}
