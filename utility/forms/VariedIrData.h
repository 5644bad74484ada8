// The table holder of a code editor: which document table the editor shows (a data set's maker
// table or a maker entry's data table), the two writes through which entries reach it, and the
// one-level temporary backup of it. The tables belong to the settings document; the holder edits
// them in place and owns only its backups.
#pragma once

#include <map>

#include "platform/vcl/sysutils.h"
#include "utility/settings/QuenvarData.h"

using TMakerTable = std::map<int, TRCMakerCodeMap>;
using TDataTable = std::map<int, TRCDataCodeMap>;

class TVariedIrData {
public:
    // Cursors of an editor's walks over the bound table (reload, commit); they carry nothing
    // from one operation to the next.
    TDataTable::iterator DataIter;
    TMakerTable::iterator MakerIter;
    TDataTable DataBackup;
    // Every maker entry with its own data table and DataDif.
    TMakerTable MakerBackup;
    // 0: the bound table is a maker table; otherwise a data table.
    int IsDataTable = 0;
    // Not owned: the document table being edited, of the kind IsDataTable names. It keeps
    // pointing at the last table bound, which may since have gone; only a new binding makes it
    // usable again.
    void* BoundTable = nullptr;

    void Bind(TMakerTable* table);
    void Bind(TDataTable* table);
    // The bound table when it is of that kind, else null.
    TMakerTable* MakerTable() const;
    TDataTable* DataTable() const;

    // A new entry under key, unless the table holds key already: then nothing changes.
    void AddEntry(int key, int index, const AnsiString& label, const AnsiString& code,
                  const AnsiString& originalCode);
    // Writes the entry's fields, creating it first when missing. A data entry's Shell becomes
    // empty; a maker entry keeps its DataDif and data table.
    void StoreEntry(int key, int index, const AnsiString& label, const AnsiString& code,
                    const AnsiString& originalCode);

    // A commit's walk: StoreEntry row by row, each entry looked for first right after the one
    // stored before it (rows mostly come in key order). A data entry's Shell becomes shell.
    void BeginStore();
    void StoreNext(int key, int index, const AnsiString& label, const AnsiString& code,
                   const AnsiString& originalCode, const AnsiString& shell);
    // Erases the entry under key. The entries after it in Index order move up one place, so
    // the table's Index values stay 0 to size - 1: the readers of the settings file stop at the
    // first missing index.
    void EraseEntry(int key);

    int Size() const;
    bool Holds(int key) const;
    // The largest key of the table; -1 when it is empty.
    int LargestKey() const;

    // Deep copies, with every data table and DataDif of a maker table.
    void TakeBackup();
    void RestoreBackup();

private:
    template <class F>
    decltype(auto) Visit(F&& f) const;
};
