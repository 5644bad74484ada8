// The duplicate report and the wildcard optimiser over plain lists of code texts, and over a
// grid's columns in whatever order they stand.
#include "utility/forms/CodeOptimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/platform/vcl/test_form.h"
#include "utility/components/Tzrstringgrid.h"

namespace {

using Texts = std::vector<std::string>;
using codecheck::DifferenceMap;
using codecheck::DiffersAt;
using codecheck::XMatchType;

// One report line in the report's own wording, with the later row's code first and the earlier
// row's code second.
std::string Line(const std::string& a, const std::string& b) {
    return "[" + a + "] と [" + b + "] が重複しています\n";
}

// Renders texts as {"a", "b"} for the failure trace.
std::string Show(const Texts& texts) {
    std::string s;
    for (const auto& t : texts) s += (s.empty() ? "\"" : ", \"") + t + "\"";
    return "{" + s + "}";
}

// Duplicate report

struct ReportCase {
    const char* name;
    Texts codes;
    std::string report;
};

TEST(FindDuplicatesTest, ListsEveryOverlappingPairOnceInRowOrder) {
    // Two codes overlap when every position of their common length holds equal characters or a
    // dot. Case matters, and a longer code's extra characters are ignored.
    const ReportCase cases[] = {
        {"a single row has nothing to overlap", {"1234"}, ""},
        {"a code overlaps the start of a longer one", {"1234", "5678", "12"}, Line("12", "1234")},
        {"a dot agrees with any digit", {"12.4", "1234"}, Line("1234", "12.4")},
        {"different digits do not overlap", {"1A", "1B"}, ""},
        {"upper and lower case differ", {"1A", "1a"}, ""},
        {"a difference at the first digit counts", {"1234", "9234"}, ""},
        {"three equal codes give three lines",
         {"AB", "AB", "AB"},
         Line("AB", "AB") + Line("AB", "AB") + Line("AB", "AB")},
        {"pairs from the last row down, each with its nearest earlier row first",
         {"1.", ".2", "12"},
         Line("12", ".2") + Line("12", "1.") + Line(".2", "1.")},
        {"an empty code overlaps every row, an empty one too",
         {"", "12", ""},
         Line("", "12") + Line("", "") + Line("12", "")},
        {"codes that differ only in length beyond the common part",
         {"12AB", "12", "12CD"},
         Line("12CD", "12") + Line("12", "12AB")},
        {"a dot on either side, also in the later row",
         {"1.34", "12.4", "9.34"},
         Line("12.4", "1.34")},
    };
    // For {"1.", ".2", "12"} the report pairs row 3 with row 2, then row 3 with row 1, then row 2
    // with row 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codecheck::FindDuplicates(c.codes), c.report);
    }
}

TEST(FindDuplicatesTest, AFullTableOfEqualCodesReportsEveryPair) {
    const Texts codes(256, "0123456789ABCDEF");
    const std::string report = codecheck::FindDuplicates(codes);
    // Every pair of 256 equal codes overlaps, which gives 256 × 255 / 2 = 32640 lines, each ending
    // in a newline.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 256 * 255 / 2);
    EXPECT_EQ(report.substr(0, Line(codes[0], codes[0]).size()), Line(codes[0], codes[0]));
    EXPECT_EQ(report.back(), '\n');
}

TEST(FindDuplicatesTest, AnEmptyReportIsShownAsNoDuplicates) {
    // An empty report is replaced by a fixed message, and a non-empty one comes back unchanged.
    EXPECT_EQ(codecheck::DuplicateMessage(""), "重複したCodeはありませんでした");
    EXPECT_EQ(codecheck::DuplicateMessage(Line("12", "1234")), Line("12", "1234"));
}

// Optimiser pieces

TEST(XMatchTypeTest, OrdersByDiffCountAlone) {
    // Only the second member orders: {1,3} and {9,3} are equivalent, and {1,3} comes before {2,4}.
    const XMatchType a{1, 3}, b{9, 3}, c{2, 4};
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
}

