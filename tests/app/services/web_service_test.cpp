/*
 * Checks the client side of the web service: reading the key=value reply, deciding whether it
 * offers an update, and the requests that fetch it. The pure parts, KtrValue and DecideUpdate, are
 * tested on plain texts. The rest runs against a local HTTPS server, where a probe first tells
 * whether the service answers and its result then allows or stops the update check. Without an
 * address or a successful probe, nothing is requested and the callback is answered at once.
 */
#include "app/services/web_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "web_test_server.h"

using namespace app;

namespace {

// One server serves the whole suite, started before its first test and deleted after its last.
// Tests that read ktr.txt therefore put their own text there first instead of relying on the order
// of the tests.
class WebServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { web_ = new testing_support::TWebFixtures(); }
    static void TearDownTestSuite()
    {
        delete web_;
        web_ = nullptr;
    }
    // A fatal failure here keeps the test's body from running, so a server that did not start is
    // reported once per test, not as a string of failed requests.
    void SetUp() override { ASSERT_TRUE(web_->Running()) << "the local HTTPS server did not start"; }
    static inline testing_support::TWebFixtures* web_ = nullptr;
};

}  // namespace

TEST(KtrReader, KeysValuesAndTrimming)
{
    // The text mixes both kinds of line end and holds a line without "=", which must be passed
    // over. The second "v" is 1, so a reader that let the last line win would be noticed.
    const std::string text = "g=7\r\n D = 22-2021 \r\nv=10061000\r\nv=1\nbad line\nurl=https://x/?a=b\n";
    EXPECT_EQ(KtrValue(text, "g"), "7");
    EXPECT_EQ(KtrValue(text, "d"), "22-2021");  // CR and blanks trimmed, key without regard to case
    EXPECT_EQ(KtrValue(text, "V"), "10061000");  // the first matching line wins
    EXPECT_EQ(KtrValue(text, "url"), "https://x/?a=b");  // the value runs after the first "="
    // An absent key reads as an empty text. The table below shows what follows: no "d" means no
    // offer, while no "v" under the right "d" is an error.
    EXPECT_EQ(KtrValue(text, "missing"), "");
    EXPECT_EQ(KtrValue("", "d"), "");
    EXPECT_EQ(KtrValue("d=22-2021", "d"), "22-2021");  // no final line end
}

TEST(KtrReader, UpdateDecisionTable)
{
    // The release tag is judged before the version, so a reply for another release is None however
    // large its "v". Versions compare as whole numbers: 10061000 is above 10060950 and is offered,
    // an equal or lower one is not.
    struct TCase {
        const char* Ktr;
        const char* Version;
        TUpdateOffer Offer;
        const char* NewVersion;
    } cases[] = {
        {"d=22-2021\r\nv=10061000\r\n", "10060950", TUpdateOffer::Offer, "10061000"},
        {"d=22-2021\nv=10060950\n", "10060950", TUpdateOffer::None, ""},   // the same version
        {"d=22-2021\nv=10060949\n", "10060950", TUpdateOffer::None, ""},   // an older one
        {"d=23-2022\nv=99999999\n", "10060950", TUpdateOffer::None, ""},   // another release
        {"v=99999999\n", "10060950", TUpdateOffer::None, ""},              // no release tag
        {"d=22-2021\nv=1.5\n", "10060950", TUpdateOffer::Error, ""},      // not a whole number
        {"d=22-2021\n", "10060950", TUpdateOffer::Error, ""},             // "v" missing
        {"d=22-2021\nv=99999999999\n", "10060950", TUpdateOffer::Error, ""},  // beyond 32 bits
        {"d=22-2021\nv=10061000\n", "abc", TUpdateOffer::Error, ""},      // a damaged recorded version
        {"d=22-2021\nv=10061000\n", "0", TUpdateOffer::Offer, "10061000"},
        {"d=22-2021\nv=+10061000\n", "10060950", TUpdateOffer::Offer, "+10061000"},  // one sign is allowed
        {"d=22-2021\nv=+-5\n", "10060950", TUpdateOffer::Error, ""},     // two signs are not a number
        {"d=22-2021\nv=-+5\n", "10060950", TUpdateOffer::Error, ""},
        {"d=22-2021\nv=10061000\n", "+-1", TUpdateOffer::Error, ""},     // nor in the recorded version
        {"d=22-2021\nv=+\n", "10060950", TUpdateOffer::Error, ""},
        {"d=22-2021\nv=1 0\n", "10060950", TUpdateOffer::Error, ""},
    };
    for (const TCase& c : cases) {
        const TUpdateCheck r = DecideUpdate(c.Ktr, "22-2021", c.Version);
        EXPECT_EQ(r.Offer, c.Offer) << c.Ktr << " / " << c.Version;
        // The offered version is the server's text as written, so "+10061000" keeps its sign.
        EXPECT_EQ(r.NewVersion, c.NewVersion) << c.Ktr;
        // A message is present exactly when the decision is Error; None and Offer leave it empty.
        EXPECT_EQ(r.Offer == TUpdateOffer::Error, !r.Message.empty()) << c.Ktr;
    }
}

