// Saving a whole file so that a reader sees the old file or the new one, never half of one,
// and a failure or a kill keeps the old file and leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

// Writes a new file beside fileName and renames it over fileName on Commit, then flushes the
// folder. A symbolic link is followed, a dangling one too: the file it names is written. A file
// that its user may not read or may not write is not replaced. The new file has no name until
// Commit gives it one just before the rename, so a save that is killed leaves nothing; should
// it be killed in that moment, the next save of the file removes what it left.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& fileName);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    void Write(std::string_view bytes);
    // Lets fill append what is to be written to the writer's own buffer, with no copy between.
    template <class F>
    void WriteWith(F fill) {
        if (!ok_) return;
        // A writer of many pieces gets its whole buffer at once: growing it would copy it.
        if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
        fill(buffer_);
        if (buffer_.size() >= kBufferSize) Flush();
    }
    // Copies length bytes of the open file fd from offset on.
    void Copy(int fd, std::uint64_t offset, std::uint64_t length);
    // What has been written so far.
    bool ReadBack(std::string& bytes);
    // Starts the new file again, empty.
    bool Restart();
    bool Commit();

private:
    static constexpr std::size_t kBufferSize = 1 << 20;
    bool Flush();
    void WriteAll(std::string_view bytes);
    bool GiveName();
    std::string target_;  // the file replaced
    std::string folder_;
    std::string temp_;  // the new file's name while it has one
    int fd_ = -1;
    bool ok_ = false;
    std::string buffer_;
};

bool ReplaceFileAtomically(const std::string& fileName, std::string_view bytes);

}  // namespace win32
