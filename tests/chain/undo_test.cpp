/*
 * Drives an undo and redo list that keeps every recorded chain state in a temporary file of its
 * own. FakeState plays the chain by writing one number as text, so the number tells which file was
 * loaded. The fixture sets up a parameter folder and a fixed file extension, and its Change helper
 * records the current state before altering the chain. The tests walk back and forth and compare
 * the number, the list and its position with the files on disk, including the extra tail file that
 * holds the newest state while it can still be redone.
 */
#include "chain/undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "pixel/services.h"
#include "platform/rtl_random.h"
#include "support/params_folder.h"

namespace {

namespace fs = std::filesystem;
using chain::EAssertionFailed;
using chain::TUndoRedoState;

// A chain that is just a number, saved as its text.
struct FakeState : chain::IState {
    int chain = 0;
    // Counts completed loads, which tells an undo that did nothing from one that loaded an equal
    // number.
    int loads = 0;
    bool diskFull = false;  // writes stop half way
    bool GetState(const std::string& path) override
    {
        // Leaves a truncated file behind and returns false, so the caller has to notice the
        // failure and also remove the remains.
        if (diskFull) {
            std::ofstream(path, std::ios::trunc) << "1";
            return false;
        }
        std::ofstream(path, std::ios::trunc) << chain << "\n";
        return true;
    }
    void SetState(const std::string& path) override
    {
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        in >> chain;
        ++loads;
    }
};

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params_.emplace("undo_test");
        chain::ExtTmp = ".4321";
    }
    void TearDown() override { params_.reset(); }
    // Records an undo point, then changes the chain.
    void Change(TUndoRedoState& undo, FakeState& s, int to)
    {
        // The state is recorded by BeginModify (the nested test finds its entry before any
        // EndModify), so the chain must change after this call: going from 0 to 5 records 0.
        undo.BeginModify();
        undo.EndModify();
        s.chain = to;
    }
    size_t FilesInTemp() const
    {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(chain::GetTempDir())) n += e.is_regular_file();
        return n;
    }

    std::optional<testing_support::ParamsFolder> params_;
};

TEST_F(UndoTest, KeepsTheNewestThirtyOfThirtyOneStates)
{
    FakeState s;
    TUndoRedoState undo(&s);
    std::string oldest;
    for (int i = 1; i <= 31; ++i) {
        Change(undo, s, i);
        // Saved now because the 31st change drops this entry: the changes record chains 0 to 30,
        // and only thirty fit.
        if (i == 1) oldest = undo.UndoRedoList().front();
    }
    EXPECT_EQ(undo.UndoRedoList().size(), 30u);
    EXPECT_EQ(undo.CurrUsage(), 30);
    // The position is the index of the point that the next undo loads, 29 with thirty entries; it
    // falls to -1 once all are used up.
    EXPECT_EQ(undo.UndoPos(), 29);
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_EQ(FilesInTemp(), 30u);

    // Undo walks back through the 30 kept states: 30, 29, ..., 1 (chain 0 was dropped).
    for (int want = 30; want >= 1; --want) {
        undo.Undo();
        EXPECT_EQ(s.chain, want);
    }
    undo.Undo();  // nothing left
    EXPECT_EQ(s.chain, 1);
    EXPECT_EQ(undo.UndoPos(), -1);
    // ... and redo all the way to the chain as it was before the first undo.
    for (int want = 2; want <= 31; ++want) {
        undo.Redo();
        EXPECT_EQ(s.chain, want);
    }
    undo.Redo();
    EXPECT_EQ(s.chain, 31);
}

