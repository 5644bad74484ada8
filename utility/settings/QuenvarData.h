// The settings document: the utility's whole model of Quenvar.ini.
#pragma once

#include <map>
#include <string>

class TDataCodeMap {
public:
    int Index = 0;
    std::string Label;
    std::string Code;
    std::string OriginalCode;
};

class TRCDataCodeMap : public TDataCodeMap {
public:
    std::string Shell;
};

class TRCMakerCodeMap : public TDataCodeMap {
public:
    int DataDif = 0;
    std::map<int, TRCDataCodeMap> DataMap;
};

using DataCodeValue = std::map<int, TRCDataCodeMap>::value_type;
using MakerCodeValue = std::map<int, TRCMakerCodeMap>::value_type;

class TRCDataSet {
public:
    int MDif = 0;
    std::map<int, TRCMakerCodeMap> MakerMap;
};

class TQuenvarData {
public:
    TRCDataSet RCData[17];
    int LastRCData = 0;
    // The list position of the port after a read; the COM number while the main window saves.
    int Port = 0;
    int UseRC = 0;
    int TOmode = 0;
    int RPmode = 0;
    int UseWindow = 0;

    // 1 read (also when the file is missing), 0 when the default file's path cannot be had.
    int ReadIniFile(const char* FileName);
    // 1 written, 0 failure; a failure leaves the old file as it was.
    int WriteIniFile(const char* FileName);
    // The program's path with its last nine characters replaced by "Quenvar.ini"; buffer of
    // 260. 0 when the path cannot be had or leaves no room for the name.
    int GetIniFileName(char* FileName);
    // The entry index of Value in two characters, no terminator.
    void EncodeIndex(int Value, char* Place);
    void ClearAll();
    // 1 when every character is "." or a hexadecimal digit (the empty text too).
    int IsValidCode(std::string Code);
};
