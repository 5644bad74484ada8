// A seeded random-mutation loop around a fuzz target, for builds without libFuzzer:
//   fuzz_<target> [--seconds=S] [--runs=N] [--seed=X] [file...]
// With files, runs each of them once (to replay an input). Otherwise mutates the target's seeds
// and the inputs it kept until S seconds or N runs are used up. The same seed and runs give the
// same inputs; when the target fails, the input it failed on is printed.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"

// Declared weak, so the address is null when no sanitizer runtime defines it, and the check in
// main then skips the call.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// Mutated inputs are cut to this many bytes before they run, so repeated inserts cannot grow an
// input without bound.
constexpr std::size_t kMaxInput = 8192;
// The number of pool slots after the seeds that hold kept inputs; once they are full, later kept
// inputs overwrite them in turn.
constexpr std::size_t kKept = 512;

// Global so that the signal handler and the sanitizer's death callback can print the input that
// was running.
std::string gCurrent;

// Bytes outside printable ASCII, and the quote and backslash, print as \xHH, so the output can be
// pasted into a C string; for example "a\n" prints as "a\x0A".
void PrintCurrent() {
    std::fprintf(stderr, "fuzz input (%zu bytes): \"", gCurrent.size());
    for (unsigned char c : gCurrent) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", c);
    }
    std::fprintf(stderr, "\"\n");
}

// Prints the input, then restores the default action and raises the signal again, so the process
// still ends with the same signal.
void OnSignal(int signal) {
    PrintCurrent();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::string ReadWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Run(const std::string& input) {
    // The bytes are stored before the call, so a crash inside the target reports exactly this
    // input.
    gCurrent = input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(gCurrent.data()), gCurrent.size());
}

class Mutator {
public:
    Mutator(std::uint64_t seed, std::vector<std::string> tokens)
        : rng_(seed), tokens_(std::move(tokens)) {}

    // Gives 0 for n == 0 instead of dividing by zero.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }

    // Makes one edit at a position `at` from 0 to size inclusive, so inserts can also append; for
    // example case 8 on "abc" with at = 1 leaves "a".
    void Mutate(std::string& s, const std::vector<std::string>& pool) {
        static const char kSpecial[] = {'\0', '\r', '\n', '=', '[', ']', '"',    ' ',
                                        '\t', ';',  '.',  '0', 'F', 'a', '\x13', '\xFF'};
        std::size_t at = Below(s.size() + 1);
        switch (Below(9)) {
            case 0:
                if (!s.empty()) s[Below(s.size())] ^= static_cast<char>(1 << Below(8));
                break;
            case 1:
                if (!s.empty()) s[Below(s.size())] = static_cast<char>(Below(256));
                break;
            case 2:
                if (!s.empty()) s[Below(s.size())] = kSpecial[Below(sizeof kSpecial)];
                break;
            case 3:
                if (!tokens_.empty()) s.insert(at, tokens_[Below(tokens_.size())]);
                break;
            case 4:
                // Removes 1 to 16 bytes from `at`; erase stops at the end of the string.
                if (at < s.size()) s.erase(at, 1 + Below(16));
                break;
            case 5:
                if (!s.empty()) {
                    std::size_t from = Below(s.size());
                    s.insert(at, s.substr(from, 1 + Below(64)));
                }
                break;
            case 6: {
                // Splices: keeps s up to `at` and appends another pool input from a random offset.
                const std::string& other = pool[Below(pool.size())];
                std::size_t from = Below(other.size() + 1);
                s = s.substr(0, at) + other.substr(from);
                break;
            }
            case 7:
                // Inserts a run of 1 to 300 copies of one special byte.
                s.insert(at, 1 + Below(300), kSpecial[Below(sizeof kSpecial)]);
                break;
            default:
                s.resize(at);
                break;
        }
    }

private:
    std::mt19937_64 rng_;
    std::vector<std::string> tokens_;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    std::uint64_t runs = UINT64_MAX;
    std::uint64_t seed = 1;
    std::vector<const char*> files;
    // Any argument that is not one of the three options is a file to replay; the defaults are 10
    // seconds, no run limit and seed 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::atof(argv[i] + 10);
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::strtoull(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        else
            files.push_back(argv[i]);
    }
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(PrintCurrent);
    for (int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(s, OnSignal);

    // Replay mode runs each file once, with no mutation and no time limit.
    if (!files.empty()) {
        for (const char* f : files) Run(ReadWhole(f));
        return 0;
    }
    std::vector<std::string> pool = qvfuzz::Seeds();
    // The seed count is remembered so that kept inputs go into slots after the seeds and never
    // overwrite a seed.
    const std::size_t seeds = pool.size();
    // Each seed runs once unchanged before any mutation.
    for (const std::string& s : qvfuzz::Seeds()) Run(s);
    Mutator mutator(seed, qvfuzz::Tokens());
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(seconds);
    std::uint64_t run = 0;
    std::size_t next = 0;
    // Stops at whichever comes first, the run count or the time limit, so a short time limit can
    // end the loop before the given runs.
    for (; run < runs && std::chrono::steady_clock::now() - start < limit; ++run) {
        std::string input = pool[mutator.Below(pool.size())];
        // Applies 1 to 4 edits to a copy of one pool entry.
        for (std::size_t n = 1 + mutator.Below(4); n > 0; --n) mutator.Mutate(input, pool);
        if (input.size() > kMaxInput) input.resize(kMaxInput);
        Run(input);
        // Some of what was made is built on later, so that changes add up.
        if (mutator.Below(8) == 0) {
            // With 7 seeds the pool grows to 519 entries; after that, next % 512 replaces slots 7
            // to 518 in turn.
            if (pool.size() < seeds + kKept)
                pool.push_back(input);
            else
                pool[seeds + next++ % kKept] = input;
        }
    }
    // Reached only when no check failed and no signal ended the process.
    std::printf("%llu runs in %.1f s from seed %llu: nothing found\n",
                static_cast<unsigned long long>(run),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                static_cast<unsigned long long>(seed));
    return 0;
}
