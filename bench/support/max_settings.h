// Settings files of the largest shape the programs accept, for benchmarks.
#pragma once

#include <string>

namespace qvbench {

// Writes a settings file as the utility writes it: `sets` data sets of `makers` maker codes
// with `datas` data codes each, every entry with a label, an original code and (data codes) a
// command line of realistic length. UseRC names the last set.
void WriteMaximalSettingsFile(const std::string& path, int sets = 16, int makers = 256,
                              int datas = 256);

// The same text, without writing it.
std::string MaximalSettingsText(int sets = 16, int makers = 256, int datas = 256);

// The entry index of an entry position, as stored in key names.
std::string EntryIndex(int v);

}  // namespace qvbench
