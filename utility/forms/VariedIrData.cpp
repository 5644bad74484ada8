/*
 * Holds one document table, either a maker table or a data table, as an untyped pointer plus a
 * kind flag, and sends each operation to the right map type through Visit. Entries arrive three
 * ways: AddEntry adds only new keys, StoreEntry does a single write, and the BeginStore/StoreNext
 * walk passes a moving hint so that rows in key order go in cheaply. EraseEntry keeps Index values
 * dense. TakeBackup and RestoreBackup copy between the bound table and the holder's own backup of
 * the same kind through CopyTable. Every operation works on the table of the last Bind, so Bind
 * has to come first.
 */
#include "utility/forms/VariedIrData.h"

#include <type_traits>

namespace {

void CopyEntry(TRCDataCodeMap& to, const TRCDataCodeMap& from) { to = from; }
// Declared before the template so that the maker overload below finds it when it copies its nested
// data table.
void CopyTable(TDataTable& to, const TDataTable& from);

// Copied field by field so that the nested data table also goes through CopyTable and keeps its
// entries in place when the keys match.
void CopyEntry(TRCMakerCodeMap& to, const TRCMakerCodeMap& from) {
    to.Index = from.Index;
    to.Label = from.Label;
    to.Code = from.Code;
    to.OriginalCode = from.OriginalCode;
    to.DataDif = from.DataDif;
    CopyTable(to.DataMap, from.DataMap);
}

// A deep copy. Into a table with the same keys (a backup taken again, a revert after a
// revert) each entry is assigned where it stands, so the texts keep their storage.
template <class Table>
void CopyTable(Table& to, const Table& from) {
    // Entries pair up one to one only when the sizes are equal, which also keeps at inside its map
    // while source is. For example, to {1,2,3} and from {1,2,4}: keys 1 and 2 are assigned, the
    // walk stops at 3 against 4, and the whole map is then replaced.
    if (to.size() == from.size()) {
        auto at = to.begin();
        auto source = from.begin();
        for (; source != from.end() && at->first == source->first; ++at, ++source)
            CopyEntry(at->second, source->second);
        if (source == from.end()) return;
    }
    to = from;
}

// The explicit template argument is needed because a plain call would pick this non-template
// overload again and recurse forever.
void CopyTable(TDataTable& to, const TDataTable& from) { CopyTable<TDataTable>(to, from); }

}  // namespace

// Each lambda is instantiated for both table types, so its body must compile for both, and with
// decltype(auto) both calls must return the same type.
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

namespace {

// Writes the entry's texts and Index; the entry is created when missing, looked for at cursor
// first, and cursor moves past it.
template <class Table>
auto& StoreAt(Table& table, typename Table::iterator& cursor, int key, int index,
              const AnsiString& label, const AnsiString& code, const AnsiString& originalCode) {
    // The hinted try_emplace finds or creates the entry. Moving cursor just past it lets the next
    // key in ascending order be looked for right there.
    auto at = table.try_emplace(cursor, key);
    cursor = std::next(at);
    auto& entry = at->second;
    entry.Index = index;
    entry.Label = label;
    entry.Code = code;
    entry.OriginalCode = originalCode;
    return entry;
}

}  // namespace

void TVariedIrData::StoreEntry(int key, int index, const AnsiString& label, const AnsiString& code,
                               const AnsiString& originalCode) {
    if (TDataTable* data = DataTable()) {
        // With end() as the hint, a key larger than all others goes in at the back. Any other key
        // gets an ordinary lookup.
        auto cursor = data->end();
        // A caller with a command line writes it afterwards.
        StoreAt(*data, cursor, key, index, label, code, originalCode).Shell.clear();
    } else {
        auto cursor = MakerTable()->end();
        StoreAt(*MakerTable(), cursor, key, index, label, code, originalCode);
    }
}

// Must be called before each walk of StoreNext calls. It resets only the cursor of the bound kind.
void TVariedIrData::BeginStore() {
    if (IsDataTable)
        DataIter = DataTable()->begin();
    else
        MakerIter = MakerTable()->begin();
}

void TVariedIrData::StoreNext(int key, int index, const AnsiString& label, const AnsiString& code,
                              const AnsiString& originalCode, const AnsiString& shell) {
    if (TDataTable* data = DataTable())
        StoreAt(*data, DataIter, key, index, label, code, originalCode).Shell = shell;
    else
        StoreAt(*MakerTable(), MakerIter, key, index, label, code, originalCode);
}

// For example, with Index values 0,1,2,3, erasing the entry with Index 1 turns the former 2 and 3
// into 1 and 2. The keys do not change, and the whole table is walked.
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

// rbegin is the largest key because std::map keeps its keys in ascending order.
int TVariedIrData::LargestKey() const {
    return Visit([](auto& table) { return table.empty() ? -1 : table.rbegin()->first; });
}

// There is one backup per kind. Taking a backup of one kind leaves the other kind's backup as it
// was.
void TVariedIrData::TakeBackup() {
    if (IsDataTable)
        CopyTable(DataBackup, *DataTable());
    else
        CopyTable(MakerBackup, *MakerTable());
}

// The backup is not emptied, so the same state can be restored again.
void TVariedIrData::RestoreBackup() {
    if (IsDataTable)
        CopyTable(*DataTable(), DataBackup);
    else
        CopyTable(*MakerTable(), MakerBackup);
}
