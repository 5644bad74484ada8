// bench_read_bytes FILE: a plain program that reads the file's bytes and ends; the baseline
// of a program start that reads a settings file.
#include <fcntl.h>
#include <unistd.h>

#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    return 0;
}
