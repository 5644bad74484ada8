/*
 * Reads and writes the settings document as a profile file. The file has an init section with the
 * port and mode values. Each data set has a section R plus its hex digit, holding MDif and each
 * maker entry's Code, Label and OriginalCode. Each maker has a section named R, the set digit,
 * DATA and the maker's two index characters, holding DataDif and its data entries. Key and section
 * names are built in place in small char buffers by overwriting the set digit, the two characters
 * from EncodeIndex and a one-letter suffix. Reading clears the maker tables, stops each list at
 * its first missing index and shows the gathered warnings at the end; writing commits only after
 * the last key. A null file name means the file from GetIniFileName.
 */
#include "utility/settings/QuenvarData.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/system.h"

namespace {

const char kIniName[] = "Quenvar.ini";
const char kUtilityName[] = "Zolmi.EXE";
const int kNameBuffer = 260;

// The marks of the reader's four warnings, shown in this order.
const int kOddMaker = 1, kOddData = 2, kBadMaker = 4, kBadData = 8;
// Each mark is its own bit, so many problems of one kind still give a single warning.
const struct {
    int mark;
    const char* text;
} kWarnings[] = {
    {kOddMaker, "MakerCodeの長さが2の倍数ではなかったので切り詰めました"},
    {kOddData, "DataCodeの長さが2の倍数ではなかったので切り詰めました"},
    {kBadMaker, "MakerCodeに 0～9,a～f,A～F, . 以外の使用が認められていない文字が使用されました"},
    {kBadData, "DataCodeに 0～9,a～f,A～F, . 以外の使用が認められていない文字が使用されました"},
};

// Maps 0 to 15 onto 0-9 and A-F: set 11 gets section "RB".
char SetDigit(int h) { return static_cast<char>(h < 10 ? '0' + h : 'A' + h - 10); }

// Sixteen chars hold any int's decimal text with its sign and terminator; "-2147483648" needs 12.
struct Decimal {
    char text[16];
    explicit Decimal(int v) { std::snprintf(text, sizeof text, "%d", v); }
};

}  // namespace

// FileName must have room for kNameBuffer chars. The last chars of the module path, as many as
// kUtilityName has, are overwritten with the ini name without being compared. For a 30-char path,
// at is 21 and the name with its terminator fills positions 21 to 32.
int TQuenvarData::GetIniFileName(char* FileName) {
    DWORD n = GetModuleFileNameA(nullptr, FileName, kNameBuffer);
    if (n == 0) return 0;
    // The path must hold the utility's name to replace, and the longer name must fit.
    int nameLength = lstrlenA(kUtilityName);
    int at = static_cast<int>(n) - nameLength;
    // A return of n equal to the buffer size means the path was cut short.
    if (at < 0 || n >= static_cast<DWORD>(kNameBuffer) ||
        at + static_cast<int>(sizeof kIniName) > kNameBuffer)
        return 0;
    std::memcpy(FileName + at, kIniName, sizeof kIniName);
    return 1;
}

// Writes two chars and no terminator: the high nibble, then the low one. For example, 35 gives '2'
// then '3'.
void TQuenvarData::EncodeIndex(int Value, char* Place) {
    auto half = [](int n) { return static_cast<char>(n < 10 ? '0' + n : 0x31 + n); };
    Place[0] = half(Value / 16);
    Place[1] = half(Value % 16);
}

// Only sets 0 to LastRCData are cleared. MDif and the init values stay until the read overwrites
// them.
void TQuenvarData::ClearAll() {
    for (int i = 0; i <= LastRCData; ++i) RCData[i].MakerMap.clear();
}

// Takes its own copy of the text. An empty code passes.
int TQuenvarData::IsValidCode(std::string Code) {
    for (char c : Code) {
        bool ok = c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
                  (c >= 'a' && c <= 'f');
        if (!ok) return 0;
    }
    return 1;
}

