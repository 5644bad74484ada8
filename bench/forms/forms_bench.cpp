// The code editors on the largest data set (256 maker codes, each with 256 data codes), each
// action beside a plain deep copy of the table it backs up, measured in the same run:
// - binding the set and reloading the maker grid, against copying the maker table with every
//   data table;
// - the maker editor's revert, against the same copy;
// - selecting a maker row (the data editor's commit, binding and reload), against copying one
//   data table;
// - the data editor's commit of 256 rows, against the same copy.
// Goal: each action within three times its baseline.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "bench/support/max_settings.h"
#include "platform/vcl/dialogs_script.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox_script.h"
#include "platform/win32/system.h"
#include "utility/forms/UtilityForms.h"

namespace {

// The utility, headless, started beside the largest one-set file, with set 0 shown in the
// maker editor and its first row in the data editor. Questions are answered Yes.
class Utility {
public:
    Utility() {
        char pattern[] = "/tmp/qvbench.XXXXXX";
        dir_ = ::mkdtemp(pattern);
        qvbench::WriteMaximalSettingsFile(dir_ + "/Quenvar.ini", 1, 256, 256);
        win32::OverrideModuleFileName(dir_ + "/Zolmi.EXE");
        Application->Initialize();
        CreateUtilityForms();
        Application->Run();
        Vantrelix->RCDataList->InputSelect(0);
        MakerCodeForm->DataGrid->InputMouseDown(1, 1);
    }
    ~Utility() {
        Application->DestroyForms();
        win32::OverrideModuleFileName(std::nullopt);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    TRCDataSet& Set() { return Vantrelix->IniData.RCData[0]; }

private:
    std::string dir_;
    vcl::ApplicationScope app_;
    vcl::ScriptedDialogs dialogs_;
    win32::ScriptedMessageBoxes boxes_;
};

// The measured actions, kept apart so that a profiler can count them alone.
template <class Table>
[[gnu::noinline]] void CopyTable(Table& to, const Table& from) {
    to = from;
}

[[gnu::noinline]] void BindSet(TRCDataSet& set) {
    MakerCodeForm->SetDataSet(&set.MDif, &set.MakerMap);
    MakerCodeForm->LinkReLoad(nullptr);
}

[[gnu::noinline]] void RevertMaker() { MakerCodeForm->Button1Click(nullptr); }

[[gnu::noinline]] void ClickMakerRow(int row) { MakerCodeForm->DataGrid->InputMouseDown(1, row); }

[[gnu::noinline]] void CommitData() { DataCodeForm->Link->SaveData(); }

void BM_BaselineCopyMakerTable(benchmark::State& state) {
    Utility u;
    TMakerTable copy = u.Set().MakerMap;
    for (auto _ : state) CopyTable(copy, u.Set().MakerMap);
}

void BM_BindSetAndReloadMakerGrid(benchmark::State& state) {
    Utility u;
    for (auto _ : state) BindSet(u.Set());
    if (MakerCodeForm->DataGrid->RowCount() != 257) state.SkipWithError("set not shown");
}

void BM_MakerRevert(benchmark::State& state) {
    Utility u;
    for (auto _ : state) RevertMaker();
    if (MakerCodeForm->DataGrid->RowCount() != 257) state.SkipWithError("set not shown");
}

void BM_BaselineCopyDataTable(benchmark::State& state) {
    Utility u;
    const TDataTable& table = u.Set().MakerMap.at(0).DataMap;
    TDataTable copy = table;
    for (auto _ : state) CopyTable(copy, table);
}

void BM_SelectMakerRow(benchmark::State& state) {
    Utility u;
    int row = 1;
    for (auto _ : state) ClickMakerRow(row = row == 1 ? 2 : 1);
    if (DataCodeForm->DataGrid->RowCount() != 257) state.SkipWithError("data not shown");
}

void BM_CommitDataRows(benchmark::State& state) {
    Utility u;
    for (auto _ : state) CommitData();
    if (DataCodeForm->EntryCount != 256) state.SkipWithError("not 256 rows");
}

BENCHMARK(BM_BaselineCopyMakerTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindSetAndReloadMakerGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakerRevert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineCopyDataTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectMakerRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitDataRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
