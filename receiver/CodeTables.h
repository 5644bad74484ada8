// The code tables of one data set, loaded from the settings file, matching of received
// payloads against them, and starting the command line of a match.
#pragma once

#include "platform/win32/win32_types.h"

// One per maker code: where its data codes lie in the data block.
struct MakerRecord {
    int DataCount;   // 0 to 256
    int DataDif;     // differing digits tolerated for this maker's data codes
    int DataOffset;  // byte offset of the first data code in DataCodes
};

// Codes are nibble strings: one byte per digit (0 to 15, or 0x2E for "." which matches any
// digit), ended by 0xFF; they lie end to end in their block, in the order of their entry
// indexes. The blocks come from the process heap; a block never allocated stays null.
struct CodeTables {
    char SetDigit = 0;
    int MakerCount = 0;  // 1 to 256 once loaded
    int MDif = 0;
    BYTE* MakerCodes = nullptr;
    BYTE* DataCodes = nullptr;  // every maker's data codes, maker after maker
    MakerRecord* MakerRecords = nullptr;
};

// The program's path with its last four characters replaced by ".ini"; buffer of 260.
// 0 when the path cannot be had, or is too short or too long to name the file.
int GetIniPath(char* Path);
// The entry index of Value (0 to 255) in two characters, no terminator.
void EncodeIndex(int Value, char* Place);
// Writes the nibble string of Text at Place; 0 when Text holds a character that is neither a
// hexadecimal digit nor ".".
int ParseCode(const char* Text, BYTE* Place);
// 1 loaded, 0 refused, -1 no settings path. A refusal leaves the blocks allocated so far in
// Tables for the caller to free.
int LoadCodeTables(CodeTables& Tables);
// Compares the payload with the maker codes, then with the first matching maker's data codes,
// and starts the command line of the first matching data code; a start that fails shows the
// launch failure message.
void MatchFrame(const CodeTables& Tables, const BYTE* Payload, int Length);
// Starts the command line of data code DataIndex of maker MakerIndex, read from the settings
// file now; 1 started, 0 not.
int LaunchCommand(const CodeTables& Tables, int MakerIndex, int DataIndex);
// Frees the blocks that were allocated and sets their pointers to null.
void FreeCodeTables(CodeTables& Tables);
