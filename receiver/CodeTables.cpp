#include "receiver/CodeTables.h"

#include <cstring>

#include "platform/win32/heap.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/system.h"
#include "receiver/ReceiverMessages.h"

namespace {

constexpr BYTE kEnd = 0xFF;
constexpr BYTE kAny = 0x2E;
constexpr int kMaxEntries = 256;
constexpr int kMakerCodeRoom = 29;  // 28 digits and the end mark
constexpr int kDataCodeRoom = 33;   // 32 digits and the end mark

// Reads the list of codes key0 (the entry index at KeyIndexAt), key1, ... from Section into
// Block. The list ends at the first empty, absent or odd-length value. Returns the number of
// codes, or -1 when one holds a character that is no code digit; Used grows by what they take.
int ReadCodeList(const char* Section, char* Key, int KeyIndexAt, int Room, BYTE* Block, int& Used,
                 const char* Ini) {
    char value[kDataCodeRoom];
    int count = 0;
    for (; count < kMaxEntries; ++count) {
        EncodeIndex(count, Key + KeyIndexAt);
        DWORD length = GetPrivateProfileStringA(Section, Key, "", value, Room, Ini);
        if (length == 0 || (length & 1)) break;
        if (!ParseCode(value, Block + Used)) return -1;
        Used += static_cast<int>(length) + 1;
    }
    return count;
}

// Compares the code's digits, two a byte, with the payload from byte Pos on, until the code
// or the payload ends; gives the number of digits that differ and moves Pos on.
int Differences(const BYTE* Code, const BYTE* Payload, int Length, int& Pos) {
    int differ = 0;
    while (*Code != kEnd && Pos < Length) {
        BYTE high = static_cast<BYTE>(Payload[Pos] >> 4);
        BYTE low = static_cast<BYTE>(Payload[Pos] & 0x0F);
        if (Code[0] != kAny && Code[0] != high) ++differ;
        if (Code[1] != kAny && Code[1] != low) ++differ;
        Code += 2;
        ++Pos;
    }
    return differ;
}

const BYTE* NextCode(const BYTE* Code) {
    while (*Code != kEnd) ++Code;
    return Code + 1;
}

}  // namespace

int GetIniPath(char* Path) {
    DWORD length = GetModuleFileNameA(nullptr, Path, MAX_PATH - 1);
    // A path cut to the buffer names some other file; one of under four characters has no
    // tail to replace.
    if (length < 4 || length >= MAX_PATH - 1) return 0;
    std::memcpy(Path + length - 4, ".ini", 5);
    return 1;
}

void EncodeIndex(int Value, char* Place) {
    auto half = [](int n) { return static_cast<char>(n < 10 ? '0' + n : 0x31 + n); };
    Place[0] = half(Value / 16);
    Place[1] = half(Value % 16);
}

int ParseCode(const char* Text, BYTE* Place) {
    for (; *Text; ++Text, ++Place) {
        char c = *Text;
        if (c == '.')
            *Place = kAny;
        else if (c >= '0' && c <= '9')
            *Place = static_cast<BYTE>(c - '0');
        else if (c >= 'A' && c <= 'F')
            *Place = static_cast<BYTE>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            *Place = static_cast<BYTE>(c - 'a' + 10);
        else
            return 0;
    }
    *Place = kEnd;
    return 1;
}