int TQuenvarData::WriteIniFile(const char* FileName) {
    char defaultName[kNameBuffer];
    if (!FileName) {
        if (!GetIniFileName(defaultName)) return 0;
        FileName = defaultName;
    }
    // The file is built whole in memory, starting empty, and put in place of the old one only
    // when complete: a failure half-way keeps the user's settings, and a receiver reading at
    // that moment never sees half a file.
    win32::ProfileWriteBatch batch(FileName);

    // Only the writes of the init values, MDif and each Code decide failure; the result of a
    // Label, OriginalCode, DataDif or Shell write is not checked.
    if (!WritePrivateProfileStringA("init", "port", Decimal(Port).text, FileName)) return 0;
    if (!WritePrivateProfileStringA("init", "UseRC", Decimal(UseRC).text, FileName)) return 0;
    if (!WritePrivateProfileStringA("init", "TOmode", Decimal(TOmode).text, FileName)) return 0;
    if (!WritePrivateProfileStringA("init", "RPmode", Decimal(RPmode).text, FileName)) return 0;
    if (!WritePrivateProfileStringA("init", "UseWindow", Decimal(UseWindow).text, FileName))
        return 0;

    // Each section is written whole before the next one begins: the file comes out as if
    // each maker's data section were written right after its maker's keys, since every
    // section receives the same writes in the same order and sections keep the order in which
    // they first appear; and a finished section can go to the new file at once.
    char setSection[] = "R0";
    // Position 7 takes the suffix: '\0' gives "MDATA02", 'L' gives "MDATA02L", 'O' gives
    // "MDATA02O". The second '\0' ends the key while a letter is in place.
    char makerKey[] = "MDATA00\0";  // one place for the suffix
    // Position 1 takes the set digit and positions 6 and 7 take the maker's Index: maker 2 of set
    // 1 writes to "R1DATA02".
    char dataSection[] = "R0DATA00";
    char dataKey[] = "DATA00\0";
    // With LastRCData at -1, only the init section is written.
    for (int h = 0; h <= LastRCData; ++h) {
        setSection[1] = dataSection[1] = SetDigit(h);
        const TRCDataSet& set = RCData[h];
        if (!WritePrivateProfileStringA(setSection, "MDif", Decimal(set.MDif).text, FileName))
            return 0;
        for (const MakerCodeValue& m : set.MakerMap) {
            const TRCMakerCodeMap& maker = m.second;
            // Key names come from Index, not from the map key, so the reader finds an entry only
            // if the Index values run 0, 1, 2 with no gap.
            EncodeIndex(maker.Index, makerKey + 5);
            makerKey[7] = 'L';
            WritePrivateProfileStringA(setSection, makerKey, maker.Label.c_str(), FileName);
            makerKey[7] = '\0';
            if (!WritePrivateProfileStringA(setSection, makerKey, maker.Code.c_str(), FileName))
                return 0;
            makerKey[7] = 'O';
            WritePrivateProfileStringA(setSection, makerKey, maker.OriginalCode.c_str(), FileName);
        }
        for (const MakerCodeValue& m : set.MakerMap) {
            const TRCMakerCodeMap& maker = m.second;
            EncodeIndex(maker.Index, dataSection + 6);
            WritePrivateProfileStringA(dataSection, "DataDif", Decimal(maker.DataDif).text,
                                       FileName);
            for (const DataCodeValue& d : maker.DataMap) {
                const TRCDataCodeMap& data = d.second;
                EncodeIndex(data.Index, dataKey + 4);
                dataKey[6] = 'L';
                WritePrivateProfileStringA(dataSection, dataKey, data.Label.c_str(), FileName);
                dataKey[6] = 'O';
                WritePrivateProfileStringA(dataSection, dataKey, data.OriginalCode.c_str(),
                                           FileName);
                dataKey[6] = '\0';
                if (!WritePrivateProfileStringA(dataSection, dataKey, data.Code.c_str(), FileName))
                    return 0;
                dataKey[6] = 'S';
                WritePrivateProfileStringA(dataSection, dataKey, data.Shell.c_str(), FileName);
            }
        }
    }
    return batch.Commit() ? 1 : 0;
}

