// qv_holder READY [DEVICE]: a program that stays until it is killed, for tests that find and
// end processes by the name of their program file (they run copies of it under the names they
// need). Given DEVICE, it first holds that serial device as a program using the port does (an
// exclusive lock and TIOCEXCL). Then it creates the file READY and waits.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 2) {
        int fd = ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 3;
        ::ioctl(fd, TIOCEXCL);
    }
    int ready = ::open(argv[1], O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (ready < 0) return 4;
    ::close(ready);
    while (true) ::pause();
}
