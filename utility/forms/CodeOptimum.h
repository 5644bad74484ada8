// What both code editors do alike over the Code column of their grids: the report of codes
// that overlap, and the optimiser that turns each code into a wildcard pattern keeping only the
// digits that tell it apart from the other codes. The work is done on plain lists of texts, row
// 1 first; the grid functions read and write a grid's columns around it.
//
// Two codes agree at a position when their characters there are the same byte or either is
// "."; they are compared over their common length only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/grids.h"

namespace codecheck {

// One character position of the code being optimised (from 1) and how many of the other codes
// differ from it there. Ordered by DiffCount alone.
struct XMatchType {
    std::int32_t Position;
    std::int32_t DiffCount;

    bool operator<(const XMatchType& other) const { return DiffCount < other.DiffCount; }
};

// Other codes by how many positions they differ at, each masked: "." wherever it agrees with
// the code being optimised. Equal keys keep the order in which they went in.
using DifferenceMap = std::multimap<std::int32_t, std::string>;

// Holds for an entry whose masked code reaches Position and is not "." there.
struct DiffersAt {
    std::int32_t Position;

    explicit DiffersAt(std::int32_t position) : Position(position) {}
    bool operator()(const DifferenceMap::value_type& entry) const {
        const std::string& masked = entry.second;
        return Position >= 1 && static_cast<std::size_t>(Position) <= masked.size() &&
               masked[static_cast<std::size_t>(Position) - 1] != '.';
    }
};

// One line "[A] と [B] が重複しています\n" per overlapping pair, A the later row's code; pairs
// from the last row down, each with its earlier rows from the nearest up. Empty when none.
std::string FindDuplicates(const std::vector<std::string>& Codes);

// What the editor shows for a report: the report, or the word that there was nothing to report.
std::string DuplicateMessage(const std::string& Report);

// The cells an optimiser run leaves, one entry per row, row 1 first. A changed row has its
// pattern as Code and, when its OriginalCode was empty, its former code there; every other row
// keeps both texts.
struct OptimizedCodes {
    std::vector<std::string> Code;
    std::vector<std::string> OriginalCode;
    std::vector<bool> Changed;
};

// Codes and OriginalCodes are the texts of the same rows, as many of each.
OptimizedCodes OptimizeCodes(const std::vector<std::string>& Codes,
                             const std::vector<std::string>& OriginalCodes);

// The texts of a column over the data rows 1 to RowCount - 1, as the grid shows them now.
std::vector<std::string> ColumnTexts(const TStringGrid& Grid, int ACol);

// The report over the grid's Code column; the grid is only read.
std::string FindDuplicates(const TStringGrid& Grid, int CodeCol);

// Runs the optimiser over the grid's Code column and writes the Code and OriginalCode cells of
// the rows it changes; no other cell is touched.
void OptimizeCodes(TStringGrid& Grid, int CodeCol, int OriginalCodeCol);

}  // namespace codecheck
