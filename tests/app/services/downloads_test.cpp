/*
 * Runs the download and install code against a local HTTPS server and checks both the returned
 * result and the files on disk. ChooseDownload() turns a code, two flags and a hint into a
 * request, which DownloadAndInstall() carries out while the caller waits and TDownloadJob in the
 * background. The fixture's tests share one server, but each starts with a fresh folder tree
 * holding an old texture and an old data file. Comparing Snapshot() before and after shows that a
 * failure or a cancel left that tree as it was. The job tests first call EnsureCoreApplication()
 * and then wait in SpinUntil() for the job's callbacks.
 */
#include "app/services/downloads.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "app/data/app_pictures.h"
#include "chain/catalogue.h"
#include "pixel/textures.h"
#include "platform/files/zip_archive.h"
#include "pack_bytes.h"
#include "web_test_server.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

using app_test::Noise;
using app_test::ReadFile;
using app_test::TextureBytes;
using app_test::Zip;

// Every file below a folder with its content: the "data in place" oracle.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    // Keys are paths relative to the root. A folder gets a key ending in "/" with an empty value,
    // so even an empty staging folder left behind makes two snapshots differ.
    std::map<std::string, std::string> files;
    std::error_code ec;
    // The iterator below would throw on a missing root; an empty map is returned for it instead.
    if (!fs::exists(root, ec)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : "")] =
            e.is_regular_file() ? ReadFile(e.path()) : "";
    return files;
}

// The server in web_ lives as long as the suite, so a file that one test puts on it stays there
// for the tests that run later. base_ and folders_ are set anew for each test.
class DownloadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        web_ = new testing_support::TWebFixtures();
        const std::string tex = TextureBytes(0xFF336699u);
        // A good pack: the marker TP25.cfg, named after the pack's code, next to the textures. The
        // packs after it each break one thing, so that a failure has one cause.
        web_->Put("TP25.data", Zip({{"TP25.cfg", "TP25"}, {"MO1-1.dvt", tex}, {"MO1-2.dvt", tex}}));
        web_->Put("TP24.data", Zip({{"VG1-1.dvt", tex}}));  // no marker
        // The marker is there, but "../evil.dvt" would land outside the texture folder.
        web_->Put("TP23.data", Zip({{"TP23.cfg", "x"}, {"../evil.dvt", tex}}));
        web_->Put("TP22.data", "this is not a ZIP archive");
        // A pack big enough to be cancelled on the throttled route (random,
        // so deflating does not shrink it).
        web_->Put("TP26.data", Zip({{"TP26.cfg", "TP26"}, {"BIG-1.dvt", Noise(1500000, 7)}}));
        // More than a second on the throttled route.
        web_->Put("TP28.data", Zip({{"TP28.cfg", "TP28"}, {"SLOW-1.dvt", Noise(260000, 11)}}));
        web_->Put("TexturesAI/DreamCastle.dvt", TextureBytes(0xFFCC3300u));
        web_->Put("BokehTex/Night&Day.dvt", TextureBytes(0xFF00CC33u));
        web_->Put("TexturesAI/Broken.dvt", "not a picture at all");
    }
    static void TearDownTestSuite()
    {
        delete web_;
        web_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp() makes the framework skip the test's body, so no test runs
        // against a server that is not there.
        ASSERT_TRUE(web_->Running()) << "the local HTTPS server did not start";
        // The process id keeps test programs that run at the same time apart. Tests in one process
        // share the path, so what an earlier one left is removed first.
        base_ = fs::temp_directory_path() / ("solvendra-downloads-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        // The three folders all lie in base_, so one Snapshot(base_) covers installed textures,
        // the library data and temporary files together.
        folders_.Textures = (base_ / "Textures").string();
        folders_.Update = base_.string();
        folders_.Temp = (base_ / "tmp").string();
        fs::create_directories(base_ / "Textures");
        fs::create_directories(base_ / "tmp");
        fs::create_directories(base_ / "Corvanta QX" / "Data");
        std::ofstream(base_ / "Textures" / "old.dvt") << "old texture";
        std::ofstream(base_ / "Corvanta QX" / "Data" / "old.txt") << "old data";
    }
    void TearDown() override { fs::remove_all(base_); }

    // Downloads in the calling thread's time and returns the result. The prefix picks the server's
    // route and so its behaviour: "/" serves plainly, while "/nolength/" leaves out the length.
    TDownloadResult Run(const TDownloadRequest& request, const std::string& prefix = "/")
    {
        return DownloadAndInstall(web_->Settings(prefix), request, folders_, {}, nullptr);
    }
    static TDownloadRequest Pack(const std::string& code) { return ChooseDownload(code, false, false, ""); }

    // A pointer, so that the server starts in SetUpTestSuite() and ends in TearDownTestSuite() and
    // is not tied to the program's start and exit.
    static inline testing_support::TWebFixtures* web_ = nullptr;
    fs::path base_;
    TDownloadFolders folders_;
};

}  // namespace