int TQuenvarData::ReadIniFile(const char* FileName) {
    char defaultName[kNameBuffer];
    if (!FileName) {
        if (!GetIniFileName(defaultName)) return 0;
        FileName = defaultName;
    }
    // One version of the file for the whole read, looked up without going to the disk for
    // every key.
    win32::ProfileSnapshotScope snapshot;

    ClearAll();

    // The file holds the port counted from 1, so 3 gives Port 2. A missing key reads -1 and leaves
    // Port as it was, and so does a value of 10 or more.
    int v = static_cast<int>(GetPrivateProfileIntA("init", "port", -1, FileName));
    if (v != -1 && v < 10) Port = v - 1;
    // A missing TOmode or RPmode reads 0 and so sets the mode to 0, unlike port. A missing
    // UseWindow sets 1.
    v = static_cast<int>(GetPrivateProfileIntA("init", "TOmode", 0, FileName));
    if (v != -1 && v <= 1) TOmode = v;
    v = static_cast<int>(GetPrivateProfileIntA("init", "RPmode", 0, FileName));
    if (v != -1 && v <= 1) RPmode = v;
    v = static_cast<int>(GetPrivateProfileIntA("init", "UseWindow", 1, FileName));
    if (v != -1 && v <= 1) UseWindow = v;

    // Once any set has no MDif, the flag stays set, and the first such set or later set with no
    // makers ends the list. A set that has MDif but no makers is still counted.
    bool MDifMissing = false;
    int marks = 0;
    // This is the default returned for a missing key, so a value whose first char equals it counts
    // as absent.
    const char absent[] = "\x13";
    char value[kNameBuffer];
    char setSection[] = "R0";
    char makerKey[] = "MDATA00\0";
    char dataSection[] = "R0DATA00";
    char dataKey[] = "DATA00\0";
    std::map<int, TRCMakerCodeMap> makers;
    std::map<int, TRCDataCodeMap> datas;
    int counted = 0;

    for (int h = 0; h < 16; ++h) {
        setSection[1] = dataSection[1] = SetDigit(h);
        TRCDataSet& set = RCData[h];
        set.MDif = static_cast<int>(GetPrivateProfileIntA(setSection, "MDif", -1, FileName));
        if (set.MDif == -1) {
            set.MDif = 0;
            MDifMissing = true;
        }
        makers.clear();
        // At most 256 makers per set. The list ends at the first missing index, so entries after a
        // gap are not read.
        for (int j = 0; j < 256; ++j) {
            datas.clear();
            EncodeIndex(j, makerKey + 5);
            EncodeIndex(j, dataSection + 6);
            makerKey[7] = '\0';
            DWORD n = GetPrivateProfileStringA(setSection, makerKey, absent, value, kNameBuffer,
                                               FileName);
            if (value[0] == 0x13) break;
            // An invalid code ends this set's maker list at that entry. That entry and all later
            // ones are dropped, but the set still counts.
            if (!IsValidCode(value)) {
                marks |= kBadMaker;
                break;
            }
            // n is the number of chars copied, so dropping the last one evens the length: "ABC"
            // becomes "AB".
            if (n % 2 != 0) {
                value[n - 1] = '\0';
                marks |= kOddMaker;
            }
            // Upper-casing makes "0a" and "0A" read alike.
            CharUpperA(value);
            TRCMakerCodeMap maker;
            maker.Index = j;
            maker.Code = value;
            makerKey[7] = 'L';
            GetPrivateProfileStringA(setSection, makerKey, "", value, kNameBuffer, FileName);
            maker.Label = value;
            makerKey[7] = 'O';
            GetPrivateProfileStringA(setSection, makerKey, "", value, kNameBuffer, FileName);
            maker.OriginalCode = value;
            maker.DataDif =
                static_cast<int>(GetPrivateProfileIntA(dataSection, "DataDif", 0, FileName));

            // Data entries follow the same rules: at most 256, ending at the first missing or
            // invalid code.
            for (int i = 0; i < 256; ++i) {
                EncodeIndex(i, dataKey + 4);
                dataKey[6] = '\0';
                n = GetPrivateProfileStringA(dataSection, dataKey, absent, value, kNameBuffer,
                                             FileName);
                if (value[0] == 0x13) break;
                if (!IsValidCode(value)) {
                    marks |= kBadData;
                    break;
                }
                if (n % 2 != 0) {
                    value[n - 1] = '\0';
                    marks |= kOddData;
                }
                CharUpperA(value);
                TRCDataCodeMap data;
                data.Index = i;
                data.Code = value;
                dataKey[6] = 'S';
                GetPrivateProfileStringA(dataSection, dataKey, "", value, kNameBuffer, FileName);
                data.Shell = value;
                dataKey[6] = 'L';
                GetPrivateProfileStringA(dataSection, dataKey, "", value, kNameBuffer, FileName);
                data.Label = value;
                dataKey[6] = 'O';
                GetPrivateProfileStringA(dataSection, dataKey, "", value, kNameBuffer, FileName);
                data.OriginalCode = value;
                // i only grows, so each entry belongs at the end and the hint makes every insert
                // constant-time.
                datas.emplace_hint(datas.end(), i, std::move(data));
            }
            // The scratch data table is emptied before the next maker: hand it over whole.
            maker.DataMap = std::move(datas);
            makers.emplace_hint(makers.end(), j, std::move(maker));
        }
        // Breaking here leaves this set's MakerMap untouched and leaves the set out of the count.
        if (MDifMissing && makers.empty()) break;
        set.MakerMap = std::move(makers);
        ++counted;
    }
    // For a missing file every lookup gives its default: R0 has no MDif and no makers, so counted
    // is 0 and LastRCData becomes -1.
    LastRCData = counted - 1;
    // UseRC is read after the sets, with no range check here.
    UseRC = static_cast<int>(GetPrivateProfileIntA("init", "UseRC", 0, FileName));

    for (const auto& w : kWarnings) {
        if (marks & w.mark) MessageBoxA(nullptr, w.text, nullptr, MB_TASKMODAL | MB_OK);
    }
    // Once a file name is known the read always reports success, even when the file does not
    // exist.
    return 1;
}