TEST(WebServiceOff, NothingIsRequestedWithoutAnAddress)
{
    TServiceSettings off;  // no [Web] Base
    EXPECT_FALSE(GetIfPromo(off));
    const platform::THttpResult r = PostHTTP(off, {"a=1", "b=2", "c=3", "d=4"}, WebOptions(off));
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("not configured"), std::string::npos) << r.Error;

    // The connected flag is passed as true, so the missing address alone must stop the request.
    // That counts as None, not as an error to show the user.
    const TUpdateCheck check = CheckForUpdate(off, true, "22-2021", "0");
    EXPECT_FALSE(check.Requested);
    EXPECT_EQ(check.Offer, TUpdateOffer::None);

    // connected starts as true so that the check below fails unless the callback really clears it.
    bool called = false, connected = true;
    // With nothing to run, no job is returned and the callback has already been called when
    // StartProbe returns.
    EXPECT_EQ(StartProbe(off, [&](bool ok) { called = true; connected = ok; }), nullptr);
    EXPECT_TRUE(called);
    EXPECT_FALSE(connected);
}

TEST_F(WebServiceTest, PostHttpSendsTheFourFieldsAsAForm)
{
    const platform::THttpResult r =
        PostHTTP(web_->Settings(), {"mode=getpromo", "m=a b&c", "nul=1", "plain"}, WebOptions(web_->Settings()));
    ASSERT_TRUE(r.Ok) << r.Error;
    // Each field is split at its "=" and percent-encoded: the blank in "a b&c" becomes %20 and its
    // "&" becomes %26, so it cannot start another field. A field without "=" is sent with an empty
    // value.
    EXPECT_EQ(r.Body, "promo:mode=getpromo&m=a%20b%26c&nul=1&plain=");
    EXPECT_TRUE(GetIfPromo(web_->Settings()));
}

TEST_F(WebServiceTest, ProbeFailuresClearIfConnect)
{
    // 404 (no such service), a certificate for another host, an untrusted
    // authority, and a service slower than the probe's time-out (it would
    // answer after 4 s: only the time-out makes the probe fail).
    testsupport::TLocalServer otherHost("https_server.py", {"--cert-host", "files.example.invalid"});
    testsupport::TLocalServer untrusted("https_server.py", {"--untrusted"});
    ASSERT_TRUE(otherHost.Running() && untrusted.Running());
    TServiceSettings missing = web_->Settings("/nowhere/");
    TServiceSettings wrongHost = web_->Settings();
    wrongHost.WebBase = otherHost.Url("/");
    // The authority is taken from the same server as the address, which leaves the host name as
    // the reason to fail.
    wrongHost.WebCaFile = otherHost.CaFile();
    TServiceSettings wrongCa = web_->Settings();
    wrongCa.WebBase = untrusted.Url("/");
    wrongCa.WebCaFile = untrusted.CaFile();
    TServiceSettings slow = web_->Settings("/slow/");
    for (const TServiceSettings& s : {missing, wrongHost, wrongCa, slow}) EXPECT_FALSE(GetIfPromo(s)) << s.WebBase;
}

TEST_F(WebServiceTest, ProbeAndUpdateCheckOffTheEventLoopThread)
{
    testing_support::EnsureCoreApplication();
    web_->Put("ktr.txt", "g=1\r\nd=22-2021\r\nv=10061000\r\n");
    bool probed = false, connected = false;
    auto probe = StartProbe(web_->Settings(), [&](bool ok) {
        probed = true;
        connected = ok;
    });
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(testing_support::SpinUntil([&] { return probed; }));
    EXPECT_TRUE(connected);

    bool checked = false;
    TUpdateCheck answer;
    // The probe's own result is passed on, so a failed probe would end in an immediate empty
    // answer here and no offer.
    auto job = StartUpdateCheck(web_->Settings(), connected, "22-2021", "10060950", [&](const TUpdateCheck& c) {
        checked = true;
        answer = c;
    });
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(testing_support::SpinUntil([&] { return checked; }));
    EXPECT_EQ(answer.Offer, TUpdateOffer::Offer) << answer.Message;
    EXPECT_EQ(answer.NewVersion, "10061000");

    // IfConnect clear: no request, an answer of nothing at once.
    checked = false;
    // The callback has run before the call returns, so no waiting is needed; answer held the
    // earlier offer until then.
    EXPECT_EQ(StartUpdateCheck(web_->Settings(), false, "22-2021", "0", [&](const TUpdateCheck& c) {
                  checked = true;
                  answer = c;
              }),
              nullptr);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(answer.Requested);
}

TEST_F(WebServiceTest, UpdateCheckAgainstTheServer)
{
    web_->Put("ktr.txt", "d=22-2021\nv=10060950\n");
    // The server names the very version that is installed, so the request succeeds and still
    // offers nothing.
    EXPECT_EQ(CheckForUpdate(web_->Settings(), true, "22-2021", "10060950").Offer, TUpdateOffer::None);
    web_->Put("ktr.txt", "d=22-2021\nv=10070000\n");
    const TUpdateCheck offer = CheckForUpdate(web_->Settings(), true, "22-2021", "10060950");
    EXPECT_EQ(offer.Offer, TUpdateOffer::Offer);
    EXPECT_EQ(offer.NewVersion, "10070000");

    // A failed GET is one clear error, not an offer.
    const TUpdateCheck missing = CheckForUpdate(web_->Settings("/nowhere/"), true, "22-2021", "10060950");
    EXPECT_EQ(missing.Offer, TUpdateOffer::Error);
    // The HTTP status reaches the message, which tells this failure from a reply that could not be
    // read.
    EXPECT_NE(missing.Message.find("404"), std::string::npos) << missing.Message;
}
