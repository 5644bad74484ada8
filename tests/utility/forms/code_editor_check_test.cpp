// The duplicate report and the optimiser as the user meets them in the two editors: the
// buttons, whatever columns have been dragged, codes typed and not yet committed, and what
// reaches the document and the file.
#include "tests/utility/forms/code_editor_fixture.h"

namespace {

using namespace zolmitest;

class CodeEditorCheckTest : public CodeEditorFixture {
protected:
    // The maker editor showing these codes, with empty OriginalCode cells.
    void StartWithMakerCodes(const Texts& codes) {
        std::vector<IniMaker> makers;
        for (std::size_t i = 0; i < codes.size(); ++i)
            makers.push_back({"m" + std::to_string(i), codes[i], {}});
        StartWith(IniOf(makers, 5));
        EmptyOriginalCodes(M());
    }

    static void EmptyOriginalCodes(TCodeEditorForm& f) {
        for (int r = 1; r < f.DataGrid->RowCount(); ++r)
            f.DataGrid->SetCells(f.ColumnIndex[E::kOriginalCodeField], r, "");
    }
};

struct ColumnDrag {
    const char* what;
    int from, to;  // 0: no drag
};

const ColumnDrag kDrags[] = {
    {"start order", 0, 0},
    {"Code dragged to the first column", 2, 1},
    {"OriginalCode dragged to the first column", 3, 1},
};

TEST_F(CodeEditorCheckTest, TheOptimiserWritesThePatternsWhereverTheColumnsStand) {
    for (const auto& drag : kDrags) {
        SCOPED_TRACE(drag.what);
        StartWithMakerCodes({"12AB", "12AD", "13AB"});
        if (drag.from) M().DataGrid->InputMoveColumn(drag.from, drag.to);
        M().CodeAllowErrorRangeEdit->InputText("3");

        M().CodeOptimumButton->InputClick();
        EXPECT_EQ(Rows(M()), (Texts{"m0|.2.B|12AB", "m1|...D|12AD", "m2|.3..|13AB"}));
        EXPECT_EQ(M().CodeAllowErrorRangeEdit->Text(), "0");
        // The document takes the patterns and the tolerance at the next commit only.
        EXPECT_EQ(InIndexOrder(Makers()), (Texts{"m0|12AB", "m1|12AD", "m2|13AB"}));
        EXPECT_EQ(Doc().RCData[0].MDif, 5);

        Save();
        EXPECT_EQ(InIndexOrder(Makers()), (Texts{"m0|.2.B", "m1|...D", "m2|.3.."}));
        EXPECT_EQ(Doc().RCData[0].MDif, 0);
        Stop();
    }
}

TEST_F(CodeEditorCheckTest, TheDataEditorsOptimiserLeavesTheCommandLines) {
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    D().CodeAddButton->InputClick();
    const Texts codes{"1234", "1235", "1236", "13"};
    for (int r = 1; r <= 4; ++r)
        Enter(D(), r, E::kCodeField, codes[static_cast<std::size_t>(r - 1)]);
    EmptyOriginalCodes(D());
    D().DataGrid->InputMoveColumn(4, 1);

    D().CodeOptimumButton->InputClick();
    EXPECT_EQ(Rows(D()), (Texts{"d0|.2.4|1234|run 0 0", "d1|.2.5|1235|run 0 1",
                                "d2|.2.6|1236|run 0 2", "|.3|13|"}));
    EXPECT_EQ(D().CodeAllowErrorRangeEdit->Text(), "0");
}

TEST_F(CodeEditorCheckTest, TheReportShowsTheOverlappingPairsAsTheGridShowsThem) {
    StartWithMakerCodes({"1234", "5678", "12"});
    Click(M(), 2);
    const int tag = M().DataGrid->Tag();
    const Texts entries = Entries(Makers());

    M().Button2->InputClick();
    EXPECT_EQ(dialogs.Messages().back(), "[12] と [1234] が重複しています\n");

    // A code typed and not yet committed counts as it shows, in whichever column it stands.
    M().DataGrid->InputMoveColumn(2, 3);
    Type(M(), 2, E::kCodeField, "12");
    M().Button2->InputClick();
    EXPECT_EQ(dialogs.Messages().back(),
              "[12] と [12] が重複しています\n[12] と [1234] が重複しています\n"
              "[12] と [1234] が重複しています\n");

    // Nothing else changes: rows, selection, the document.
    EXPECT_EQ(Rows(M()), (Texts{"m0|1234|", "m1|12|", "m2|12|"}));
    EXPECT_EQ(M().DataGrid->Tag(), tag);
    EXPECT_EQ(Entries(Makers()), entries);
}

TEST_F(CodeEditorCheckTest, AReportWithoutPairsSaysThereWereNone) {
    StartWith(IniOf(ThreeByThree()));
    for (E* f : {static_cast<E*>(&M()), static_cast<E*>(&D())}) {
        if (f == &D()) Click(M(), 1);
        dialogs.Clear();
        f->Button2->InputClick();
        EXPECT_EQ(dialogs.Messages(), Texts{"重複したCodeはありませんでした"});
    }
}

}  // namespace