TEST(DownloadChoice, AddressesCaptionsAndPictures)
{
    // The flags outrank the code: TP25 with Ai set is a single texture, not a pack. In the address
    // the hint loses its spaces and the rest is percent-encoded, so "Night & Day" becomes
    // "Night%26Day". TP21 and TP29 lie just outside the known packs, and "tp25" shows that case
    // matters.
    struct TCase {
        const char* Code;
        bool Ai, Bokeh;
        const char* Hint;
        TDownloadKind Kind;
        const char* Path;
        const char* Caption;
    } cases[] = {
        {"TP25", false, false, "", TDownloadKind::TexturePack, "files/TP25.data", "Download and Install Free Texture Pack 25"},
        {"TP22", false, false, "", TDownloadKind::TexturePack, "files/TP22.data", "Download and Install Free Texture Pack 22"},
        {"GO_UpDate", false, false, "", TDownloadKind::LibraryUpdate, "files/CorvantaQX.data", ""},
        {"TP25", true, false, "Dream Castle", TDownloadKind::TextureAI, "files/TexturesAI/DreamCastle.dvt",
         "Download and Install this Free Texture AI"},
        {"TP25", true, true, "Night & Day", TDownloadKind::BokehTexture, "files/BokehTex/Night%26Day.dvt",
         "Download and Install this Free Bokeh Texture"},  // Bokeh wins over Texture AI
        {"", false, true, "Caf\xC3\xA9 2", TDownloadKind::BokehTexture, "files/BokehTex/Caf%C3%A92.dvt",
         "Download and Install this Free Bokeh Texture"},
        {"TP21", false, false, "", TDownloadKind::None, "", ""},
        {"TP29", false, false, "", TDownloadKind::None, "", ""},
        {"tp25", false, false, "", TDownloadKind::None, "", ""},
    };
    for (const TCase& c : cases) {
        const TDownloadRequest r = ChooseDownload(c.Code, c.Ai, c.Bokeh, c.Hint);
        EXPECT_EQ(r.Kind, c.Kind) << c.Code << " " << c.Hint;
        EXPECT_EQ(DownloadPath(r), c.Path) << c.Code << " " << c.Hint;
        EXPECT_EQ(DownloadCaption(c.Code, c.Ai, c.Bokeh), c.Caption) << c.Code;
    }
    // Names that could leave the texture folder or break the address.
    for (const char* bad : {"../evil", "a/b", "a\\b", "a\tb", "line\nbreak", "   ", ""}) {
        // A refused name gives an empty path and puts the reason in the second argument. Three
        // spaces are refused like an empty name, since dropping the spaces would leave nothing to
        // ask for.
        std::string why;
        EXPECT_EQ(DownloadPath(ChooseDownload("", true, false, bad), &why), "") << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }

    // The download page's pictures, one per pack in code order.
    EXPECT_EQ(PackPictureIndex("TP22"), 0);
    // The index is the pack's number less 22: TP25 gives 25 - 22 = 3 and TP28 gives 6, the last
    // one. The library update has no picture and gives -1.
    EXPECT_EQ(PackPictureIndex("TP25"), 3);
    EXPECT_EQ(PackPictureIndex("TP28"), 6);
    EXPECT_EQ(PackPictureIndex("GO_UpDate"), -1);
    for (int i = 0; i < 7; ++i) {
        const QImage picture = PackPicture(i);
        EXPECT_EQ(picture.size(), QSize(kPackPictureWidth, kPackPictureHeight)) << i;
    }
    // Index 7 is one past the last picture and yields a null image.
    EXPECT_TRUE(PackPicture(7).isNull());
}

