/*
 * Runs the HTTPS client against a local server that the fixture starts once and its tests share;
 * the certificate test starts two more. Requests take their options from Trusting, changed where a
 * test needs a tighter limit or another authority. The outcome is read from the result's Ok,
 * Status, Error, Body and Cancelled, and for downloads also from what is left on disk. The final
 * test checks text helpers and needs no server.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "support/local_server.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class HttpTest : public ::testing::Test {
protected:
    // Starting a server for each test would be slow. The pointer is static because this function
    // is, and because googletest makes a new fixture object for each test.
    static void SetUpTestSuite() { server_ = new testsupport::TLocalServer("https_server.py", {}); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test body, so the tests can use server_
    // without checking it.
    void SetUp() override { ASSERT_TRUE(server_->Running()) << "the local HTTPS server did not start"; }

    // Names the authority that signed the server's certificate and keeps the timeouts short, so a
    // server that hangs fails the test within seconds.
    static THttpOptions Trusting()
    {
        THttpOptions o;
        o.CaFile = server_->CaFile();
        o.ConnectTimeoutMs = 3000;
        o.StallSeconds = 5;
        return o;
    }
    static std::string Url(const std::string& path) { return server_->Url(path); }
    static fs::path Temp(const std::string& name)
    {
        // The process id keeps runs at the same time apart. Nothing is created here, and each test
        // removes what it leaves under the name.
        return fs::temp_directory_path() / ("solvendra-http-" + std::to_string(::getpid()) + "-" + name);
    }

    static inline testsupport::TLocalServer* server_ = nullptr;
};

}  // namespace

TEST_F(HttpTest, GetPostAndErrorStatuses)
{
    THttpResult r = HttpGet(Url("/bytes?n=1234"), Trusting());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, std::string(1234, 'x'));

    r = HttpGet(Url("/status/404"), Trusting());
    // An error status counts as a failure, but the status is still reported. The server's error
    // page is not passed on as a body.
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Status, 404);
    EXPECT_NE(r.Error.find("404"), std::string::npos);
    EXPECT_TRUE(r.Body.empty());

    r = HttpPostForm(Url("/echo"), {{"name", "Ann & Bob"}, {"mail", "a+b@x.org"}}, Trusting());
    ASSERT_TRUE(r.Ok) << r.Error;
    // A space is sent as %20 and not as "+", and a real plus sign becomes %2B, so the two can't be
    // confused.
    EXPECT_EQ(r.Body, "name=Ann%20%26%20Bob&mail=a%2Bb%40x.org");

    // Plain HTTP is never used, not even by mistake.
    r = HttpGet("http://127.0.0.1:" + std::to_string(server_->Port()) + "/bytes?n=1", Trusting());
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
}

TEST_F(HttpTest, CertificatesAreChecked)
{
    // Without the run's authority the server is not trusted.
    THttpOptions system = Trusting();
    system.CaFile.clear();
    EXPECT_FALSE(HttpGet(Url("/bytes?n=1"), system).Ok);

    testsupport::TLocalServer otherHost("https_server.py", {"--cert-host", "files.example.invalid"});
    testsupport::TLocalServer untrusted("https_server.py", {"--untrusted"});
    ASSERT_TRUE(otherHost.Running() && untrusted.Running());
    for (const testsupport::TLocalServer* s : {&otherHost, &untrusted}) {
        THttpOptions o = Trusting();
        // Each server's own authority file is used, so the refusal comes from the certificate
        // itself, by its host name or its signer, and not from a missing setting.
        o.CaFile = s->CaFile();
        const THttpResult r = HttpGet(s->Url("/bytes?n=1"), o);
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(r.Error.empty());
        EXPECT_TRUE(r.Body.empty());
    }
}

// A redirect is followed on the same server only; to another one (here the
// same machine under another host name) it is refused with a message and the
// form is not sent there.
TEST_F(HttpTest, RedirectsAreFollowedOnlyWithinTheSameServer)
{
    const std::string port = std::to_string(server_->Port());
    const std::vector<std::pair<std::string, std::string>> form = {{"secret", "1"}};
    for (const char* code : {"301", "302", "307", "308"}) {
        SCOPED_TRACE(code);
        // %3Fn%3D7 is "?n=7" encoded once, so it stays inside the "to" parameter. The seven x's
        // below prove that the query survived the redirect.
        THttpResult r = HttpGet(Url(std::string("/redirect?code=") + code + "&to=/bytes%3Fn%3D7"), Trusting());
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Body, "xxxxxxx");
        // The three targets use the same port and differ from the server by host name, by address
        // or by scheme. Plain HTTP on the same host therefore counts as another server too.
        for (const std::string& other : {"https://localhost:" + port + "/echo", "https://127.0.0.2:" + port + "/echo",
                                         "http://127.0.0.1:" + port + "/echo"}) {
            r = HttpPostForm(Url(std::string("/redirect?code=") + code + "&to=" + PercentEncode(other)), form,
                             Trusting());
            EXPECT_FALSE(r.Ok) << other;
            EXPECT_NE(r.Error.find("another server"), std::string::npos) << r.Error;
            // The target would echo the form, so an empty body also shows that no echo came back.
            EXPECT_EQ(r.Body, "");
        }
    }
    // 307 keeps the form on the same server.
    const THttpResult kept = HttpPostForm(Url("/redirect?code=307&to=/echo"), form, Trusting());
    ASSERT_TRUE(kept.Ok) << kept.Error;
    EXPECT_EQ(kept.Body, "secret=1");
    // A loop ends.
    EXPECT_FALSE(HttpGet(Url("/redirect?code=302&to=/redirect%3Fcode%3D302"), Trusting()).Ok);
}

// A redirect status with no Location is no answer: an error that says so,
// never an empty body passed off as the download.
TEST_F(HttpTest, ARedirectWithoutAnAddressIsAnError)
{
    const fs::path file = Temp("redirect.bin");
    // A file left over from an earlier run would make the check that nothing was installed
    // meaningless.
    fs::remove(file);
    for (const char* code : {"301", "302", "303", "307", "308"}) {
        SCOPED_TRACE(code);
        const std::string url = Url(std::string("/status/") + code);
        THttpResult r = HttpGet(url, Trusting());
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find(std::string("redirect (") + code + ") that gives no address"), std::string::npos)
            << r.Error;
        r = HttpDownload(url, file.string(), Trusting());
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find("no address"), std::string::npos) << r.Error;
        EXPECT_FALSE(fs::exists(file));
    }
}

// The download never writes through a link planted at its name or at the
// name of its temporary file: the link's target is left alone and the
// download lands as a plain file of its own.
TEST_F(HttpTest, DownloadsDoNotFollowPlantedLinks)
{
    const fs::path folder = Temp("links");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path victim = folder / "victim.txt", file = folder / "download.bin";
    std::ofstream(victim) << "keep me";
    for (const fs::path& planted : {fs::path(file.string() + ".part"), file}) {
        SCOPED_TRACE(planted.filename().string());
        // Clears the file the previous pass downloaded. On a link, remove deletes the link and not
        // its target, so the victim survives the clean-up too.
        fs::remove(file);
        fs::create_symlink(victim, planted);
        const THttpResult r = HttpDownload(Url("/bytes?n=5000"), file.string(), Trusting());
        ASSERT_TRUE(r.Ok) << r.Error;
        std::ifstream in(victim);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "keep me");
        // symlink_status looks at the link itself. Without it, a link to the victim would pass as
        // a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(fs::file_size(file), 5000u);
        fs::remove(planted);
    }
    fs::remove_all(folder);
}

TEST_F(HttpTest, SizeCapsTruncationAndTimeouts)
{
    THttpOptions capped = Trusting();
    capped.MaxBytes = 1000;
    // A reply that declares no length can be capped only by counting the bytes as they arrive, so
    // both kinds are tried.
    for (const char* path : {"/bytes?n=5000", "/nolength?n=5000"}) {
        const THttpResult r = HttpGet(Url(path), capped);
        EXPECT_FALSE(r.Ok) << path;
        EXPECT_NE(r.Error.find("larger"), std::string::npos) << path << ": " << r.Error;
    }
    const THttpResult noLength = HttpGet(Url("/nolength?n=3000"), Trusting());
    ASSERT_TRUE(noLength.Ok) << noLength.Error;
    EXPECT_EQ(noLength.Body.size(), 3000u);

    // A body that ends early must be a failure, not a short success.
    EXPECT_FALSE(HttpGet(Url("/truncated?n=4000"), Trusting()).Ok);

    THttpOptions hurried = Trusting();
    hurried.TotalTimeoutMs = 300;
    const THttpResult slow = HttpGet(Url("/throttled?n=200000&rate=50000"), hurried);
    EXPECT_FALSE(slow.Ok);
    // Running out of time is an ordinary failure; Cancelled is kept for a stop the caller asked
    // for.
    EXPECT_FALSE(slow.Cancelled);
}

TEST_F(HttpTest, DownloadsAppearOnlyWhenComplete)
{
    const fs::path file = Temp("download.bin");
    fs::remove(file);
    THttpResult r = HttpDownload(Url("/bytes?n=70000"), file.string(), Trusting());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(fs::file_size(file), 70000u);
    fs::remove(file);

    // One reply breaks off in the middle of the body and the other fails by its status. Neither
    // may leave the final file or the temporary one.
    for (const char* path : {"/truncated?n=70000", "/status/500"}) {
        r = HttpDownload(Url(path), file.string(), Trusting());
        EXPECT_FALSE(r.Ok) << path;
        EXPECT_FALSE(fs::exists(file)) << path;
        EXPECT_FALSE(fs::exists(file.string() + ".part")) << path;
    }

    // Cancelled while the throttled body flows: nothing installed, no error.
    std::atomic<bool> cancel{false};
    std::vector<int64_t> seen;
    r = HttpDownload(Url("/throttled?n=400000&rate=100000"), file.string(), Trusting(),
                     [&](int64_t done, int64_t total) {
                         seen.push_back(done);
                         // The total may be -1 while the length is not known, so progress code
                         // must cope with that.
                         EXPECT_EQ(total == -1 || total == 400000, true);
                         // Sets the flag from inside the progress callback after about a twentieth
                         // of the body, so the client has to look at it again while data flows.
                         if (done > 20000) cancel = true;
                     },
                     &cancel);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_TRUE(r.Error.empty());
    EXPECT_FALSE(fs::exists(file));
    // Progress may repeat a value but never goes back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(HttpTest, JobsHandTheirResultBackToTheEventLoop)
{
    // QCoreApplication keeps a reference to argc, so argc is declared first and outlives it.
    int argc = 0;
    // Qt allows one application object per process. If there is one already it is used, and app
    // stays null.
    std::unique_ptr<QCoreApplication> app(QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr));
    const std::thread::id uiThread = std::this_thread::get_id();
    // A plain bool is enough, since the completion callback sets it on this same thread.
    bool called = false;
    // The first function runs on a worker thread and its return value is handed to the second one,
    // which runs here. Both capture local variables by reference, so the test must not end while
    // the job is running.
    std::shared_ptr<THttpJob> job = RunOffThread(
        [&](THttpJob& j) {
            EXPECT_NE(std::this_thread::get_id(), uiThread);
            return HttpGet(Url("/bytes?n=10"), Trusting(), {}, j.CancelFlag());
        },
        [&](const THttpResult& r) {
            called = true;
            EXPECT_EQ(std::this_thread::get_id(), uiThread);
            EXPECT_TRUE(r.Ok) << r.Error;
        });
    QElapsedTimer wait;
    // The result arrives as an event, so the loop below has to process events for the callback to
    // run. The limit of 10 seconds turns a lost result into a failure, not a hang.
    wait.start();
    while (!called && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(called);
    EXPECT_TRUE(job->Finished());
}

TEST(HttpText, PercentEncodingAndProgress)
{
    // Letters, digits and the marks "~", "_", "." and "-" stay as they are. The slash is encoded
    // too, so a name can't add path parts, and the accented letter gives two escapes because it is
    // two bytes in UTF-8.
    EXPECT_EQ(PercentEncode("Tex ture/../a~b_c.d-é\n"), "Tex%20ture%2F..%2Fa~b_c.d-%C3%A9%0A");
    struct Case {
        int64_t done, total;
        int want;
    };
    // The result stays within 0 to 100: 150 of 100 gives 100, and a negative count or an unknown
    // total gives 0. The case with 3,000,000,000 bytes fails if the arithmetic is done in 32 bits.
    for (const Case& c : {Case{0, 100, 0}, Case{50, 100, 50}, Case{100, 100, 100}, Case{150, 100, 100},
                          Case{10, -1, 0}, Case{3'000'000'000LL, 6'000'000'000LL, 50}, Case{-5, 100, 0}})
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.want) << c.done << "/" << c.total;
}
