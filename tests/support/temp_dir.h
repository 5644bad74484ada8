// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace qvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace qvtest

#include <functional>

namespace qvtest {
// Runs fn in a forked child and gives its result (0 to 255), or -1 when the child did not end
// normally. With unprivileged set, a child running as root first becomes "nobody", so folder
// permissions hold for it as they do for a user.
int RunInChild(const std::function<int()>& fn, bool unprivileged = false);
}  // namespace qvtest