TEST(DiffersAtTest, HoldsWhereTheMaskedCodeReachesThePositionWithADigit) {
    struct Case {
        const char* masked;
        int position;
        bool holds;
    };
    // Positions count from 1: ".3CD" has '3' at 2 and a dot at 1, and no position past a code's
    // length holds.
    const Case cases[] = {
        {".3CD", 2, true}, {".3CD", 1, false}, {".3CD", 4, true},
        {".3", 3, false},  {"", 1, false},     {"...B", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.masked) + " at " + std::to_string(c.position));
        EXPECT_EQ(DiffersAt(c.position)(c.masked), c.holds);
    }
}

TEST(DifferenceMapTest, GivesTheSmallestKeyFirstAndEqualKeysInTheOrderTheyWentIn) {
    DifferenceMap map;
    // A second round over the same map: what the first left behind must not show again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        map.Clear();
        EXPECT_TRUE(map.Empty());
        // NewEntry records the text and Insert files it under the key. Then c0 is erased by its
        // key and d1 by the predicate.
        for (auto [key, text] : {std::pair{2, "a2"}, {1, "b1"}, {0, "c0"}, {1, "d1"}, {2, "e2"}}) {
            map.NewEntry(text);
            map.Insert(key);
        }
        map.Erase(0);
        std::vector<std::string> order;
        map.EraseIf([](std::string_view m) { return m == "d1"; });
        while (!map.Empty()) {
            order.emplace_back(map.Front());
            map.EraseFront();
        }
        // Key 1 comes before both key-2 entries, which keep their insertion order.
        EXPECT_EQ(order, (std::vector<std::string>{"b1", "a2", "e2"}));
    }
}

// The optimiser

struct OptimiseCase {
    const char* name;
    Texts codes;
    Texts originals;  // empty: every OriginalCode cell empty
    Texts newCodes;
    Texts newOriginals;
};

Texts Blank(std::size_t n) { return Texts(n, ""); }

void ExpectOptimised(const OptimiseCase& c) {
    // An empty originals list means that every row's OriginalCode is empty.
    const Texts originals = c.originals.empty() ? Blank(c.codes.size()) : c.originals;
    // OptimizeCodes returns the new Code and OriginalCode texts of each row, plus a Changed flag
    // for each row.
    const codecheck::OptimizedCodes out = codecheck::OptimizeCodes(c.codes, originals);
    EXPECT_EQ(out.Code, c.newCodes);
    EXPECT_EQ(out.OriginalCode, c.newOriginals);
    // A row may be flagged as changed with no text changed; only a changed text without the flag
    // fails.
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
        // The grid takes the texts of changed rows only.
        bool written = out.Code[i] != c.codes[i] || out.OriginalCode[i] != originals[i];
        EXPECT_TRUE(!written || out.Changed[i]) << "row " << i + 1;
    }
}