int LoadCodeTables(CodeTables& Tables) {
    char ini[MAX_PATH];
    if (!GetIniPath(ini)) return -1;
    // One version of the file for the whole load, looked up without a disk check per key.
    win32::ProfileSnapshotScope snapshot;

    int useRC = static_cast<int>(GetPrivateProfileIntA("init", "UseRC", -1, ini));
    auto set = static_cast<signed char>(useRC & 0xFF);
    if (set == -1) return 0;
    Tables.SetDigit = static_cast<char>((set < 10 ? 48 + set : 55 + set) & 0xFF);

    char setSection[] = "R?";
    setSection[1] = Tables.SetDigit;
    Tables.MDif = static_cast<int>(GetPrivateProfileIntA(setSection, "MDif", -1, ini));
    if (Tables.MDif == -1) return 0;

    HANDLE heap = GetProcessHeap();
    Tables.MakerCodes = static_cast<BYTE*>(HeapAlloc(heap, 0, kMaxEntries * kMakerCodeRoom));
    if (!Tables.MakerCodes) return 0;
    char makerKey[] = "MDATA00";
    int used = 0;
    int makers =
        ReadCodeList(setSection, makerKey, 5, kMakerCodeRoom, Tables.MakerCodes, used, ini);
    if (makers <= 0) return 0;
    Tables.MakerCount = makers;
    // A block that cannot shrink where it lies keeps its size.
    HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, Tables.MakerCodes, static_cast<SIZE_T>(used));

    Tables.DataCodes = static_cast<BYTE*>(
        HeapAlloc(heap, 0, static_cast<SIZE_T>(makers) * kMaxEntries * kDataCodeRoom));
    Tables.MakerRecords =
        static_cast<MakerRecord*>(HeapAlloc(heap, 0, sizeof(MakerRecord) * makers));
    if (!Tables.DataCodes || !Tables.MakerRecords) return 0;

    char dataSection[] = "R?DATA00";
    dataSection[1] = Tables.SetDigit;
    char dataKey[] = "DATA00";
    used = 0;
    for (int m = 0; m < makers; ++m) {
        MakerRecord& record = Tables.MakerRecords[m];
        EncodeIndex(m, dataSection + 6);
        record.DataCount = 0;
        record.DataOffset = used;
        record.DataDif = static_cast<int>(GetPrivateProfileIntA(dataSection, "DataDif", -1, ini));
        if (record.DataDif == -1) return 0;
        int datas =
            ReadCodeList(dataSection, dataKey, 4, kDataCodeRoom, Tables.DataCodes, used, ini);
        if (datas < 0) return 0;
        record.DataCount = datas;
    }
    HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, Tables.DataCodes, static_cast<SIZE_T>(used));
    return 1;
}

void MatchFrame(const CodeTables& Tables, const BYTE* Payload, int Length) {
    const BYTE* maker = Tables.MakerCodes;
    for (int mi = 0; mi < Tables.MakerCount; ++mi, maker = NextCode(maker)) {
        int rest = 0;
        int differ = Differences(maker, Payload, Length, rest);
        if (rest >= Length || differ > Tables.MDif) continue;

        // The first maker that matches decides; later makers are not tried.
        const MakerRecord& record = Tables.MakerRecords[mi];
        const BYTE* data = Tables.DataCodes + record.DataOffset;
        for (int di = 0; di < record.DataCount; ++di, data = NextCode(data)) {
            int pos = rest;
            if (Differences(data, Payload, Length, pos) > record.DataDif) continue;
            if (!LaunchCommand(Tables, mi, di))
                MessageBoxA(nullptr, kLaunchFailureMessage, nullptr, MB_OK);
            return;
        }
        return;
    }
}

int LaunchCommand(const CodeTables& Tables, int MakerIndex, int DataIndex) {
    char ini[MAX_PATH];
    if (!GetIniPath(ini)) return 0;
    char section[] = "R?DATA00";
    section[1] = Tables.SetDigit;
    EncodeIndex(MakerIndex, section + 6);
    char key[] = "DATA00S";
    EncodeIndex(DataIndex, key + 4);
    // Read now, at each match: a command line changed in the file takes effect at once.
    char commandLine[MAX_PATH];
    if (GetPrivateProfileStringA(section, key, "", commandLine, MAX_PATH, ini) == 0) return 0;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE | CREATE_NEW_PROCESS_GROUP |
                            NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process))
        return 0;
    WaitForInputIdle(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return 1;
}

void FreeCodeTables(CodeTables& Tables) {
    HANDLE heap = GetProcessHeap();
    if (Tables.MakerCodes) HeapFree(heap, 0, Tables.MakerCodes);
    if (Tables.DataCodes) HeapFree(heap, 0, Tables.DataCodes);
    if (Tables.MakerRecords) HeapFree(heap, 0, Tables.MakerRecords);
    Tables.MakerCodes = nullptr;
    Tables.DataCodes = nullptr;
    Tables.MakerRecords = nullptr;
}
