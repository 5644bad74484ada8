// Profile (INI) file functions. Every call sees the file as it is on disk now; a parsed copy
// is kept per file and dropped when the file changes (identity, size, modification time), so
// reading many keys stays linear in the size of the file.
#pragma once

#include <memory>
#include <string>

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

// While one lives, WritePrivateProfileStringA on this thread and this file builds a new file
// in memory, starting empty, instead of touching the disk. Commit writes it beside the old
// file and renames it over the old one, so readers never see half a file and a failure keeps
// the old file as it was. Without Commit nothing is written.
class ProfileWriteBatch {
public:
    explicit ProfileWriteBatch(std::string fileName);
    ~ProfileWriteBatch();
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;
    bool Commit();

private:
    std::string fileName_;
    std::unique_ptr<ProfileDocument> doc_;
    ProfileWriteBatch* outer_;
    friend BOOL ::WritePrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
};

// Writes bytes to a new file beside fileName, flushes it and renames it over fileName.
// A symbolic link is followed, so the file it names is replaced. False on any failure, with
// fileName untouched.
bool ReplaceFileAtomically(const std::string& fileName, const std::string& bytes);

}  // namespace win32
