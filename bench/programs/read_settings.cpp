// bench_read_settings FILE: reads the settings file into a document, as the utility does at its
// start, and ends without freeing it, as the utility has not when its window is up.
#include <cstdlib>

#include "utility/settings/QuenvarData.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto* doc = new TQuenvarData;
    std::_Exit(doc->ReadIniFile(argv[1]) == 1 ? 0 : 1);
}
