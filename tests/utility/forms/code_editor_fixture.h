// The two code editors as a user meets them: the utility started beside a settings file whose
// first data set is written here by hand, a set chosen in the main window, rows clicked and
// typed into; and how to read back what the grids show and what the document holds.
#pragma once

#include <string>
#include <vector>

#include "tests/utility/forms/zolmi_fixture.h"

namespace zolmitest {

struct IniDataCode {
    std::string label, code, shell;
};

struct IniMaker {
    std::string label, code;
    std::vector<IniDataCode> datas;
    int dataDif = 0;
};

// The key of entry position i ("00" to "@@"), as the settings file names it.
inline std::string EntryKey(int i) {
    char place[2];
    TQuenvarData().EncodeIndex(i, place);
    return {place[0], place[1]};
}

// A settings file with one data set (MDif mdif) holding these makers, and `emptySets` empty
// sets after it.
inline std::string IniOf(const std::vector<IniMaker>& makers, int mdif = 0, int emptySets = 0) {
    std::string text = "[init]\nport=3\nUseRC=0\n[R0]\nMDif=" + std::to_string(mdif) + "\n";
    for (std::size_t j = 0; j < makers.size(); ++j) {
        const std::string x = EntryKey(static_cast<int>(j));
        text += "MDATA" + x + "L=" + makers[j].label + "\nMDATA" + x + "=" + makers[j].code +
                "\nMDATA" + x + "O=" + makers[j].code + "\n";
    }
    for (std::size_t j = 0; j < makers.size(); ++j) {
        text += "[R0DATA" + EntryKey(static_cast<int>(j)) +
                "]\nDataDif=" + std::to_string(makers[j].dataDif) + "\n";
        for (std::size_t i = 0; i < makers[j].datas.size(); ++i) {
            const IniDataCode& d = makers[j].datas[i];
            const std::string y = EntryKey(static_cast<int>(i));
            text += "DATA" + y + "L=" + d.label + "\nDATA" + y + "=" + d.code + "\nDATA" + y +
                    "O=" + d.code + "\nDATA" + y + "S=" + d.shell + "\n";
        }
    }
    for (int h = 1; h <= emptySets; ++h) text += "[R" + std::to_string(h) + "]\nMDif=0\n";
    return text;
}

// Three makers "m0".."m2" with codes "A0".."A2", each with three data codes "d0".."d2" of
// codes "10".."12" and command lines "run <maker> <data>".
inline std::vector<IniMaker> ThreeByThree() {
    std::vector<IniMaker> makers;
    for (int j = 0; j < 3; ++j) {
        IniMaker m{"m" + std::to_string(j), "A" + std::to_string(j), {}, j};
        for (int i = 0; i < 3; ++i)
            m.datas.push_back({"d" + std::to_string(i), "1" + std::to_string(i),
                               "run " + std::to_string(j) + " " + std::to_string(i)});
        makers.push_back(m);
    }
    return makers;
}

using Texts = std::vector<std::string>;
using E = TCodeEditorForm;

class CodeEditorFixture : public ZolmiFixture {
protected:
    static TMakerCodeForm& M() { return *MakerCodeForm; }
    static TDataCodeForm& D() { return *DataCodeForm; }
    static TQuenvarData& Doc() { return Vantrelix->IniData; }
    static TMakerTable& Makers(int set = 0) { return Doc().RCData[set].MakerMap; }
    static TDataTable& Datas(int maker, int set = 0) { return Makers(set).at(maker).DataMap; }

    // The utility on this file, with data set 0 shown in the maker editor.
    void StartWith(const std::string& ini) {
        Start(ini);
        Vantrelix->RCDataList->InputSelect(0);
    }

    // Each data row as "label|code|original" (and "|shell"), field by field wherever the
    // columns have been dragged.
    static Texts Rows(const TCodeEditorForm& f) {
        Texts rows;
        for (int r = 1; r < f.DataGrid->RowCount(); ++r) {
            std::string row;
            for (std::size_t i = 0; i < f.ColumnIndex.size(); ++i)
                row += (i ? "|" : "") + f.DataGrid->Cells(f.ColumnIndex[i], r);
            rows.push_back(row);
        }
        return rows;
    }

    // Each entry in key order as "key:Index:label|code|original" (and "|shell").
    template <class Table>
    static Texts Entries(const Table& table) {
        Texts entries;
        for (const auto& [key, e] : table) {
            std::string text = std::to_string(key) + ":" + std::to_string(e.Index) + ":" + e.Label +
                               "|" + e.Code + "|" + e.OriginalCode;
            if constexpr (std::is_same_v<Table, TDataTable>) text += "|" + e.Shell;
            entries.push_back(text);
        }
        return entries;
    }

    // What the user sees after saving and reading the file again: each entry's texts in
    // Index order.
    template <class Table>
    static Texts InIndexOrder(const Table& table) {
        Texts texts(table.size());
        for (const auto& [key, e] : table) {
            const auto at = static_cast<std::size_t>(e.Index);
            if (at >= texts.size()) return {"Index out of range: " + std::to_string(e.Index)};
            texts[at] = e.Label + "|" + e.Code;
        }
        return texts;
    }

    // A click on a data cell of the editor's grid.
    static void Click(TCodeEditorForm& f, int row, int col = 1) {
        f.DataGrid->InputMouseDown(col, row);
    }

    // Types text into the field's cell of the row in place of what it held, one key at a
    // time, as the user does (a character of several bytes in one piece); the edit stays open.
    static void Type(TCodeEditorForm& f, int row, int field, const std::string& text) {
        Click(f, row, f.ColumnIndex[static_cast<std::size_t>(field)]);
        // A click on the current cell opens its editor with the text in it: select and delete.
        if (f.DataGrid->EditorMode()) f.DataGrid->InputEditText("");
        for (std::size_t at = 0, n; at < text.size(); at += n) {
            n = 1;
            while (at + n < text.size() &&
                   (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
                ++n;
            f.DataGrid->InputTypeText(text.substr(at, n));
        }
    }

    // Types into the cell and ends the edit with Tab (Shift+Tab in the last column), as the
    // user does; the current cell stays in the row.
    static void Enter(TCodeEditorForm& f, int row, int field, const std::string& text) {
        Type(f, row, field, text);
        const bool last = f.DataGrid->Col() == f.DataGrid->ColCount() - 1;
        f.DataGrid->InputKeyDown(VK_TAB, last ? TShiftState{ssShift} : TShiftState{});
    }

    static void Save() { Vantrelix->Button8->InputClick(); }
    static void Reload() { Vantrelix->Button9->InputClick(); }
};

}  // namespace zolmitest
