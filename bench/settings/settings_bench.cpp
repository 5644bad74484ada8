// Reading and writing the largest settings file, each against the bare cost of its bytes:
// reading a file and splitting it into lines, and writing the same bytes to a new file. A
// third figure shows the floor under the reader: building the same document from texts that
// are in memory already, with no file at all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/max_settings.h"
#include "platform/win32/profile.h"
#include "utility/settings/QuenvarData.h"

namespace {

struct Files {
    std::string dir;
    Files() {
        char pattern[] = "/tmp/qvbench.XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    ~Files() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Source(int sets) {
        std::string path = dir + "/max" + std::to_string(sets) + ".ini";
        if (::access(path.c_str(), F_OK) != 0) qvbench::WriteMaximalSettingsFile(path, sets);
        return path;
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

// Reads the whole file into bytes, whose room is used as it is.
void ReadInto(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    ::fstat(fd, &st);
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
}

std::string Slurp(const std::string& path) {
    std::string bytes;
    ReadInto(path, bytes);
    return bytes;
}

// The bare cost of the bytes: read into a buffer and split into lines. The buffer and the line
// table are made and touched once, before the timing: the reader does not pay the page faults
// of a fresh buffer as large as the file either.
void BM_BaselineReadAndSplit(benchmark::State& state) {
    std::string path = TheFiles().Source(static_cast<int>(state.range(0)));
    std::string bytes;
    ReadInto(path, bytes);
    std::vector<std::string_view> lines(bytes.size() / 8);
    lines.clear();
    for (auto _ : state) {
        ReadInto(path, bytes);
        lines.clear();
        std::string_view rest(bytes);
        while (!rest.empty()) {
            std::size_t nl = rest.find('\n');
            lines.push_back(rest.substr(0, nl));
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        }
        benchmark::DoNotOptimize(lines.data());
        state.counters["lines"] = static_cast<double>(lines.size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ReadIniFile(benchmark::State& state) {
    std::string path = TheFiles().Source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TQuenvarData doc;
        benchmark::DoNotOptimize(doc.ReadIniFile(path.c_str()));
        if (doc.LastRCData != state.range(0) - 1) state.SkipWithError("file not read whole");
        state.PauseTiming();  // freeing the document is not part of reading
        { TQuenvarData gone = std::move(doc); }
        state.ResumeTiming();
    }
    // What the profile layer keeps once the reader is done, against the file's size.
    struct stat st;
    ::stat(path.c_str(), &st);
    state.counters["file_kb"] = static_cast<double>(st.st_size) / 1024;
    state.counters["held_kb"] = static_cast<double>(win32::ProfileBytesHeld()) / 1024;
    state.SetComplexityN(state.range(0));
}

// The reader's document built from the same texts without a file: every entry's texts go
// through one value buffer into new tables, as the reader puts them.
void BM_FloorBuildDocument(benchmark::State& state) {
    TQuenvarData source;
    source.ReadIniFile(TheFiles().Source(static_cast<int>(state.range(0))).c_str());
    char value[260];
    auto text = [&](const std::string& s) {
        std::strncpy(value, s.c_str(), sizeof value - 1);
        value[sizeof value - 1] = '\0';
        return value;
    };
    for (auto _ : state) {
        TQuenvarData doc;
        for (int h = 0; h <= source.LastRCData; ++h) {
            std::map<int, TRCMakerCodeMap> makers;
            for (const auto& [j, m] : source.RCData[h].MakerMap) {
                TRCMakerCodeMap maker;
                maker.Index = j;
                maker.Code = text(m.Code);
                maker.Label = text(m.Label);
                maker.OriginalCode = text(m.OriginalCode);
                maker.DataDif = m.DataDif;
                std::map<int, TRCDataCodeMap> datas;
                for (const auto& [i, d] : m.DataMap) {
                    TRCDataCodeMap data;
                    data.Index = i;
                    data.Code = text(d.Code);
                    data.Shell = text(d.Shell);
                    data.Label = text(d.Label);
                    data.OriginalCode = text(d.OriginalCode);
                    datas.emplace_hint(datas.end(), i, std::move(data));
                }
                maker.DataMap = std::move(datas);
                makers.emplace_hint(makers.end(), j, std::move(maker));
            }
            doc.RCData[h].MakerMap = std::move(makers);
        }
        benchmark::DoNotOptimize(doc.RCData[0].MakerMap.size());
        state.PauseTiming();
        { TQuenvarData gone = std::move(doc); }
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_BaselineWriteBytes(benchmark::State& state) {
    std::string bytes = Slurp(TheFiles().Source(static_cast<int>(state.range(0))));
    std::string out = TheFiles().dir + "/baseline.ini";
    for (auto _ : state) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::fsync(fd);  // the writer makes its file durable before it renames it
        ::close(fd);
    }
    state.SetComplexityN(state.range(0));
}

void BM_WriteIniFile(benchmark::State& state) {
    TQuenvarData doc;
    doc.ReadIniFile(TheFiles().Source(static_cast<int>(state.range(0))).c_str());
    std::string out = TheFiles().dir + "/written.ini";
    for (auto _ : state) {
        if (doc.WriteIniFile(out.c_str()) != 1) state.SkipWithError("write failed");
    }
    state.SetComplexityN(state.range(0));
}

// Data sets of 256 x 256 codes: 1, 4 and 16 (the largest file).
static const int benchmark_iterations =
    std::getenv("QV_BENCH_ITERS") ? std::atoi(std::getenv("QV_BENCH_ITERS")) : 3;
#define SETS \
    Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(benchmark_iterations)
BENCHMARK(BM_BaselineReadAndSplit)->SETS->Complexity(benchmark::oN);
BENCHMARK(BM_ReadIniFile)->SETS->Complexity(benchmark::oN);
BENCHMARK(BM_FloorBuildDocument)->SETS->Complexity(benchmark::oN);
BENCHMARK(BM_BaselineWriteBytes)->SETS->Complexity(benchmark::oN);
BENCHMARK(BM_WriteIniFile)->SETS->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
