// The receiver's loader and matcher on any settings file: a load is refused or gives tables that
// keep their invariants (codes of an even number of digits, at least two, each a digit or ".",
// ended by the end mark, inside their blocks), and matching payloads of every accepted length
// against them stays inside the blocks. The settings file is emptied before the matching, so a
// match reads no command line and starts no program.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/heap.h"
#include "platform/win32/messagebox_script.h"
#include "platform/win32/system.h"
#include "receiver/CodeTables.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/temp_dir.h"

namespace {

// Walks count codes from block on; gives the bytes they take.
std::size_t CheckCodes(const BYTE* block, int count, std::size_t room, int mostDigits) {
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        int digits = 0;
        while (at < room && block[at] != 0xFF) {
            QV_FUZZ_CHECK(block[at] <= 15 || block[at] == 0x2E, "a code digit is a digit or \".\"");
            ++digits;
            ++at;
        }
        QV_FUZZ_CHECK(at < room, "a code ends inside its block");
        QV_FUZZ_CHECK(digits >= 2 && digits % 2 == 0 && digits <= mostDigits,
                      "a code has an even number of digits within its limit");
        ++at;
    }
    return at;
}

// Payloads that reach the data codes: the first digits of a maker code and of one of its data
// codes ("." as 0), then bytes of the input.
std::vector<BYTE> PayloadFor(const BYTE* maker, const BYTE* data, const std::string& input,
                             int length) {
    std::vector<BYTE> payload;
    auto put = [&](const BYTE* code) {
        for (; code && code[0] != 0xFF && static_cast<int>(payload.size()) < length; code += 2)
            payload.push_back(static_cast<BYTE>(((code[0] & 15) << 4) | (code[1] & 15)));
    };
    put(maker);
    put(data);
    for (std::size_t i = 0; static_cast<int>(payload.size()) < length; ++i)
        payload.push_back(input.empty() ? 0 : static_cast<BYTE>(input[i % input.size()]));
    return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static win32::ScriptedMessageBoxes boxes;
    const std::string folder = qvfuzz::Folder();
    win32::OverrideModuleFileName(folder + "/Quenvar.exe");
    const std::string ini = folder + "/Quenvar.ini";
    const std::string input(reinterpret_cast<const char*>(data), size);
    qvtest::WriteFile(ini, input);

    CodeTables tables;
    int loaded = LoadCodeTables(tables);
    QV_FUZZ_CHECK(loaded == 0 || loaded == 1, "a load is taken or refused");
    if (loaded == 1) {
        HANDLE heap = GetProcessHeap();
        QV_FUZZ_CHECK(tables.MakerCount >= 1 && tables.MakerCount <= 256, "1 to 256 makers");
        QV_FUZZ_CHECK(tables.MDif != -1, "MDif is there");
        CheckCodes(tables.MakerCodes, tables.MakerCount, HeapSize(heap, 0, tables.MakerCodes), 28);
        const std::size_t dataRoom = tables.DataCodes ? HeapSize(heap, 0, tables.DataCodes) : 0;
        std::size_t offset = 0;
        for (int m = 0; m < tables.MakerCount; ++m) {
            const MakerRecord& r = tables.MakerRecords[m];
            QV_FUZZ_CHECK(r.DataCount >= 0 && r.DataCount <= 256 && r.DataDif != -1,
                          "a maker record is whole");
            QV_FUZZ_CHECK(static_cast<std::size_t>(r.DataOffset) == offset,
                          "a maker's data codes follow the last maker's");
            offset += CheckCodes(tables.DataCodes + r.DataOffset, r.DataCount,
                                 dataRoom - static_cast<std::size_t>(r.DataOffset), 32);
        }
        QV_FUZZ_CHECK(offset == dataRoom, "the data block is shrunk to the codes");

        qvtest::WriteFile(ini, "");
        const BYTE* firstData = tables.MakerRecords[0].DataCount > 0 ? tables.DataCodes : nullptr;
        for (int length = 10; length <= 16; ++length) {
            for (const BYTE* d : {firstData, static_cast<const BYTE*>(nullptr)}) {
                auto payload = PayloadFor(tables.MakerCodes, d, input, length);
                MatchFrame(tables, payload.data(), length);
            }
        }
    }
    FreeCodeTables(tables);
    boxes.Clear();
    return 0;
}

namespace qvfuzz {

std::vector<std::string> Seeds() {
    return {
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40BF\nMDATA01=4.BF\nMDATA02=5ebf\nMDATA03=..\n"
        "[R0DATA00]\nDataDif=0\nDATA00=01FE\nDATA00S=x\nDATA01=02fd\nDATA02=0.F.\n"
        "[R0DATA01]\nDataDif=0\nDATA00=0102\n[R0DATA02]\nDataDif=1\nDATA00=1234\n"
        "[R0DATA03]\nDataDif=0\nDATA00=ABCDEF0123456789ABCDEF0123456789\n",
        "[init]\r\nUseRC=266\r\n[RA]\r\nMDif=2\r\nMDATA00=" + std::string(30, '1') +
            "\r\n[RADATA00]\r\nDataDif=-2\r\nDATA00=" + std::string(40, '2') + "\r\n",
        std::string("[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=40\nMDATA01=4\0BF\n"
                    "[R0DATA00]\nDataDif=0\nDATA00=0102\nDATA01=AB\0CD\n",
                    97),
        "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=10\nMDATA0;=11\nMDATA0==12\nMDATA0<=13\n"
        "[R0DATA00]\nDataDif=0\n[R0DATA0;]\nDataDif=0\nDATA0==\"..\"\n[R0DATA0=]\nDataDif=0\n"
        "[R0DATA0<]\nDataDif=0\nDATA00=  4G  \n",
    };
}

std::vector<std::string> Tokens() {
    return {"[init]\n", "UseRC=0\n", "[R0]\n",       "MDif=0\n",     "MDATA00=",
            "MDATA01=", "MDATA0==",  "[R0DATA00]\n", "[R0DATA01]\n", "DataDif=0\n",
            "DATA00=",  "DATA01=",   "DATA0==",      "\n",           "\r\n",
            "=",        ".",         "FF",           "0a",           std::string(1, '\0'),
            "\"",       " "};
}

}  // namespace qvfuzz
