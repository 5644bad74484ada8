/*
 * Gives each test a private folder under the system temp path, created by mkdtemp and deleted with
 * its contents by the destructor, plus whole-file read, write and exists helpers. RunInChild
 * forks, can drop root to the id the header calls "nobody", runs the callable and returns its exit
 * status.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtest.XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place with unique characters and creates the folder,
    // so path_ gets the final name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders a test made read-only must be writable again before they can go.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
        if (entry.is_directory(ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator does not visit the root itself, so the root's permissions are restored here.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Every call uses the error_code overload, so a failure leaves files behind rather than
    // throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace qvtest

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

int RunInChild(const std::function<int()>& fn, bool unprivileged) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0) {
            const uid_t nobody = 65534;
            // Groups and the group id are dropped before the user id, because giving up the user
            // id first would remove the right to change them. Any failure exits with 254 without
            // running fn.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(254);
        }
        ::_exit(fn() & 0xFF);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
