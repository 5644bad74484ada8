// Profile (INI) file functions. Every call sees the file as it is on disk now (its identity,
// size, modification and change time), yet what a call costs follows what it reads, not the
// size of the file: the file is never held whole. A pass over its bytes finds the sections,
// stopping once the one asked for is found; a section's bytes are read when it is asked for;
// between calls only the table of sections is kept, for the few files read last.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/win32/profile_save.h"
#include "platform/win32/win32_types.h"

namespace win32 {
class ProfileDocument;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// A value ends at its first NUL byte; the length returned is the length copied.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
// Null section, key or value are not supported (the programs never remove keys): 0. Lines the
// write does not touch keep their bytes.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

namespace win32 {

// Bytes the layer keeps between calls, outside any snapshot scope: the section tables of the
// files read last. For measurements.
std::size_t ProfileBytesHeld();

// While one lives, the profile reads of this thread see one version of each file they touch:
// the one on disk at the first read (a file replaced meanwhile is not seen; one rewritten in
// place is seen anew from the next section read on). The sections read last stay in memory,
// indexed by key, until the scope ends, so a reader of many keys costs about one pass over
// the bytes it reads.
class ProfileSnapshotScope {
public:
    ProfileSnapshotScope();
    ~ProfileSnapshotScope();
    ProfileSnapshotScope(const ProfileSnapshotScope&) = delete;
    ProfileSnapshotScope& operator=(const ProfileSnapshotScope&) = delete;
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
    void Put(const ProfileDocument& doc);

    std::string fileName_;
    std::unique_ptr<AtomicFileWriter> out_;
    std::unique_ptr<ProfileDocument> doc_;     // the open section, or the whole file
    std::optional<std::string> open_;          // the open section's name, in lower case
    std::unordered_set<std::string> written_;  // sections written out, in lower case
    std::string text_;                         // a section's text on its way out
    bool whole_ = false;
    bool failed_ = false;
    ProfileWriteBatch* outer_;
    friend BOOL(::WritePrivateProfileStringA)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
};

}  // namespace win32