TEST(OptimizeCodesTest, WorkedExamplesGiveTheStatedCellsAndASecondRunKeepsThem) {
    // Each changed row's empty OriginalCode takes its former code. In the second case "12" agrees
    // with 12AB and 1.AD over its length, so it is left as it is and its OriginalCode stays empty.
    const OptimiseCase cases[] = {
        {"positions by falling count, equal counts by rising position",
         {"12AB", "12AD", "13AB"},
         {},
         {".2.B", "...D", ".3.."},
         {"12AB", "12AD", "13AB"}},
        {"codes that agree with the row play no part",
         {"12AB", "1.AD", "12"},
         {},
         {"...B", "...D", "12"},
         {"12AB", "1.AD", ""}},
        {"digits of a shorter code end at its length",
         {"1234", "1235", "1236", "13"},
         {},
         {".2.4", ".2.5", ".2.6", ".3"},
         {"1234", "1235", "1236", "13"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOptimised(c);
        // The second run starts from the first one's cells.
        ExpectOptimised({c.name, c.newCodes, c.newOriginals, c.newCodes, c.newOriginals});
    }
}

TEST(OptimizeCodesTest, EdgeCases) {
    // A row that differs from no other row is left as it is, with its OriginalCode untouched. For
    // that reason "...." agrees with everything and keeps an empty OriginalCode.
    const OptimiseCase cases[] = {
        {"a single row stays", {"12AB"}, {}, {"12AB"}, {""}},
        {"two equal codes stay", {"12AB", "12AB"}, {}, {"12AB", "12AB"}, {"", ""}},
        {"a code and its own beginning stay", {"12", "12AB"}, {}, {"12", "12AB"}, {"", ""}},
        {"an empty code stays and agrees with every code",
         {"", "12", "34"},
         {},
         {"", "1.", "3."},
         {"", "12", "34"}},
        {"a code of dots stays and agrees with every code",
         {"....", "1234", "5678"},
         {},
         {"....", "1...", "5..."},
         {"", "1234", "5678"}},
        {"a dot in the row never counts as a difference",
         {"1.", "12", "13"},
         {},
         {"1.", ".2", ".3"},
         {"", "12", "13"}},
        {"letters of different case differ", {"1a", "1A"}, {}, {".a", ".A"}, {"1a", "1A"}},
        {"digits beyond the row's length play no part",
         {"12", "12AB", "13CD"},
         {},
         {".2", ".2..", ".3.."},
         {"12", "12AB", "13CD"}},
        {"equal counts are taken from the lowest position",
         {"12", "34"},
         {},
         {"1.", "3."},
         {"12", "34"}},
        {"the most counted position where the closest code differs is taken first",
         {"123", "924", "1F4", "F2F"},
         {},
         {"..3", "9..", ".F.", "F.."},
         {"123", "924", "1F4", "F2F"}},
        {"among codes with as many differences the one from the highest row goes first",
         {"2", "11", "021", "0020.1", "003010"},
         {},
         {"2", "1.", "02.", "0.2...", "0.3..."},
         {"2", "11", "021", "0020.1", "003010"}},
        {"codes already told apart by a chosen digit choose none of their own",
         {"10", "0.0", "00", "011", "112"},
         {},
         {"10", "0.0", "00", ".11", "11."},
         {"10", "0.0", "00", "011", "112"}},
        {"an OriginalCode that holds text keeps it",
         {"12", "13", "14"},
         {"keep", "", "14"},
         {".2", ".3", ".4"},
         {"keep", "13", "14"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOptimised(c);
    }
}

// The generated grids

bool Agree(char a, char b) { return a == b || a == '.' || b == '.'; }

// Whether two codes differ at some position of their common length.
bool Differ(const std::string& a, const std::string& b) {
    // Only the common length is compared, so "12" and "12AB" do not differ.
    for (std::size_t p = 0; p < std::min(a.size(), b.size()); ++p)
        if (!Agree(a[p], b[p])) return true;
    return false;
}

// Codes from a few characters of the allowed ones, so that some agree and some do not.
Texts RandomCodes(std::mt19937& rng) {
    std::string alphabet = "0123456789ABCDEFabcdef.";
    // The shuffle changes which characters are used from one seed to the next.
    std::shuffle(alphabet.begin(), alphabet.end(), rng);
    // Only the first used characters of the shuffled alphabet appear, 1 to 23 of them, so small
    // alphabets give many agreeing codes.
    const std::size_t used = 1 + rng() % alphabet.size();
    const std::size_t longest = rng() % 17;
    // Lists hold 1 to 40 codes, each 0 to longest long, and longest itself runs from 0 to 16.
    Texts codes(1 + rng() % 40);
    for (auto& code : codes) {
        code.resize(rng() % (longest + 1));
        for (char& ch : code) ch = alphabet[rng() % used];
    }
    return codes;
}

TEST(OptimizeCodesTest, PositionsAreRankedByTheirFullCountsAlsoBeyond255Codes) {
    // Row 1 is 00000000. The last row differs from it at positions 1 and 2, 300 rows at 1 and
    // 3, 100 rows at 2 and 3: counted right, position 3 (400) comes before 1 (301) and 2 (101),
    // which gives .0.0 at the front; counts kept modulo 256 would rank 2 before 1.
    Texts codes{"00000000"};
    codes.insert(codes.end(), 300, "10100000");
    codes.insert(codes.end(), 100, "01100000");
    codes.push_back("11000000");
    // Texts(codes.size()) leaves every OriginalCode empty.
    const auto out = codecheck::OptimizeCodes(codes, Texts(codes.size()));
    EXPECT_EQ(out.Code[0], "0.0.....");
}

TEST(OptimizeCodesTest, EveryChangedRowIsToldApartFromEachCodeItDiffersFrom) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const Texts codes = RandomCodes(rng);
        Texts originals(codes.size());
        for (auto& o : originals)
            if (rng() % 3 == 0) o = "was" + std::to_string(rng() % 100);
        const codecheck::OptimizedCodes out = codecheck::OptimizeCodes(codes, originals);
        SCOPED_TRACE("seed " + std::to_string(seed) + " codes " + Show(codes));
        ASSERT_EQ(out.Code.size(), codes.size());
        ASSERT_EQ(out.OriginalCode.size(), codes.size());
        ASSERT_EQ(out.Changed.size(), codes.size());

        for (std::size_t r = 0; r < codes.size(); ++r) {
            const std::string& former = codes[r];
            const std::string& pattern = out.Code[r];
            bool differsFromAnother = false;
            for (std::size_t o = 0; o < codes.size(); ++o)
                if (o != r && Differ(former, codes[o])) differsFromAnother = true;
            SCOPED_TRACE("row " + std::to_string(r + 1) + " \"" + former + "\" -> \"" + pattern +
                         "\"");

            // A row is changed exactly when its former code differs from some other row's code.
            EXPECT_EQ(out.Changed[r], differsFromAnother);
            if (!out.Changed[r]) {
                EXPECT_EQ(pattern, former);
                EXPECT_EQ(out.OriginalCode[r], originals[r]);
                continue;
            }
            // A changed row keeps a non-empty OriginalCode; otherwise its former code is recorded
            // there.
            EXPECT_EQ(out.OriginalCode[r], originals[r].empty() ? former : originals[r]);
            // The pattern keeps some of the former code's digits and dots elsewhere.
            ASSERT_EQ(pattern.size(), former.size());
            // A dot in the pattern is a wildcard, and any other character must be the former
            // code's character at that position.
            for (std::size_t p = 0; p < pattern.size(); ++p) {
                if (pattern[p] != '.') {
                    EXPECT_EQ(pattern[p], former[p]) << "position " << p + 1;
                }
            }
            for (std::size_t o = 0; o < codes.size(); ++o) {
                if (o == r || !Differ(former, codes[o])) continue;
                // The pattern must still differ from every code that the former code differed
                // from, so the wildcards lose no needed distinction.
                EXPECT_TRUE(Differ(pattern, codes[o]))
                    << "not told from row " << o + 1 << " \"" << codes[o] << "\"";
            }
        }
    }
}

// Over a grid

// An editor's grid: title row, Label, Code, OriginalCode and Shell in the columns that
// ColumnIndex names.
class EditorGridTest : public vcltest::FormFixture {
protected:
    // ColumnIndex[f] is the grid column for field f, in the order Label, Code, OriginalCode,
    // Shell. Column 0 holds the fixed texts and row 0 holds the titles.
    void Fill(const std::vector<int>& columnIndex, const Texts& codes, const Texts& originals) {
        ColumnIndex = columnIndex;
        grid = new TZRStringGrid(form);
        grid->SetParent(form);
        grid->SetColCount(5);
        grid->SetOptions(TZRStringGrid::kEditorOptions);
        // One row more than there are codes, for the titles.
        grid->SetRowCount(static_cast<int>(codes.size()) + 1);
        const char* titles[] = {"Label", "Code", "OriginalCode", "Shell"};
        for (int f = 0; f < 4; ++f) grid->SetCells(ColumnIndex[f], 0, titles[f]);
        for (int r = 1; r <= static_cast<int>(codes.size()); ++r) {
            grid->SetCells(0, r, "fixed" + std::to_string(r));
            grid->SetCells(ColumnIndex[0], r, "label" + std::to_string(r));
            grid->SetCells(ColumnIndex[1], r, codes[r - 1]);
            grid->SetCells(ColumnIndex[2], r, originals[r - 1]);
            grid->SetCells(ColumnIndex[3], r, "shell" + std::to_string(r));
        }
    }
    Texts Column(int field) { return codecheck::ColumnTexts(*grid, ColumnIndex[field]); }
    // Every cell but those of the Code and OriginalCode columns.
    Texts OtherCells() {
        Texts cells;
        // The title row is collected whole, so a changed title would show here too.
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                if (r == 0 || (c != ColumnIndex[1] && c != ColumnIndex[2]))
                    cells.push_back(grid->Cells(c, r));
        return cells;
    }

    std::vector<int> ColumnIndex;
    TZRStringGrid* grid = nullptr;
};

// Each order places the four fields in a different permutation of columns 1 to 4.
const std::vector<int> kColumnOrders[] = {{1, 2, 3, 4}, {2, 3, 1, 4}, {4, 1, 3, 2}};

TEST_F(EditorGridTest, OptimiserWritesOnlyTheCodeAndOriginalCodeCellsWhereverTheyStand) {
    for (const auto& order : kColumnOrders) {
        SCOPED_TRACE("ColumnIndex " + std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]) + std::to_string(order[3]));
        // "1" agrees with every code over its length, so its row is untouched, and row 2's
        // OriginalCode "kept" survives the rewrite.
        Fill(order, {"12AB", "12AD", "13AB", "1"}, {"", "kept", "", ""});
        const Texts others = OtherCells();
        // The grid form of the optimiser takes the Code and OriginalCode column numbers and writes
        // its result into those cells only.
        codecheck::OptimizeCodes(*grid, ColumnIndex[1], ColumnIndex[2]);
        EXPECT_EQ(Column(1), (Texts{".2.B", "...D", ".3..", "1"}));
        EXPECT_EQ(Column(2), (Texts{"12AB", "kept", "13AB", ""}));
        EXPECT_EQ(OtherCells(), others);
        // Each order builds a fresh grid, so the old one is deleted first.
        delete grid;
    }
}

