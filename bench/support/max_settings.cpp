/*
 * Generates synthetic settings text of a chosen size and writes it to disk. EntryIndex turns a
 * position into the two-character index used in key names. MaximalSettingsText builds one string:
 * an [init] section, then for each set a section of maker keys and one data section per maker.
 * WriteMaximalSettingsFile writes that string to a file.
 */
#include "bench/support/max_settings.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qvbench {

// Splits v into its high and low 4-bit halves, high half first; a half below 10 becomes a decimal
// digit. For example, 37 gives halves 2 and 5, so the result is "25".
std::string EntryIndex(int v) {
    auto half = [](int n) { return static_cast<char>(n < 10 ? '0' + n : 0x31 + n); };
    return {half(v / 16), half(v % 16)};
}

std::string MaximalSettingsText(int sets, int makers, int datas) {
    std::string out;
    // The reserve is only a size estimate so appends rarely reallocate; the text may still grow
    // past it.
    out.reserve(static_cast<std::size_t>(sets) * makers * (datas * 150 + 100) + 256);
    char line[512];
    auto add = [&](int n) { out.append(line, static_cast<std::size_t>(n)); };
    // UseRC is sets - 1, the number of the last set, so 16 sets give UseRC=15.
    add(std::snprintf(line, sizeof line,
                      "[init]\nport=3\nUseRC=%d\nTOmode=0\nRPmode=0\nUseWindow=1\n", sets - 1));
    for (int h = 0; h < sets; ++h) {
        // Set numbers 0–9 map to '0'–'9', and 10 and up map to letters, so set 12 has section
        // [RC].
        char digit = static_cast<char>(h < 10 ? '0' + h : 'A' + h - 10);
        add(std::snprintf(line, sizeof line, "[R%c]\nMDif=0\n", digit));
        for (int j = 0; j < makers; ++j) {
            std::string x = EntryIndex(j);
            // Eight-digit maker codes leave eight digits for the data codes.
            add(std::snprintf(line, sizeof line,
                              "MDATA%sL=メーカー %d (set %d)\nMDATA%s=%02X%02XBF%02X\nMDATA%sO=%02X%02XBF%02X\n",
                              x.c_str(), j, h, x.c_str(), h, j, j, x.c_str(), h, j, j));
        }
        // Each set lists all its maker keys in its own section before any per-maker data section,
        // so a set's data sections come after its maker list.
        for (int j = 0; j < makers; ++j) {
            std::string x = EntryIndex(j);
            add(std::snprintf(line, sizeof line, "[R%cDATA%s]\nDataDif=1\n", digit, x.c_str()));
            for (int i = 0; i < datas; ++i) {
                std::string y = EntryIndex(i);
                add(std::snprintf(
                    line, sizeof line,
                    "DATA%sL=ボタン %d\nDATA%sO=%02X%02X..%02X\nDATA%s=%02X%02X%02X%02X\n"
                    "DATA%sS=\"/usr/local/bin/remote-action\" --device tv%d --key %d\n",
                    y.c_str(), i, y.c_str(), i, 255 - i, j, y.c_str(), i, 255 - i, j, h,
                    y.c_str(), h, i));
            }
        }
    }
    return out;
}

void WriteMaximalSettingsFile(const std::string& path, int sets, int makers, int datas) {
    // Binary mode stops newline translation, and trunc replaces any earlier file, so the written
    // bytes match the generated text exactly.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << MaximalSettingsText(sets, makers, datas);
    // A failed write or flush surfaces as an exception naming the path, not as a short file.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace qvbench