TEST(DownloadChoice, PatternListMatchesTheCatalogueAndHasThumbnails)
{
    const std::vector<std::string> names = PatternList();
    const chain::TControlDef* cbwp = chain::TCatalogue::BuiltIn().Control("cbwp");
    // Fatal, because the next check reads through the pointer.
    ASSERT_NE(cbwp, nullptr);
    EXPECT_EQ(names, cbwp->Items);
    // Fatal as well: with a shorter list, names[43] below would read past its end.
    ASSERT_EQ(names.size(), 44u);
    EXPECT_EQ(names[0], "Abstract orange watercolor");
    EXPECT_EQ(names[43], "Watercolor04");
    for (int i = 0; i < 44; ++i) EXPECT_EQ(PatternThumbnail(i).size(), QSize(kPatternThumbWidth, kPatternThumbHeight)) << i;
    EXPECT_TRUE(PatternThumbnail(44).isNull());
    // Equal sizes alone would also pass if one picture were returned for every index.
    EXPECT_NE(PatternThumbnail(0), PatternThumbnail(1));
}

TEST_F(DownloadsTest, TexturePackMergesWithItsMarkerAndKeepsOtherFiles)
{
    const TDownloadResult r = Run(Pack("TP25"));
    ASSERT_EQ(r.Outcome, TDownloadOutcome::Installed) << r.Detail;
    EXPECT_EQ(r.Message, kInstalledMessage);
    EXPECT_FALSE(r.IsUpdate);
    // Four entries are expected here at the end: old.dvt, TP25.cfg, MO1-1.dvt and MO1-2.dvt.
    // Snapshot() lists folders too, so a forgotten staging folder would make it five.
    const fs::path tex = base_ / "Textures";
    EXPECT_EQ(ReadFile(tex / "TP25.cfg"), "TP25");
    pixel::TBitmap b;
    EXPECT_TRUE(pixel::LoadDVT((tex / "MO1-2.dvt").string(), b));
    EXPECT_EQ(ReadFile(tex / "old.dvt"), "old texture");
    // Nothing left behind: no staging folder, no downloaded archive.
    EXPECT_EQ(Snapshot(tex).size(), 4u);
    EXPECT_TRUE(fs::is_empty(base_ / "tmp"));

    // A response without a length still installs.
    fs::remove(tex / "TP25.cfg");
    EXPECT_EQ(Run(Pack("TP25"), "/nolength/").Outcome, TDownloadOutcome::Installed);
    // The marker was deleted before this second run, so its return shows that files were really
    // written again; the textures were still there from the first run.
    EXPECT_TRUE(fs::exists(tex / "TP25.cfg"));
}

