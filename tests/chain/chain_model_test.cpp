/*
 * Drives TChainModel, an editable list of filter steps kept as text lines, through its clicks and
 * commands and checks the lines, selection, clipboard and runs that result. SourceList holds the
 * chain as text, InitEditTree turns it into Items, and SetSourceList writes Items back, so the
 * tests watch both sides stay in step. The model reaches the editor through callbacks in its Host,
 * which a recording fake answers; two tests bind the real step-line codec instead. The clipboard
 * is a file backed by InternalSource, and undo states pass through files as well. The last test
 * covers the seeded random tables on their own.
 */
#include "chain/chain_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "chain/controls.h"
#include "chain/random_state.h"
#include "chain/step_line.h"
#include "filters/noise.h"
#include "pixel/random.h"
#include "pixel/services.h"
#include "platform/files/utf16.h"
#include "support/params_folder.h"

namespace {

namespace fs = std::filesystem;
using chain::TChainModel;
using Lines = std::vector<std::string>;

// Plain-code stand-in for the editor: a shown filter with its encoded line,
// and a record of what the model asked for.
struct FakeEditor {
    // These two fields answer the model's questions about the filter on show. They do not follow
    // LoadStep, so after a click on another step the fake still reports this filter unless the
    // test changes it.
    std::string filter = "Gain";
    std::string macro = "Gain=Slider11=45,Slider18=14,,Variant=1667";
    // Starts outside 0..9999, the range of drawn variants, so a test can tell that the model set
    // one.
    int32_t variant = -1;
    std::vector<std::pair<std::string, std::string>> loads;
    std::vector<std::string> runs;

    // The callbacks capture this, so the fake must stay at its address and outlive any model built
    // from this host.
    chain::TChainHost Host()
    {
        chain::TChainHost h;
        h.FilterName = [this] { return filter; };
        // With no filter on show the line is empty too, which is the state btnNewClick turns into
        // an "Empty" step.
        h.FilterToMacro = [this] { return filter.empty() ? std::string() : macro; };
        h.SetVariantX = [this](int32_t v) { variant = v; };
        h.LoadStep = [this](const std::string& name, const std::string& line) { loads.emplace_back(name, line); };
        h.ExeFilter = [this](const std::string& name) { runs.push_back(name); };
        return h;
    }
    // Clears only the recorded calls; filter, macro and variant keep their values for the steps
    // that follow.
    void Forget()
    {
        loads.clear();
        runs.clear();
    }
};

class ChainModelTest : public ::testing::Test {
protected:
    // The parameter folder is set up before the model, and the global run flag is cleared because
    // a value left by another test would make commands refuse to work.
    void SetUp() override
    {
        params_.emplace("chain_model_test");
        pixel::FlagRun = 0;
        model_ = std::make_unique<TChainModel>(editor_.Host());
    }
    // Takes things down in the reverse order of SetUp, so the model is gone before the folder is.
    void TearDown() override
    {
        model_.reset();
        params_.reset();
    }
    // Fills the tree from a chain as a preset load does.
    void Load(const Lines& lines)
    {
        // Goes through the same SourceList and InitEditTree pair as the model's own use, then
        // drops the recorded calls so that a test counts only what it triggers itself. The
        // clipboard and the undo states are left as they were.
        model_->SourceList = lines;
        model_->InitEditTree();
        editor_.Forget();
    }
    // Gives the stored lines, including the leading '*' of a switched-off step; Texts gives only
    // the names shown in the tree.
    Lines Tags() const
    {
        Lines t;
        for (const auto& i : model_->Items) t.push_back(i.TagString);
        return t;
    }
    Lines Texts() const
    {
        Lines t;
        for (const auto& i : model_->Items) t.push_back(i.Text);
        return t;
    }
    // A file that cannot be read fails the test, so call this only where the clipboard file must
    // exist.
    Lines ClipFile() const
    {
        Lines lines;
        EXPECT_TRUE(chain::ReadLinesFile(TChainModel::GetCopyPasteFile(), lines));
        return lines;
    }

