// Profile (INI) file functions. Every call sees the file as it is on disk now; a parsed copy
// is kept per file and dropped when the file changes (identity, size, modification time), so
// reading many keys stays linear in the size of the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/win32/win32_types.h"

namespace win32 {
class ProfileDocument;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
// Null section, key or value are not supported (the programs never remove keys): 0.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

namespace win32 {

// While one lives, the profile reads of this thread see one version of each file they touch:
// the one on disk at the first read. A reader of many keys then sees one consistent file and
// does not look at the disk again for every key.
class ProfileSnapshotScope {
public:
    ProfileSnapshotScope();
    ~ProfileSnapshotScope();
    ProfileSnapshotScope(const ProfileSnapshotScope&) = delete;
    ProfileSnapshotScope& operator=(const ProfileSnapshotScope&) = delete;
};

// Writes a new file beside fileName, flushes it and renames it over fileName on Commit. A
// symbolic link is followed, so the file it names is replaced. Any failure (or no Commit)
// leaves fileName untouched and removes the new file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& fileName);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    void Write(std::string_view bytes);
    // What has been written so far.
    bool ReadBack(std::string& bytes);
    // Starts the new file again, empty.
    bool Restart();
    bool Commit();

private:
    bool Flush();
    void WriteAll(std::string_view bytes);
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool ok_ = false;
    std::string buffer_;
};

// While one lives, WritePrivateProfileStringA on this thread and this file writes a new file,
// starting empty, beside the old one instead of touching the old file. Commit renames it over
// the old one, so readers never see half a file and a failure keeps the old file as it was.
// Without Commit nothing changes. The section being written is held in memory; once another
// section is begun it is final and goes out to the new file, unless it is written again,
// in which case the whole file is held in memory from then on.
class ProfileWriteBatch {
public:
    explicit ProfileWriteBatch(std::string fileName);
    ~ProfileWriteBatch();
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;
    bool Commit();

private:
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    void WriteOpenSection();

    std::string fileName_;
    std::unique_ptr<AtomicFileWriter> out_;
    std::unique_ptr<ProfileDocument> doc_;  // the open section, or the whole file
    std::string open_;                        // the open section's name, in lower case
    std::unordered_set<std::string> written_;  // sections written out, in lower case
    bool whole_ = false;
    bool failed_ = false;
    ProfileWriteBatch* outer_;
    friend BOOL ::WritePrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
};

bool ReplaceFileAtomically(const std::string& fileName, std::string_view bytes);
// The document written as a whole file in the same way.
bool WriteDocument(const std::string& fileName, const ProfileDocument& doc);

}  // namespace win32
