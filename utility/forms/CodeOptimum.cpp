#include "utility/forms/CodeOptimum.h"

#include <algorithm>
#include <string_view>

namespace codecheck {
namespace {

bool Agree(char a, char b) { return a == b || a == '.' || b == '.'; }

// Whether A and B agree over their common length, compared from its end backwards.
bool Overlap(const std::string& A, const std::string& B) {
    for (std::size_t p = std::min(A.size(), B.size()); p > 0; --p)
        if (!Agree(A[p - 1], B[p - 1])) return false;
    return true;
}

constexpr std::string_view kPairJoint = "] と [";
constexpr std::string_view kPairEnd = "] が重複しています\n";

}  // namespace

std::string FindDuplicates(const std::vector<std::string>& Codes) {
    // Which pairs overlap first, so that the report, megabytes for a full table of equal codes,
    // is made in one piece.
    std::vector<bool> overlaps;
    std::size_t size = 0;
    for (std::size_t r = Codes.size(); r-- > 1;) {
        for (std::size_t c = r; c-- > 0;) {
            overlaps.push_back(Overlap(Codes[r], Codes[c]));
            if (overlaps.back())
                size += 1 + Codes[r].size() + kPairJoint.size() + Codes[c].size() + kPairEnd.size();
        }
    }
    std::string report;
    report.reserve(size);
    auto overlap = overlaps.begin();
    for (std::size_t r = Codes.size(); r-- > 1;) {
        for (std::size_t c = r; c-- > 0;) {
            if (!*overlap++) continue;
            report += '[';
            report += Codes[r];
            report += kPairJoint;
            report += Codes[c];
            report += kPairEnd;
        }
    }
    return report;
}

std::string DuplicateMessage(const std::string& Report) {
    return Report.empty() ? "重複したCodeはありませんでした" : Report;
}

OptimizedCodes OptimizeCodes(const std::vector<std::string>& Codes,
                             const std::vector<std::string>& OriginalCodes) {
    // Every row is compared with the codes as they stood before the run, never with a pattern
    // made earlier in it: the input is the snapshot.
    const std::vector<std::string>& snapshot = Codes;
    const std::size_t n = snapshot.size();
    OptimizedCodes out{Codes, OriginalCodes, std::vector<bool>(n, false)};
    out.OriginalCode.resize(n);

    std::string pattern;
    std::vector<XMatchType> counts;
    DifferenceMap differences;
    for (std::size_t row = n; row-- > 0;) {
        const std::string& A = snapshot[row];
        pattern.assign(A.size(), '.');
        counts.clear();
        for (std::size_t p = 1; p <= A.size(); ++p)
            counts.push_back({static_cast<std::int32_t>(p), 0});
        differences.clear();

        for (std::size_t other = n; other-- > 0;) {
            if (other == row) continue;
            std::string B = snapshot[other];
            std::int32_t d = 0;
            for (std::size_t p = std::min(A.size(), B.size()); p > 0; --p) {
                if (Agree(A[p - 1], B[p - 1])) {
                    B[p - 1] = '.';
                } else {
                    ++d;
                    ++counts[p - 1].DiffCount;
                }
            }
            differences.emplace(d, std::move(B));
        }
        differences.erase(0);
        if (differences.empty()) continue;

        // Falling count, and rising position among equal counts: a stable sort run from the
        // last entry to the first.
        std::stable_sort(counts.rbegin(), counts.rend());

        while (!differences.empty()) {
            // The code with the fewest differences, the highest row first among equals, and
            // the most telling position at which it differs from A.
            auto closest = differences.begin();
            auto chosen = std::find_if(counts.begin(), counts.end(), [&](const XMatchType& c) {
                return DiffersAt(c.Position)(*closest);
            });
            differences.erase(closest);
            // Every code left differs from A within A's length, so a position is always found.
            if (chosen == counts.end()) continue;
            const std::int32_t P = chosen->Position;
            pattern[static_cast<std::size_t>(P) - 1] = A[static_cast<std::size_t>(P) - 1];
            // The pattern now tells A from every code that differs from it at P.
            std::erase_if(differences, DiffersAt(P));
        }

        if (out.OriginalCode[row].empty()) out.OriginalCode[row] = A;
        out.Code[row] = pattern;
        out.Changed[row] = true;
    }
    return out;
}

std::vector<std::string> ColumnTexts(const TStringGrid& Grid, int ACol) {
    std::vector<std::string> texts;
    for (int r = 1; r < Grid.RowCount(); ++r) texts.push_back(Grid.Cells(ACol, r));
    return texts;
}

std::string FindDuplicates(const TStringGrid& Grid, int CodeCol) {
    return FindDuplicates(ColumnTexts(Grid, CodeCol));
}

void OptimizeCodes(TStringGrid& Grid, int CodeCol, int OriginalCodeCol) {
    OptimizedCodes result =
        OptimizeCodes(ColumnTexts(Grid, CodeCol), ColumnTexts(Grid, OriginalCodeCol));
    // From the last row up, the OriginalCode cell before the Code cell, as the rows are treated.
    for (std::size_t i = result.Code.size(); i-- > 0;) {
        if (!result.Changed[i]) continue;
        const int row = static_cast<int>(i) + 1;
        if (Grid.Cells(OriginalCodeCol, row) != result.OriginalCode[i])
            Grid.SetCells(OriginalCodeCol, row, result.OriginalCode[i]);
        Grid.SetCells(CodeCol, row, result.Code[i]);
    }
}

}  // namespace codecheck