TEST_F(DownloadsTest, FailureTableLeavesTheOldDataWithOneClearError)
{
    // Both extra servers offer the same files as web_, where TP25 is a good pack, so only the
    // certificate can make these two downloads fail.
    testsupport::TLocalServer otherHost("https_server.py", {"--cert-host", "files.example.invalid", "--root",
                                                            web_->Root().string()});
    testsupport::TLocalServer untrusted("https_server.py", {"--untrusted", "--root", web_->Root().string()});
    ASSERT_TRUE(otherHost.Running() && untrusted.Running());
    TServiceSettings wrongHost = web_->Settings();
    wrongHost.WebBase = otherHost.Url("/");
    wrongHost.WebCaFile = otherHost.CaFile();
    TServiceSettings wrongCa = web_->Settings();
    wrongCa.WebBase = untrusted.Url("/");
    wrongCa.WebCaFile = untrusted.CaFile();
    // Stays at its defaults, without a web address, for the "no address" case.
    TServiceSettings off;

    struct TCase {
        const char* What;
        TServiceSettings Settings;
        TDownloadRequest Request;
        // A text that Detail must contain. An empty one is found in any string, so for those cases
        // only the check that Detail is not empty counts.
        const char* DetailHas;
    } cases[] = {
        {"404", web_->Settings(), Pack("TP27"), "404"},
        {"truncated", web_->Settings("/truncated/"), Pack("TP25"), ""},
        {"no marker", web_->Settings(), Pack("TP24"), "TP24.cfg"},
        {"hostile entry", web_->Settings(), Pack("TP23"), ".."},
        {"not a ZIP", web_->Settings(), Pack("TP22"), "ZIP"},
        {"certificate for another host", wrongHost, Pack("TP25"), ""},
        {"untrusted authority", wrongCa, Pack("TP25"), ""},
        {"undecodable texture", web_->Settings(), ChooseDownload("", true, false, "Broken"), "texture"},
        {"truncated texture", web_->Settings("/truncated/"), ChooseDownload("", true, false, "Dream Castle"), ""},
        {"refused texture name", web_->Settings(), ChooseDownload("", true, false, "../Broken"), "separator"},
        {"no address", off, Pack("TP25"), "not configured"},
        {"update 404", web_->Settings("/nowhere/"), Pack("GO_UpDate"), "404"},
        // A redirect that names no address installs nothing, not an empty file.
        {"texture redirect without an address", web_->Settings("/status/302/"),
         ChooseDownload("", true, false, "Dream Castle"), "no address"},
        {"pack redirect without an address", web_->Settings("/status/307/"), Pack("TP25"), "no address"},
    };
    // One snapshot serves all cases, because each must leave the tree untouched; a case that
    // leaves something behind makes the later ones fail too. The update case asks below
    // "/nowhere/", so it gets its 404 even if another test has already put CorvantaQX.data on the
    // server.
    const auto before = Snapshot(base_);
    for (const TCase& c : cases) {
        const TDownloadResult r = DownloadAndInstall(c.Settings, c.Request, folders_, {}, nullptr);
        EXPECT_EQ(r.Outcome, TDownloadOutcome::Failed) << c.What;
        // A connection's fault is the known message; no service at all says
        // so and where it is set.
        if (c.Settings.WebOff().empty())
            EXPECT_EQ(r.Message, kDownloadErrorMessage) << c.What;
        else
            EXPECT_EQ(r.Message, kDownloadsOffMessage + c.Settings.WebOff()) << c.What;
        EXPECT_FALSE(r.Detail.empty()) << c.What;
        EXPECT_NE(r.Detail.find(c.DetailHas), std::string::npos) << c.What << ": " << r.Detail;
        EXPECT_EQ(Snapshot(base_), before) << c.What;  // old data in place, no leftovers
    }
}

TEST_F(DownloadsTest, SingleTexturesAreCheckedThenRenamedUnderTheirBlankedName)
{
    // The server holds this texture as "DreamCastle.dvt", but it is installed with the space that
    // the hint has.
    TDownloadResult r = Run(ChooseDownload("TP25", true, false, "Dream Castle"));
    ASSERT_EQ(r.Outcome, TDownloadOutcome::Installed) << r.Detail;
    pixel::TBitmap b;
    ASSERT_TRUE(pixel::LoadDVT((base_ / "Textures" / "Dream Castle.dvt").string(), b));
    EXPECT_EQ(b.Width(), 8);
    // The colour given to TextureBytes() for this file, which shows that the right picture was
    // fetched and decoded.
    EXPECT_EQ(b.Pixel(0, 0), 0xFFCC3300u);

    // The name percent-encoded in the address, kept as it is on disk.
    r = Run(ChooseDownload("", true, true, "Night & Day"));
    ASSERT_EQ(r.Outcome, TDownloadOutcome::Installed) << r.Detail;
    EXPECT_TRUE(fs::exists(base_ / "Textures" / "Night & Day.dvt"));
    EXPECT_EQ(Snapshot(base_ / "Textures").size(), 3u);  // old.dvt and the two textures, no temporary file
}

