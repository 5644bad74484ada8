// What a fuzz target gives: the libFuzzer entry, and seeds and tokens for the mutation loop
// that drives it where libFuzzer is not at hand (the gcc builds of CI).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace qvfuzz {

// Inputs to start from.
std::vector<std::string> Seeds();
// Pieces that mean something to the target, for mutations to insert.
std::vector<std::string> Tokens();

}  // namespace qvfuzz

// A property of the target that does not hold: says which, and ends the run as a crash would.
#define QV_FUZZ_CHECK(condition, what)                            \
    do {                                                          \
        if (!(condition)) qvfuzz::Fail(what, __FILE__, __LINE__); \
    } while (false)

namespace qvfuzz {
[[noreturn]] void Fail(const char* what, const char* file, int line);
// A folder of the process's own for the target's files, removed at its end.
const std::string& Folder();
}  // namespace qvfuzz
