#include "utility/forms/VariedIrData.h"

#include <type_traits>

template <class F>
decltype(auto) TVariedIrData::Visit(F&& f) const {
    if (IsDataTable) return f(*static_cast<TDataTable*>(BoundTable));
    return f(*static_cast<TMakerTable*>(BoundTable));
}

void TVariedIrData::Bind(TMakerTable* table) {
    IsDataTable = 0;
    BoundTable = table;
}

void TVariedIrData::Bind(TDataTable* table) {
    IsDataTable = 1;
    BoundTable = table;
}

TMakerTable* TVariedIrData::MakerTable() const {
    return IsDataTable ? nullptr : static_cast<TMakerTable*>(BoundTable);
}

TDataTable* TVariedIrData::DataTable() const {
    return IsDataTable ? static_cast<TDataTable*>(BoundTable) : nullptr;
}

void TVariedIrData::AddEntry(int key, int index, const AnsiString& label, const AnsiString& code,
                             const AnsiString& originalCode) {
    Visit([&](auto& table) {
        auto [at, added] = table.try_emplace(key);
        if (!added) return;
        at->second.Index = index;
        at->second.Label = label;
        at->second.Code = code;
        at->second.OriginalCode = originalCode;
    });
}

void TVariedIrData::StoreEntry(int key, int index, const AnsiString& label, const AnsiString& code,
                               const AnsiString& originalCode) {
    Visit([&](auto& table) {
        auto& entry = table[key];
        entry.Index = index;
        entry.Label = label;
        entry.Code = code;
        entry.OriginalCode = originalCode;
        // A caller with a command line writes it afterwards.
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(table)>, TDataTable>)
            entry.Shell.clear();
    });
}

void TVariedIrData::EraseEntry(int key) {
    Visit([&](auto& table) {
        auto at = table.find(key);
        if (at == table.end()) return;
        const int gone = at->second.Index;
        table.erase(at);
        for (auto& [k, entry] : table)
            if (entry.Index > gone) --entry.Index;
    });
}

int TVariedIrData::Size() const {
    return Visit([](auto& table) { return static_cast<int>(table.size()); });
}

bool TVariedIrData::Holds(int key) const {
    return Visit([key](auto& table) { return table.count(key) != 0; });
}

int TVariedIrData::LargestKey() const {
    return Visit([](auto& table) { return table.empty() ? -1 : table.rbegin()->first; });
}

void TVariedIrData::TakeBackup() {
    if (IsDataTable)
        DataBackup = *DataTable();
    else
        MakerBackup = *MakerTable();
}

void TVariedIrData::RestoreBackup() {
    if (IsDataTable)
        *DataTable() = DataBackup;
    else
        *MakerTable() = MakerBackup;
}