    std::optional<testing_support::ParamsFolder> params_;
    // Declared before model_, so it is destroyed after the model whose host points into it.
    FakeEditor editor_;
    std::unique_ptr<TChainModel> model_;
};

// One line of each kind: wholly quoted, switched off with '*', plain, and the final-stage QX line,
// which gets no item. Four lines therefore give three items.
const Lines kThree = {"\"Copy to Buffer#2=,Variant=2131\"", "*Gain=Slider18=30,Slider11=55,Variant=8711",
                      "White Balance=,Variant=5", "QX=CheckBox7=0,Slider80=12"};

TEST_F(ChainModelTest, InitEditTreeBuildsItemsFromTheChain)
{
    Load(kThree);
    // The text is the part before the first '=', without the '*' or the outer quotes; the "#2"
    // belongs to the name and stays.
    EXPECT_EQ(Texts(), (Lines{"Copy to Buffer#2", "Gain", "White Balance"}));
    EXPECT_EQ(Tags(), (Lines{"Copy to Buffer#2=,Variant=2131", "*Gain=Slider18=30,Slider11=55,Variant=8711",
                             "White Balance=,Variant=5"}));
    EXPECT_TRUE(model_->Items[0].IsChecked);
    EXPECT_FALSE(model_->Items[1].IsChecked);
    EXPECT_EQ(model_->Selected, 0);
    EXPECT_FALSE(model_->FlagRunStop);
    EXPECT_TRUE(editor_.loads.empty());  // FlagInitEditTree clear: nothing loaded

    // With the flag set, building the tree also loads the first step into the editor, but it still
    // asks for no run.
    model_->FlagInitEditTree = true;
    model_->InitEditTree();
    ASSERT_EQ(editor_.loads.size(), 1u);
    EXPECT_EQ(editor_.loads[0].first, "Copy to Buffer#2");
    EXPECT_TRUE(editor_.runs.empty());

    // A whole-quoted final-stage line gets no item either.
    Load({"\"Gain=,Variant=1\"", "\"QX=null\""});
    EXPECT_EQ(Texts(), (Lines{"Gain"}));
}

TEST_F(ChainModelTest, ClickLoadsWithoutRunAndCheckMarkRuns)
{
    Load(kThree);
    model_->ClickItem(2);
    ASSERT_EQ(editor_.loads.size(), 1u);
    // The name handed to the editor can differ from the one in the line: "White Balance" is loaded
    // as "Colors Profile", while the line itself passes unchanged.
    EXPECT_EQ(editor_.loads[0], (std::pair<std::string, std::string>{"Colors Profile", "White Balance=,Variant=5"}));
    EXPECT_TRUE(editor_.runs.empty());
    EXPECT_EQ(model_->Selected, 2);

    model_->SetItemChecked(2, false);
    EXPECT_EQ(model_->Items[2].TagString, "*White Balance=,Variant=5");
    // The run is asked for under the name the editor shows, "Gain" from the fake, although the
    // step that changed is "White Balance".
    EXPECT_EQ(editor_.runs, (Lines{"Gain"}));
    model_->SetItemChecked(1, true);
    // Switching on strips just the '*'; the parameters behind it are untouched.
    EXPECT_EQ(model_->Items[1].TagString, "Gain=Slider18=30,Slider11=55,Variant=8711");
}

TEST_F(ChainModelTest, NewInsertsAfterTheCurrentStep)
{
    Load(kThree);
    model_->ClickItem(1);
    editor_.Forget();
    model_->btnNewClick();
    EXPECT_EQ(Texts(), (Lines{"Copy to Buffer#2", "Gain", "Gain", "White Balance"}));
    // The new step takes its line from the controls on show, not from the step it is placed after.
    EXPECT_EQ(model_->Items[2].TagString, editor_.macro);
    EXPECT_TRUE(model_->Items[2].IsChecked);
    EXPECT_EQ(model_->Selected, 2);
    EXPECT_FALSE(model_->Items[1].IsSelected);
    EXPECT_EQ(editor_.runs.size(), 1u);

    // No filter on show: an "Empty" step. No current item: at the top.
    editor_.filter.clear();
    // The current index and the IsSelected marks are separate state, so both must be cleared to
    // have neither a current nor a selected step.
    model_->Selected = -1;
    model_->EditTreeClearSelection();
    model_->btnNewClick();
    EXPECT_EQ(model_->Items[0].Text, "Empty");
    EXPECT_EQ(model_->Items[0].TagString, "");
    EXPECT_EQ(model_->Selected, 0);
}

TEST_F(ChainModelTest, DeleteRemovesTheFirstSelectedItem)
{
    Load(kThree);
    model_->SelectItem(1);
    // The second argument adds to the selection instead of replacing it, so items 1 and 2 are both
    // selected here.
    model_->SelectItem(2, true);
    model_->btnDeleteClick();
    // Only "Gain", the first of the two selected items, is gone; one click removes one step.
    EXPECT_EQ(Texts(), (Lines{"Copy to Buffer#2", "White Balance"}));
    EXPECT_EQ(model_->Selected, 0);
    EXPECT_EQ(editor_.runs.size(), 1u);
    model_->btnDeleteClick();
    model_->btnDeleteClick();
    EXPECT_TRUE(model_->Items.empty());
    EXPECT_EQ(model_->Selected, -1);
    EXPECT_EQ(editor_.runs.size(), 2u);  // no run once the last item went
    model_->btnDeleteClick();            // empty tree: nothing
}

TEST_F(ChainModelTest, UpAndDownMoveTheCurrentStep)
{
    Load(kThree);
    model_->btnUpClick();  // the first step: nothing
    EXPECT_TRUE(editor_.runs.empty());
    model_->ClickItem(1);
    model_->btnUpClick();
    // The whole line moves, '*' included, so the switched-off state travels with the step.
    EXPECT_EQ(Tags()[0], kThree[1]);
    // The outer quotes were dropped when the tree was built, and moving the step does not bring
    // them back.
    EXPECT_EQ(Tags()[1], "Copy to Buffer#2=,Variant=2131");
    EXPECT_FALSE(model_->Items[0].IsChecked);  // recomputed from the lines
    EXPECT_TRUE(model_->Items[1].IsChecked);
    EXPECT_EQ(model_->Selected, 0);
    // Reordering rewrites SourceList, and the final-stage line, which has no item, must still
    // close it.
    EXPECT_EQ(model_->SourceList.back(), "QX=CheckBox7=0,Slider80=12");
    EXPECT_EQ(editor_.runs.size(), 1u);
    EXPECT_FALSE(model_->FlagInitEditTree);

    model_->ClickItem(2);
    model_->btnDownClick();  // the last step: nothing
    EXPECT_EQ(editor_.runs.size(), 1u);
    model_->ClickItem(0);
    model_->btnDownClick();
    EXPECT_EQ(Texts(), (Lines{"Copy to Buffer#2", "Gain", "White Balance"}));
    EXPECT_EQ(model_->Selected, 1);
    // Counts the marks over the whole tree, since a move that left the old position marked would
    // not show in Selected.
    int selected = 0;
    for (const auto& i : model_->Items) selected += i.IsSelected;
    EXPECT_EQ(selected, 1);
}

TEST_F(ChainModelTest, HideAllThenShowAllRestores)
{
    Load(kThree);
    const Lines before = Tags();
    model_->mnHideAllClick();
    for (const auto& i : model_->Items) {
        EXPECT_EQ(i.TagString[0], '*');
        EXPECT_FALSE(i.IsChecked);
    }
    EXPECT_EQ(model_->Items[1].TagString, kThree[1]);  // was already off: no second mark
    model_->mnShowAllClick();
    // "Gain" was off before the hide and is on now: showing all switches on every step and does
    // not recall earlier states.
    for (const auto& i : model_->Items) EXPECT_TRUE(i.IsChecked);
    EXPECT_EQ(model_->Items[1].TagString, "Gain=Slider18=30,Slider11=55,Variant=8711");
    EXPECT_EQ(model_->Items[0].TagString, before[0]);
    // One run for each of the two commands, not one for each of the three items.
    EXPECT_EQ(editor_.runs.size(), 2u);
}

TEST_F(ChainModelTest, CommandsWithoutACurrentItemDoNothing)
{
    Load(kThree);
    model_->Selected = -1;
    model_->EditTreeClearSelection();
    const Lines tags = Tags();
    model_->btnUpClick();
    model_->btnDownClick();
    model_->SetNode(0);
    EXPECT_EQ(Tags(), tags);
    EXPECT_TRUE(editor_.runs.empty());
    model_->SetItemChecked(0, false);  // a run, but no step to load
    EXPECT_TRUE(editor_.loads.empty());
    // On an empty tree too.
    Load({});
    model_->btnUpClick();
    model_->btnDownClick();
    model_->mnShowAllClick();
    model_->mnHideAllClick();
    model_->TreeViewItemClick(false);
    // Index 0 does not exist in an empty tree, so the click has to be ignored rather than reach
    // into Items.
    model_->ClickItem(0);
    EXPECT_TRUE(editor_.runs.empty());
}

// With nothing selected, "Delete" and "Cut" remove nothing but still make
// the first step current and preview; "Copy" and "Cut" leave an empty
// clipboard; "New" deselects only the old current item.
TEST_F(ChainModelTest, CommandsWithNothingSelected)
{
    struct Case {
        const char* command;
        // A pointer to the command lets one loop body check all three under the same starting
        // state.
        void (TChainModel::*click)();
        bool clipboardEmptied;
        size_t runs;
    };
    const Case cases[] = {
        {"Delete", &TChainModel::btnDeleteClick, false, 1},
        {"Cut", &TChainModel::mnCutClick, true, 1},
        {"Copy", &TChainModel::mnCopyClick, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Load(kThree);
        chain::WriteLinesFile(TChainModel::GetCopyPasteFile(), {"Emboss=Slider1=2,Variant=3"});
        // Memory and file start with the same line, so a command that empties only one of the two
        // is caught below.
        model_->InternalSource = {"Emboss=Slider1=2,Variant=3"};
        model_->Selected = -1;
        model_->EditTreeClearSelection();
        (model_.get()->*c.click)();
        EXPECT_EQ(Tags().size(), 3u) << "nothing removed";
        EXPECT_EQ(editor_.runs.size(), c.runs);
        // "Copy" is left out because it makes no run, and this case only promises a new current
        // step where there is one.
        if (c.runs > 0) {
            EXPECT_EQ(model_->Selected, 0);
            EXPECT_TRUE(model_->Items[0].IsSelected);
        }
        EXPECT_EQ(model_->InternalSource.empty(), c.clipboardEmptied);
        EXPECT_EQ(ClipFile().empty(), c.clipboardEmptied);
    }

    Load(kThree);
    model_->SelectItem(0);
    model_->SelectItem(2, true);
    model_->ClickItem(1, true);  // current: the second step; the first and third stay selected
    model_->btnNewClick();
    ASSERT_EQ(model_->Items.size(), 4u);
    EXPECT_EQ(model_->Selected, 2);
    // The new step lands at index 2 and pushes the old third step to index 3. Index 1, the old
    // current one, loses its mark, while 0 and 3 keep theirs.
    const bool selected[] = {true, false, true, true};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(model_->Items[i].IsSelected, selected[i]) << i;
}

TEST_F(ChainModelTest, CopyAllAndPasteAreRefusedDuringARun)
{
    Load(kThree);
    model_->ClickItem(1);
    // The three-item tree could not produce these two lines, so a command that rebuilt the list
    // from the tree would show up.
    model_->SourceList = {"Gain=Slider11=1,Variant=1", "QX=null"};  // the chain a run walks
    chain::WriteLinesFile(TChainModel::GetCopyPasteFile(), {"Emboss=Slider1=2,Variant=3"});
    // A refused paste must not leave an undo point behind either, so the number of states is
    // compared as well.
    const auto states = model_->UndoState().UndoRedoList().size();
    editor_.Forget();
    pixel::FlagRun = 1;
    model_->mnCopyAllClick();
    model_->mnPasteClick();
    pixel::FlagRun = 0;
    EXPECT_EQ(model_->SourceList, (Lines{"Gain=Slider11=1,Variant=1", "QX=null"}));
    EXPECT_EQ(ClipFile(), (Lines{"Emboss=Slider1=2,Variant=3"}));
    EXPECT_EQ(Tags().size(), 3u);
    EXPECT_EQ(model_->UndoState().UndoRedoList().size(), states);
    EXPECT_TRUE(editor_.runs.empty());
    EXPECT_TRUE(editor_.loads.empty());
}

// A first line that begins with a byte-order mark, or with bytes that look
// like one, comes back whole from the clipboard file and from an undo state.
TEST_F(ChainModelTest, LinesThatBeginLikeAMarkRoundTrip)
{
    // These are the UTF-8, UTF-16LE and UTF-16BE marks, which a reader could take as encoding
    // information and drop. In the literals each hex escape ends at the 'G' because that is no hex
    // digit; a name starting with A to F would be swallowed into the escape.
    const std::string firsts[] = {"\xEF\xBB\xBFGain=Slider11=45,Variant=1", "\xFF\xFEGain=,Variant=1",
                                  "\xFE\xFFGain=,Variant=1", "Gain=,Variant=1"};
    for (const std::string& first : firsts) {
        const Lines chainLines = {first, "Emboss=Slider1=2,Variant=3", "QX=null"};
        const std::string path = (fs::path(chain::GetTempDir()) / "state.txt").string();
        fs::create_directories(chain::GetTempDir());
        ASSERT_TRUE(chain::WriteLinesFile(path, chainLines));
        Lines back;
        ASSERT_TRUE(chain::ReadLinesFile(path, back));
        EXPECT_EQ(back, chainLines);

        // Through "Copy All" and "Paste" into an empty tree.
        editor_.filter.clear();
        Load(chainLines);
        // "Copy All" writes the controls into the current step, so with none current the first
        // line reaches the clipboard as it stands.
        model_->Selected = -1;
        model_->mnCopyAllClick();
        Load({});
        model_->mnPasteClick();
        EXPECT_EQ(model_->SourceList, chainLines);

        // Through an undo point.
        Load(chainLines);
        model_->mnClearClick();
        EXPECT_TRUE(model_->SourceList.empty());
        model_->btnFUndoClick();
        EXPECT_EQ(model_->SourceList, chainLines);
        // The list has three lines again but the tree two items, as the final-stage line is not
        // shown.
        EXPECT_EQ(model_->Items.size(), 2u);
    }
}

TEST_F(ChainModelTest, AnUndoPointThatCannotBeWrittenIsReported)
{
    // On Linux this device opens normally and refuses the data with "no space left", so the
    // failure only shows if the result of the writing itself is checked.
    EXPECT_FALSE(chain::WriteLinesFile("/dev/full", kThree));
    Load(kThree);
    std::vector<std::string> reports;
    model_->Host.ReportError = [&](const std::string& m) { reports.push_back(m); };
    // Every state file goes to a full device.
    struct FullDisk : chain::IState {
        // Returning false is how the undo object learns that its state was not saved.
        bool GetState(const std::string&) override { return chain::WriteLinesFile("/dev/full", {"QX=null"}); }
        void SetState(const std::string&) override {}
    } full;
    // Keeps a pointer to the state object, which must therefore live longer than the undo object.
    chain::TUndoRedoState undo(&full);
    // The copied handler consults Host.ReportError at the time of the call, which is why clearing
    // that below changes how this separate undo object behaves.
    undo.ReportError = model_->UndoState().ReportError;
    undo.BeginModify();
    undo.EndModify();
    EXPECT_TRUE(undo.UndoRedoList().empty());
    // The failed begin and the end that follows it give one report together, not one each.
    ASSERT_EQ(reports.size(), 1u);
    // Nobody listening: raised to the caller.
    model_->Host.ReportError = nullptr;
    EXPECT_THROW(undo.BeginModify(), chain::EUndoStateError);
    EXPECT_EQ(Tags().size(), 3u);
}

TEST_F(ChainModelTest, CutCopyAndPasteThroughTheClipboardFile)
{
    Load(kThree);
    model_->SelectItem(0);
    model_->SelectItem(2, true);
    model_->mnCopyClick();
    // The lines come out in tree order and without the outer quotes that the first one had in the
    // chain.
    EXPECT_EQ(ClipFile(), (Lines{"Copy to Buffer#2=,Variant=2131", "White Balance=,Variant=5"}));
    // Read in binary so that the check covers the exact bytes: plain line feeds, one after the
    // last line too, and no mark in front.
    std::ifstream raw(TChainModel::GetCopyPasteFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "Copy to Buffer#2=,Variant=2131\nWhite Balance=,Variant=5\n");
    EXPECT_EQ(model_->Items.size(), 3u);

    model_->SelectItem(0);
    model_->SelectItem(1, true);
    model_->SelectItem(2, true);
    model_->mnCutClick();
    EXPECT_TRUE(model_->Items.empty());
    // Cutting the last steps still asks for a run, with an empty name, whereas deleting the last
    // step asks for none.
    EXPECT_EQ(editor_.runs, (Lines{""}));
    EXPECT_EQ(model_->InternalSource.size(), 3u);

    // Paste into an empty tree replaces the chain with the clipboard.
    editor_.Forget();
    model_->mnPasteClick();
    EXPECT_EQ(model_->SourceList, model_->InternalSource);
    EXPECT_EQ(model_->Items.size(), 3u);
    EXPECT_EQ(model_->Selected, 0);
    EXPECT_TRUE(model_->FlagUndoRedo);
    EXPECT_FALSE(model_->FlagNotUpdate);
    EXPECT_EQ(editor_.runs.size(), 1u);
}

TEST_F(ChainModelTest, PasteInsertsAfterTheCurrentStepAndPrefersTheFile)
{
    Load(kThree);
    model_->InternalSource = {"Stale=,Variant=1"};
    chain::WriteLinesFile(TChainModel::GetCopyPasteFile(), {"Emboss=Slider1=2,Variant=3", "Toon=,Variant=4"});
    // The editor shows the current step itself, so if its controls are written into that step
    // first, the line stays the same.
    editor_.filter = "Copy to Buffer#2";
    editor_.macro = "Copy to Buffer#2=,Variant=2131";
    model_->ClickItem(0);
    model_->mnPasteClick();
    EXPECT_EQ(Texts(), (Lines{"Copy to Buffer#2", "Emboss", "Toon", "Gain", "White Balance"}));
    EXPECT_EQ(model_->SourceList.back(), "QX=CheckBox7=0,Slider80=12");

    // Missing file: the in-memory clipboard; empty clipboard: nothing at all.
    fs::remove(TChainModel::GetCopyPasteFile());
    model_->InternalSource = {"Wave=,Variant=9"};
    model_->mnPasteClick();
    // "Wave" lands at index 1, so the earlier paste left the first step current and not one of the
    // pasted ones.
    EXPECT_EQ(model_->Items[1].Text, "Wave");
    model_->InternalSource.clear();
    const auto states = model_->UndoState().UndoRedoList().size();
    editor_.Forget();
    model_->mnPasteClick();
    EXPECT_TRUE(editor_.runs.empty());
    EXPECT_EQ(model_->UndoState().UndoRedoList().size(), states);
}

TEST_F(ChainModelTest, PasteReadsAUtf16ClipboardAndInsertsAtTheEndWithoutCurrent)
{
    Load(kThree);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // paste reads it.
    std::ofstream(TChainModel::GetCopyPasteFile(), std::ios::binary)
        << platform::EncodeUtf16LE("Emboss=Slider1=2,Variant=3\r\n");
    model_->Selected = -1;
    model_->EditTreeClearSelection();
    model_->mnPasteClick();
    // Without a current step a paste goes to the end, while "New" puts its step at the top.
    EXPECT_EQ(Texts(), (Lines{"Copy to Buffer#2", "Gain", "White Balance", "Emboss"}));
}

TEST_F(ChainModelTest, CopyAllAndPasteFirstTakeTheTreeAndControls)
{
    Load(kThree);
    // Edits not yet carried into SourceList: a step moved by check mark and
    // new control values for the current step.
    model_->ClickItem(2);
    model_->SetItemChecked(0, false);
    editor_.filter = "White Balance";
    editor_.macro = "White Balance=Slider5=7,Variant=5";
    model_->mnCopyAllClick();
    EXPECT_EQ(ClipFile(), (Lines{"*Copy to Buffer#2=,Variant=2131", "*Gain=Slider18=30,Slider11=55,Variant=8711",
                                 "White Balance=Slider5=7,Variant=5", "QX=CheckBox7=0,Slider80=12"}));
    // The fake's macro has a fixed variant, so the kept one is checked through the call to
    // SetVariantX.
    EXPECT_EQ(editor_.variant, 5);  // the step kept its own variant

    // Paste after the current (third) step: the final-stage line comes along
    // and the tree does not show it.
    model_->mnPasteClick();
    EXPECT_EQ(Texts(),
              (Lines{"Copy to Buffer#2", "Gain", "White Balance", "Copy to Buffer#2", "Gain", "White Balance"}));
    // Four lines plus four pasted ones, which leaves a copy of the final-stage line in the middle
    // of the list.
    EXPECT_EQ(model_->SourceList.size(), 8u);
    model_->SetSourceList();
    EXPECT_EQ(model_->SourceList.back(), "QX=CheckBox7=0,Slider80=12");
    // Rebuilding from the tree drops that inner copy: six items and one final-stage line make
    // seven.
    EXPECT_EQ(model_->SourceList.size(), 7u);
}

TEST_F(ChainModelTest, ClearAllUndoAndRedo)
{
    Load(kThree);
    // Brings the list into the form the tree writes, without outer quotes, so that the chain
    // restored by undo can be compared with it line by line.
    model_->SetSourceList();
    const Lines synced = model_->SourceList;
    model_->mnClearClick();
    EXPECT_TRUE(model_->Items.empty());
    EXPECT_TRUE(model_->SourceList.empty());
    EXPECT_TRUE(model_->FlagUndoRedo);
    EXPECT_EQ(editor_.runs, (Lines{"Gain"}));

    pixel::FlagRun = 1;  // a run is active: undo does nothing
    model_->btnFUndoClick();
    EXPECT_TRUE(model_->Items.empty());
    pixel::FlagRun = 0;

    // Cleared by hand so that finding it set afterwards proves the undo did it.
    model_->FlagUndoRedo = false;
    editor_.Forget();
    model_->btnFUndoClick();
    EXPECT_EQ(model_->SourceList, synced);
    EXPECT_EQ(Texts(), (Lines{"Copy to Buffer#2", "Gain", "White Balance"}));
    EXPECT_TRUE(model_->FlagUndoRedo);
    EXPECT_EQ(editor_.runs.size(), 1u);
    EXPECT_EQ(model_->Selected, 0);

    editor_.Forget();
    model_->btnFRedoClick();
    EXPECT_TRUE(model_->SourceList.empty());
    EXPECT_TRUE(model_->Items.empty());
    EXPECT_EQ(editor_.runs.size(), 1u);  // an empty chain is previewed
}

TEST_F(ChainModelTest, SetStateKeepsThePositionAndHandlesAnEmptyChain)
{
    Load(kThree);
    model_->ClickItem(2);
    const std::string path = (params_->Path() / "state.txt").string();
    chain::WriteLinesFile(path, {"A=1", "B=2", "QX=null"});
    editor_.Forget();
    model_->SetState(path);
    // The old position was 2, but the new chain has two steps, so the highest index is 1.
    EXPECT_EQ(model_->Selected, 1);  // clamped to the last step
    EXPECT_EQ(editor_.runs.size(), 1u);

    chain::WriteLinesFile(path, {"QX=null"});
    editor_.Forget();
    model_->SetState(path);
    EXPECT_TRUE(model_->Items.empty());
    // A chain with only the final stage has no step to load but is still previewed once.
    EXPECT_EQ(editor_.runs.size(), 1u);

    model_->GetState(path);
    Lines back;
    ASSERT_TRUE(chain::ReadLinesFile(path, back));
    EXPECT_EQ(back, (Lines{"QX=null"}));
}

TEST_F(ChainModelTest, SetSourceListKeepsTheFinalStageLine)
{
    Load({"\"A=1\"", "\"QX=x\""});
    model_->SetSourceList();
    // The step line is written from its item and loses its quotes; the final-stage line has no
    // item and is carried over exactly as it was.
    EXPECT_EQ(model_->SourceList, (Lines{"A=1", "\"QX=x\""}));
    Load({"A=1"});
    model_->Items.clear();
    model_->SetSourceList();
    // Where the chain had no final-stage line, one is added, so the list is not left empty even
    // without steps.
    EXPECT_EQ(model_->SourceList, (Lines{"QX=null"}));
}

TEST_F(ChainModelTest, ADamagedStepLineReleasesTheRunLock)
{
    Load(kThree);
    model_->SetSourceList();
    // No ReportError is set on this host, so the exception travels through the model to the
    // caller.
    model_->Host.LoadStep = [](const std::string&, const std::string&) { throw std::runtime_error("bad line"); };
    EXPECT_THROW(model_->ClickItem(1), std::runtime_error);
    // The lock is taken around the load, and one left set by the exception would hold up later
    // runs.
    EXPECT_FALSE(model_->FlagRunStop);
    // Undo loads its state even when the preview of it fails, and stays in step.
    model_->mnClearClick();
    EXPECT_THROW(model_->btnFUndoClick(), std::runtime_error);
    EXPECT_EQ(model_->Items.size(), 3u);
    EXPECT_EQ(model_->UndoState().UndoPos(), -1);
    EXPECT_FALSE(model_->FlagRunStop);
}

TEST_F(ChainModelTest, SetNodeWritesTheControlsIntoTheCurrentStep)
{
    // The first line has a quoted item with a comma and doubled quotes inside, so splitting it at
    // every comma would break the item apart before the variant is reached.
    Load({"*Brush Stroke Texture=\"cbbs=a,\"\"b\"\"\",Slider192=50,Variant=5427", "Gain=Slider11=1,", "QX=null"});
    model_->SelectItem(1, true);
    model_->SelectItem(0, true);
    // Mode 0 keeps the step's own variant, read past a quoted item; the
    // switch-off mark stays; the item becomes the only selected one.
    model_->SetNode(0);
    EXPECT_EQ(editor_.variant, 5427);
    EXPECT_EQ(model_->Items[0].Text, "Gain");
    // Name and parameters now come from the editor; of the old line only the '*' remains, besides
    // the variant passed on separately.
    EXPECT_EQ(model_->Items[0].TagString, "*" + editor_.macro);
    EXPECT_TRUE(model_->Items[0].IsSelected);
    EXPECT_FALSE(model_->Items[1].IsSelected);
    // A line without a variant gets one drawn in 0..9999.
    model_->SelectItem(1);
    editor_.variant = -1;
    model_->SetNode(0);
    EXPECT_GE(editor_.variant, 0);
    EXPECT_LT(editor_.variant, 10000);
    EXPECT_EQ(model_->Items[1].TagString, editor_.macro);
    // Other modes leave the variant to the caller.
    editor_.variant = -7;
    model_->SetNode(1);
    EXPECT_EQ(editor_.variant, -7);
}

TEST_F(ChainModelTest, ADamagedStepLineIsReportedToAListeningEditor)
{
    chain::TControls controls;
    chain::TStepCodec codec(controls);
    // Puts the real line parser behind the host, so the bad value below is rejected by the codec
    // and not by a prepared exception.
    codec.BindChainHost(model_->Host);
    std::vector<std::string> reports;
    model_->Host.ReportError = [&](const std::string& message) { reports.push_back(message); };
    const Lines chain = {"Gain=Slider11=4x5,Variant=1", "QX=null"};

    // A preset load that loads the first step.
    model_->SourceList = chain;
    model_->FlagInitEditTree = true;
    EXPECT_NO_THROW(model_->InitEditTree());
    EXPECT_FALSE(model_->FlagRunStop);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Gain=Slider11=4x5"), std::string::npos) << reports[0];

    // A click, and a check-mark change that would request a run: reported,
    // no run, the lock released.
    editor_.Forget();
    EXPECT_NO_THROW(model_->ClickItem(0));
    EXPECT_NO_THROW(model_->SetItemChecked(0, false));
    // One report from building the tree, one from the click and one from the check mark.
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_TRUE(editor_.runs.empty());
    EXPECT_FALSE(model_->FlagRunStop);
    // The unreadable "4x5" did not reach the control, not even its leading digit.
    EXPECT_EQ(controls.Value("Slider11"), 75);
}

TEST_F(ChainModelTest, WorksWithTheStepLineCodec)
{
    chain::TControls controls;
    chain::TStepCodec codec(controls);
    codec.BindChainHost(model_->Host);
    Load({"Gain=Slider11=45,Slider18=14,,Variant=1667", "QX=null"});
    model_->ClickItem(0);
    EXPECT_EQ(controls.Value("Slider11"), 45);
    EXPECT_EQ(codec.VariantX, 1667);
    EXPECT_EQ(codec.FilterName, "Gain");
    // The user moves a slider; Copy All takes it into the chain.
    controls.SetValue("Slider18", 30, chain::TWriter::User);
    model_->mnCopyAllClick();
    // Only Slider18 changes, from 14 to 30; the empty item between the two commas and the variant
    // 1667 come back as they were read.
    EXPECT_EQ(ClipFile(), (Lines{"Gain=Slider11=45,Slider18=30,,Variant=1667", "QX=null"}));
}

TEST(RandomState, VariantSeedRedrawsKeyAndTables)
{
    pixel::Rnd::RandSeed = 5427;
    chain::InitRandom();
    const int32_t key = filters::noise::KRandom;
    const auto p = filters::noise::p;
    EXPECT_GE(key, 0);
    EXPECT_LT(key, 50);
    // A different seed in between overwrites the globals, so the match below comes from drawing
    // again and not from values left in place.
    pixel::Rnd::RandSeed = 1;
    chain::InitRandom();
    pixel::Rnd::RandSeed = 5427;
    chain::InitRandom();
    EXPECT_EQ(filters::noise::KRandom, key);
    EXPECT_EQ(filters::noise::p, p);
    // KRandom is the first draw after the seed.
    pixel::Rnd::RandSeed = 5427;
    // InitRandom must keep this draw ahead of its others; one more draw before it would change the
    // key that a stored variant gives.
    EXPECT_EQ(pixel::Rnd::Random(50), key);
}

}  // namespace
