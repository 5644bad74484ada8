#include "utility/forms/CodeOptimum.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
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

// Eight digits at a time: in each byte of these words lies one character.
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
constexpr std::uint64_t kDots = 0x2e2e2e2e2e2e2e2eULL;
static_assert(std::endian::native == std::endian::little, "byte k of a word is character k");

// The high bit of each byte that is not zero.
std::uint64_t NonZeroBytes(std::uint64_t v) { return (((v & kLow7) + kLow7) | v) & kHigh; }

// Masks the other code b against a over their common length: "." where they agree. Adds one to
// lanes (eight byte counters a word, one a position) and to the result for every position where
// they differ.
std::int32_t MaskAgainst(const char* a, char* b, std::size_t common, std::uint64_t* lanes,
                         std::int32_t* tail) {
    std::int32_t d = 0;
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const std::uint64_t differ =
            NonZeroBytes(x ^ y) & NonZeroBytes(x ^ kDots) & NonZeroBytes(y ^ kDots);
        const std::uint64_t keep = (differ >> 7) * 0xFF;
        y = (y & keep) | (kDots & ~keep);
        std::memcpy(b + i, &y, 8);
        d += std::popcount(differ);
        lanes[i / 8] += differ >> 7;
    }
    for (; i < common; ++i) {
        const char x = a[i], y = b[i];
        const bool differ = (x != y) & (x != '.') & (y != '.');
        b[i] = differ ? y : '.';
        d += differ;
        tail[i] += differ;
    }
    return d;
}

// Adds the byte counters to the counts of their positions and empties them.
void DrainLanes(std::vector<std::uint64_t>& lanes, std::vector<std::int32_t>& counted) {
    for (std::size_t w = 0; w < lanes.size(); ++w) {
        for (std::size_t k = 0; k < 8; ++k)
            counted[w * 8 + k] += static_cast<std::int32_t>((lanes[w] >> (8 * k)) & 0xFF);
        lanes[w] = 0;
    }
}

constexpr std::string_view kPairJoint = "] と [";
constexpr std::string_view kPairEnd = "] が重複しています\n";

}  // namespace

void DifferenceMap::Clear() {
    for (Bucket& b : buckets_) b.head = b.size = 0;
    texts_.clear();
    count_ = 0;
}

char* DifferenceMap::NewEntry(std::string_view code) {
    last_ = {texts_.size(), code.size()};
    texts_.append(code);
    return texts_.data() + last_.offset;
}

void DifferenceMap::Insert(std::int32_t key) {
    const auto k = static_cast<std::size_t>(key);
    if (k >= buckets_.size()) buckets_.resize(k + 1);
    Bucket& b = buckets_[k];
    if (b.size == b.entries.size())
        b.entries.push_back(last_);
    else
        b.entries[b.size] = last_;
    ++b.size;
    ++count_;
}

void DifferenceMap::Erase(std::int32_t key) {
    const auto k = static_cast<std::size_t>(key);
    if (k >= buckets_.size()) return;
    count_ -= buckets_[k].size - buckets_[k].head;
    buckets_[k].head = buckets_[k].size = 0;
}

std::string_view DifferenceMap::Front() const {
    for (const Bucket& b : buckets_)
        if (b.head < b.size) return Text(b.entries[b.head]);
    throw std::logic_error("no entry in an empty difference map");
}

void DifferenceMap::EraseFront() {
    for (Bucket& b : buckets_)
        if (b.head < b.size) {
            ++b.head;
            --count_;
            return;
        }
}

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
    std::vector<std::int32_t> differing;
    std::vector<std::uint64_t> lanes;
    DifferenceMap differences;
    for (std::size_t row = n; row-- > 0;) {
        const std::string& A = snapshot[row];
        pattern.assign(A.size(), '.');
        differing.assign(A.size(), 0);
        lanes.assign(A.size() / 8, 0);
        differences.Clear();
        int laneRounds = 0;

        for (std::size_t other = n; other-- > 0;) {
            if (other == row) continue;
            const std::string& other_code = snapshot[other];
            char* b = differences.NewEntry(other_code);
            const std::size_t common = std::min(A.size(), other_code.size());
            const std::int32_t d = MaskAgainst(A.data(), b, common, lanes.data(), differing.data());
            // A byte counter holds 255.
            if (++laneRounds == 255) {
                DrainLanes(lanes, differing);
                laneRounds = 0;
            }
            differences.Insert(d);
        }
        DrainLanes(lanes, differing);
        differences.Erase(0);
        if (differences.Empty()) continue;

        counts.clear();
        for (std::size_t p = 1; p <= A.size(); ++p)
            counts.push_back({static_cast<std::int32_t>(p), differing[p - 1]});

        // Falling count, and rising position among equal counts: a stable sort run from the
        // last entry to the first.
        std::stable_sort(counts.rbegin(), counts.rend());

        while (!differences.Empty()) {
            // The code with the fewest differences, the highest row first among equals, and
            // the most telling position at which it differs from A.
            const std::string_view closest = differences.Front();
            auto chosen = std::find_if(counts.begin(), counts.end(), [&](const XMatchType& c) {
                return DiffersAt(c.Position)(closest);
            });
            differences.EraseFront();
            // Every code left differs from A within A's length, so a position is always found.
            if (chosen == counts.end()) continue;
            const std::int32_t P = chosen->Position;
            pattern[static_cast<std::size_t>(P) - 1] = A[static_cast<std::size_t>(P) - 1];
            // The pattern now tells A from every code that differs from it at P.
            differences.EraseIf(DiffersAt(P));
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