TEST_F(DownloadsTest, TheHintPictureOfTheClickedPreset)
{
    const fs::path hints = base_ / "Hint Images";
    fs::create_directories(hints);
    std::ofstream(hints / "Dream Castle@Art@Team.jpg") << "jpeg";
    std::ofstream(base_ / "bonus.jpg") << "jpeg";
    // This preset file is never created: the lookup works from its path alone, taking the file
    // name with ".jpg" in place of ".vrx" and searching the hint folder for it.
    const std::string preset = (base_ / "Tools" / "Dream Castle@Art@Team.vrx").string();
    EXPECT_EQ(TextureHintPicture(hints.string(), preset), (hints / "Dream Castle@Art@Team.jpg").string());

    // Not among the hint pictures: the bonus pack's, when that exists.
    const std::string other = (base_ / "Tools" / "Other@Art@Team.vrx").string();
    // Records what the callback was handed: the preset's full path, not just its name.
    std::string asked;
    const auto bonus = [&](const std::string& p) {
        asked = p;
        return (base_ / "bonus.jpg").string();
    };
    EXPECT_EQ(TextureHintPicture(hints.string(), other, bonus), (base_ / "bonus.jpg").string());
    EXPECT_EQ(asked, other);
    // The callback's answer is not taken on trust: a path to a file that does not exist gives an
    // empty result.
    EXPECT_EQ(TextureHintPicture(hints.string(), other, [&](const std::string&) { return (base_ / "gone.jpg").string(); }),
              "");
    EXPECT_EQ(TextureHintPicture(hints.string(), other), "");
    EXPECT_EQ(TextureHintPicture(hints.string(), ""), "");
}

TEST_F(DownloadsTest, LibraryUpdateReplacesTheDataFolderOnlyAfterAGoodArchive)
{
    const std::string tex = TextureBytes(0xFF0000FFu);
    // An archive with an entry outside "Corvanta QX/": refused, old folder kept.
    web_->Put("CorvantaQX.data", Zip({{"Corvanta QX/Data/new.txt", "new"}, {"Other/x.txt", "x"}}));
    const auto before = Snapshot(base_);
    TDownloadResult r = Run(Pack("GO_UpDate"));
    EXPECT_EQ(r.Outcome, TDownloadOutcome::Failed);
    EXPECT_TRUE(r.IsUpdate);
    // The archive's first entry is acceptable and only the second is not. Unpacking straight into
    // place would have left new.txt behind, which this comparison would show.
    EXPECT_EQ(Snapshot(base_), before);

    // Takes the place of the refused archive under the same name, so the same request now
    // succeeds.
    web_->Put("CorvantaQX.data",
              Zip({{"Corvanta QX/Data/new.txt", "new"}, {"Corvanta QX/Data/Img/0.dvt", tex}, {"Corvanta QX/Help/index1.html", "<p>"}}));
    r = Run(Pack("GO_UpDate"));
    ASSERT_EQ(r.Outcome, TDownloadOutcome::Installed) << r.Detail;
    EXPECT_TRUE(r.IsUpdate);
    EXPECT_EQ(ReadFile(base_ / "Corvanta QX" / "Data" / "new.txt"), "new");
    EXPECT_FALSE(fs::exists(base_ / "Corvanta QX" / "Data" / "old.txt"));  // replaced whole
    EXPECT_EQ(ReadFile(base_ / "Textures" / "old.dvt"), "old texture");    // packs are not touched
}

TEST_F(DownloadsTest, JobReportsPercentsAndInstalls)
{
    testing_support::EnsureCoreApplication();
    TDownloadJob job(web_->Settings("/throttled/"), Pack("TP25"), folders_);
    std::vector<int> percents;
    bool finished = false;
    TDownloadResult result;
    ASSERT_TRUE(job.Start([&](int p) { percents.push_back(p); },
                          [&](const TDownloadResult& r) {
                              finished = true;
                              result = r;
                          }));
    // The refused call must not disturb the running job either: its empty callbacks do not replace
    // the first ones, or `finished` would never be set below.
    EXPECT_FALSE(job.Start({}, {}));  // one download at a time
    ASSERT_TRUE(testing_support::SpinUntil([&] { return finished; }));
    EXPECT_EQ(result.Outcome, TDownloadOutcome::Installed) << result.Detail;
    EXPECT_EQ(result.Message, kInstalledMessage);
    EXPECT_FALSE(job.Running());
    // Fatal, because front() and back() need at least one element.
    ASSERT_FALSE(percents.empty());
    // Repeated values are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GE(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(fs::exists(base_ / "Textures" / "TP25.cfg"));
}

TEST_F(DownloadsTest, JobWithoutALengthKeepsZeroPercentAndInstalls)
{
    testing_support::EnsureCoreApplication();
    TDownloadJob job(web_->Settings("/nolength/"), Pack("TP25"), folders_);
    std::vector<int> percents;
    bool finished = false;
    TDownloadResult result;
    job.Start([&](int p) { percents.push_back(p); },
              [&](const TDownloadResult& r) {
                  finished = true;
                  result = r;
              });
    ASSERT_TRUE(testing_support::SpinUntil([&] { return finished; }));
    EXPECT_EQ(result.Outcome, TDownloadOutcome::Installed) << result.Detail;
    // Without a length there is no whole to take a share of. The loop also accepts a job that
    // reported no percentage at all.
    for (int p : percents) EXPECT_EQ(p, 0);
    EXPECT_TRUE(fs::exists(base_ / "Textures" / "TP25.cfg"));
}

