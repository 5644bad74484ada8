// What both code editors do alike over the Code column of their grids: the report of codes
// that overlap, and the optimiser that turns each code into a wildcard pattern keeping only the
// digits that tell it apart from the other codes. The work is done on plain lists of texts, row
// 1 first; the grid functions read and write a grid's columns around it.
//
// Two codes agree at a position when their characters there are the same byte or either is
// "."; they are compared over their common length only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
// the code being optimised. Ordered by key; equal keys keep the order in which they went in, so
// the first entry is the code with the fewest differences that went in first. One bucket a key
// over one buffer of texts rather than a tree of strings: a run over a full table makes tens of
// thousands of entries, and the buffers keep their room from one code to the next.
class DifferenceMap {
public:
    bool Empty() const { return count_ == 0; }
    void Clear();
    // A copy of code to be masked in place, then put in by Insert; valid until the next call.
    char* NewEntry(std::string_view code);
    // Puts the text of the last NewEntry in under key.
    void Insert(std::int32_t key);
    void Erase(std::int32_t key);
    // The masked code of the first entry; the map must not be empty.
    std::string_view Front() const;
    void EraseFront();
    // Removes every entry whose masked code meets pred; the others keep their order.
    template <class Pred>
    void EraseIf(Pred pred) {
        for (Bucket& b : buckets_) {
            std::size_t kept = 0;
            for (std::size_t i = b.head; i < b.size; ++i)
                if (!pred(Text(b.entries[i]))) b.entries[kept++] = b.entries[i];
            count_ -= b.size - b.head - kept;
            b.head = 0;
            b.size = kept;
        }
    }

private:
    struct Span {
        std::size_t offset;
        std::size_t size;
    };
    struct Bucket {
        std::vector<Span> entries;  // live from head to size
        std::size_t head = 0;
        std::size_t size = 0;
    };
    std::string_view Text(Span s) const { return {texts_.data() + s.offset, s.size}; }

    std::string texts_;
    Span last_{0, 0};
    std::vector<Bucket> buckets_;
    std::size_t count_ = 0;
};

// Holds for a masked code that reaches Position and is not "." there.
struct DiffersAt {
    std::int32_t Position;

    explicit DiffersAt(std::int32_t position) : Position(position) {}
    bool operator()(std::string_view masked) const {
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