TEST_F(EditorGridTest, ReportReadsTheCodeColumnAsShownAndChangesNothing) {
    for (const auto& order : kColumnOrders) {
        SCOPED_TRACE("Code in column " + std::to_string(order[1]));
        Fill(order, {"1234", "5678", "9999"}, {"", "", ""});
        // Typed into row 3 and not yet ended: the report sees it.
        grid->InputMouseDown(ColumnIndex[1], 3);
        grid->InputTypeText("12");
        ASSERT_TRUE(grid->EditorMode());
        // A tag of 3 lets the test see that the report leaves the grid's Tag alone.
        grid->SetTag(3);
        const Texts cells = OtherCells();
        const Texts codes = Column(1);

        EXPECT_EQ(codecheck::FindDuplicates(*grid, ColumnIndex[1]), Line("12", "1234"));
        EXPECT_EQ(Column(1), codes);
        EXPECT_EQ(OtherCells(), cells);
        // The report leaves the current cell, the open editor and all texts as they were.
        EXPECT_EQ(grid->Row(), 3);
        EXPECT_EQ(grid->Col(), ColumnIndex[1]);
        EXPECT_EQ(grid->Tag(), 3);
        EXPECT_TRUE(grid->EditorMode());
        delete grid;
    }
}

}  // namespace