TEST_F(DownloadsTest, CancelDuringAThrottledTransferInstallsNothingAndShowsNoError)
{
    testing_support::EnsureCoreApplication();
    const auto before = Snapshot(base_);
    TDownloadJob job(web_->Settings("/throttled/"), Pack("TP26"), folders_);
    int last = 0;
    bool finished = false;
    TDownloadResult result;
    job.Start([&](int p) { last = p; },
              [&](const TDownloadResult& r) {
                  finished = true;
                  result = r;
              });
    // Waits for the first percentage above 0, so the cancel hits a transfer that is under way.
    // `finished` is in the condition so that a transfer that ends early fails at the next line at
    // once and does not use up the time limit.
    ASSERT_TRUE(testing_support::SpinUntil([&] { return last > 0 || finished; }));
    ASSERT_FALSE(finished) << "the throttled transfer ended before it could be cancelled";
    EXPECT_LT(last, 100);
    job.Cancel();
    ASSERT_TRUE(testing_support::SpinUntil([&] { return finished; }, 10));
    EXPECT_EQ(result.Outcome, TDownloadOutcome::Cancelled);
    // A cancel is the user's own wish, so there is no text to show, unlike after a failure.
    EXPECT_TRUE(result.Message.empty());
    EXPECT_TRUE(result.Detail.empty());
    // Taken after the finish callback: by then the partly downloaded file must be gone from the
    // temporary folder too.
    EXPECT_EQ(Snapshot(base_), before);
}

TEST_F(DownloadsTest, DroppingARunningJobCancelsIt)
{
    testing_support::EnsureCoreApplication();
    // Declared outside the block because the callback refers to it and could be called after the
    // job is gone, which is the very thing tested.
    bool called = false;
    {
        TDownloadJob job(web_->Settings("/throttled/"), Pack("TP26"), folders_);
        job.Start({}, [&](const TDownloadResult&) { called = true; });
        // The condition never holds, so this only runs the event loop until the limit and gives
        // the transfer time to get going.
        testing_support::SpinUntil([] { return false; }, 1);
    }  // the dialog host closed
    // The transfer ends soon (its thread sees the cancel), installs nothing
    // and reports to nobody.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Runs the event loop once more after the sleep, so that a callback still queued would be
    // delivered and caught by the check below.
    testing_support::SpinUntil([] { return false; }, 1);
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(base_ / "Textures" / "TP26.cfg"));
}

// A download has no limit on its whole time while data flows (the transfer
// time-out of other requests does not apply); one that stalls for the read
// time-out ends with an error and installs nothing.
TEST_F(DownloadsTest, ASlowDownloadThatFlowsSucceedsAStalledOneEnds)
{
    TServiceSettings slow = web_->Settings("/throttled/");
    // One second is less than TP28 takes on this route, so a finished install shows that this
    // limit was not applied.
    slow.WebTransferTimeoutMs = 1000;
    const TDownloadResult flowing = DownloadAndInstall(slow, Pack("TP28"), folders_, {}, nullptr);
    EXPECT_EQ(flowing.Outcome, TDownloadOutcome::Installed) << flowing.Detail;
    EXPECT_TRUE(fs::exists(base_ / "Textures" / "TP28.cfg"));

    TServiceSettings stalled = web_->Settings("/stalled/");
    // Shortened so that the stall is noticed after one second.
    stalled.WebReadTimeoutMs = 1000;
    const TDownloadResult r = DownloadAndInstall(stalled, Pack("TP25"), folders_, {}, nullptr);
    EXPECT_EQ(r.Outcome, TDownloadOutcome::Failed);
    EXPECT_FALSE(fs::exists(base_ / "Textures" / "TP25.cfg"));
    // Counts the entries left in the temporary folder; a default-made iterator marks the end. The
    // part received before the stall must have been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "tmp"), fs::directory_iterator()), 0);
}