TEST_F(UndoTest, UndoTwiceRedoTwiceReturnsAndDropsTheTail)
{
    FakeState s;
    TUndoRedoState undo(&s);
    Change(undo, s, 1);
    Change(undo, s, 2);
    Change(undo, s, 3);
    undo.Undo();
    EXPECT_EQ(s.chain, 2);
    const std::string tail = undo.TailState();
    ASSERT_TRUE(fs::exists(tail));
    undo.Undo();
    EXPECT_EQ(s.chain, 1);
    undo.Redo();
    EXPECT_EQ(s.chain, 2);
    // The tail holds chain 3, written by the first undo from the newest state. It must outlast the
    // redo to 2 and goes only when the last redo has loaded it.
    EXPECT_TRUE(fs::exists(tail));
    undo.Redo();
    EXPECT_EQ(s.chain, 3);
    EXPECT_FALSE(fs::exists(tail));
    EXPECT_FALSE(undo.CanRedo());
}

TEST_F(UndoTest, NewPointAfterUndoDropsTheRedoBranch)
{
    FakeState s;
    TUndoRedoState undo(&s);
    Change(undo, s, 1);
    Change(undo, s, 2);
    Change(undo, s, 3);
    const auto before = undo.UndoRedoList();
    undo.Undo();
    undo.Undo();
    // Two undos lead from 3 back to 1, so this records chain 1 in a new file behind the point for
    // chain 0, and the old files for 1 and 2 go along with the tail.
    Change(undo, s, 10);
    ASSERT_EQ(undo.UndoRedoList().size(), 2u);
    EXPECT_EQ(undo.UndoRedoList()[0], before[0]);
    EXPECT_FALSE(fs::exists(before[1]));
    EXPECT_FALSE(fs::exists(before[2]));
    EXPECT_FALSE(fs::exists(undo.TailState()));
    undo.Undo();
    EXPECT_EQ(s.chain, 1);
    undo.Undo();
    EXPECT_EQ(s.chain, 0);
}

TEST_F(UndoTest, FirstUndoLoadsTheOnlyPointAndASecondDoesNothing)
{
    FakeState s;
    TUndoRedoState undo(&s);
    undo.Undo();  // nothing recorded
    undo.Redo();
    EXPECT_EQ(s.loads, 0);
    Change(undo, s, 5);
    undo.Undo();
    EXPECT_EQ(s.chain, 0);
    EXPECT_EQ(s.loads, 1);
    undo.Undo();
    EXPECT_EQ(s.loads, 1);
}

TEST_F(UndoTest, NestedModifyRecordsOnceAndBrokenRulesRaise)
{
    FakeState s;
    EXPECT_THROW(TUndoRedoState(nullptr), EAssertionFailed);
    try {
        TUndoRedoState bad(nullptr);
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(
            e.what(),
            "AState should not be nil for \"TUndoRedoState.Create(AState: IState)\" (UndoRedoState, ligne 84)");
    }
    TUndoRedoState undo(&s);
    EXPECT_FALSE(undo.Modified());
    undo.BeginModify();
    undo.BeginModify();
    EXPECT_EQ(undo.UndoRedoList().size(), 1u);
    EXPECT_TRUE(undo.Modified());
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { undo.Undo(); }, "TUndoRedoState.Undo: should not be called while modifying (UndoRedoState, ligne 204)"},
        {[&] { undo.Redo(); }, "TUndoRedoState.Redo: should not be called while modifying (UndoRedoState, ligne 147)"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const EAssertionFailed& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    undo.EndModify();
    undo.EndModify();
    try {
        undo.EndModify();
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(
            e.what(),
            "TUndoRedoState.EndModify: EndModify was called more times than BeginModify (UndoRedoState, ligne 136)");
    }
    EXPECT_EQ(undo.UndoPos(), 0);
}

TEST_F(UndoTest, StateFilesAreNeverShared)
{
    // The same number drawn twice must still give two files.
    std::set<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        // Reseeding makes each round draw the same number first. The call below also creates the
        // file it names, and so the next round can see that name as taken.
        platform::rtl::RandSeed = 12345;
        const std::string p = chain::GetTempFileName("VRQ");
        EXPECT_TRUE(fs::exists(p));
        EXPECT_EQ(fs::path(p).extension().string(), ".4321");
        EXPECT_EQ(fs::path(p).filename().string().rfind("VRQ", 0), 0u);
        paths.insert(p);
    }
    EXPECT_EQ(paths.size(), 5u);
}

TEST_F(UndoTest, StaleFilesOfEarlierStartsAreRemovedAndDestroyCleansUp)
{
    const std::string temp = chain::GetTempDir();
    fs::create_directories(temp);
    // Stale means VRQ, digits and a numeric extension other than the current .4321; each name in
    // the second list breaks at least one part of that pattern.
    const char* stale[] = {"VRQ1000.1111", "VRQ999999.9999"};
    const char* kept[] = {"VRQ5000.4321", "Clip.data", "Grad.data", "VRQ12.txt", "notVRQ1.1234", "VRQ.1234"};
    for (const char* n : stale) std::ofstream(temp + n) << "x";
    for (const char* n : kept) std::ofstream(temp + n) << "x";
    {
        FakeState s;
        TUndoRedoState undo(&s);
        for (const char* n : stale) EXPECT_FALSE(fs::exists(temp + n)) << n;
        for (const char* n : kept) EXPECT_TRUE(fs::exists(temp + n)) << n;
        Change(undo, s, 1);
        Change(undo, s, 2);
        undo.Undo();  // makes a tail file too
        // Three files are the undo's own: two points and the tail. The later count shows that
        // destruction removes just these and leaves VRQ5000.4321, though it has the current
        // extension.
        EXPECT_EQ(FilesInTemp(), std::size(kept) + 3);
    }
    EXPECT_EQ(FilesInTemp(), std::size(kept));
}

TEST_F(UndoTest, AStateThatCannotBeWrittenRecordsNothingAndIsReported)
{
    FakeState s;
    TUndoRedoState undo(&s);
    std::vector<std::string> reports;
    undo.ReportError = [&](const std::string& m) { reports.push_back(m); };
    Change(undo, s, 1);
    Change(undo, s, 2);
    undo.Undo();  // chain 2 kept as the tail; chain 1 loaded
    ASSERT_EQ(s.chain, 1);
    const auto list = undo.UndoRedoList();
    const size_t files = FilesInTemp();

    // A new point on a full disk: reported; the list, the redo branch and the
    // position stay; the partial file is gone.
    s.diskFull = true;
    undo.BeginModify();
    undo.EndModify();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("no undo point was recorded"), std::string::npos) << reports[0];
    EXPECT_EQ(undo.UndoRedoList(), list);
    EXPECT_EQ(undo.UndoPos(), 0);
    EXPECT_EQ(FilesInTemp(), files);
    s.diskFull = false;
    undo.Redo();
    EXPECT_EQ(s.chain, 2) << "the redo branch survived";

    // Undo from the newest state needs the tail: without it, nothing happens.
    s.diskFull = true;
    // The last redo used up the tail, so this undo must write a new one first. When that fails it
    // loads nothing, which leaves one undo and one redo as the only two loads.
    undo.Undo();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(s.chain, 2);
    EXPECT_EQ(undo.UndoPos(), 1);
    EXPECT_EQ(s.loads, 2);

    // Nobody listening: raised, and no modification stays open.
    undo.ReportError = nullptr;
    EXPECT_THROW(undo.BeginModify(), chain::EUndoStateError);
    // The failed BeginModify took back its own nesting count, so this EndModify has nothing to
    // close; otherwise undo and redo would stay barred.
    EXPECT_THROW(undo.EndModify(), EAssertionFailed);
    s.diskFull = false;
    Change(undo, s, 3);
    EXPECT_EQ(undo.UndoRedoList().size(), 3u);
}

TEST_F(UndoTest, TempDirFollowsParamsPath)
{
    pixel::ParamsPath = "/some/where";
    EXPECT_EQ(chain::GetTempDir(), "/some/where/Temp/");
    pixel::ParamsPath = "/some/where/";
    EXPECT_EQ(chain::GetTempDir(), "/some/where/Temp/");
}

}  // namespace
