#include "platform/net/smtp_client.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/file_text.h"
#include "support/local_server.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

TMailAccount Account(const testsupport::TLocalServer& server)
{
    TMailAccount a;
    a.Host = "127.0.0.1";
    a.Port = server.Port();
    a.User = "solvendra";
    a.Password = "secret";
    a.From = "Solvendra <app@solvendra.test>";
    a.CaFile = server.CaFile();
    a.TimeoutMs = 10000;
    return a;
}

TMailMessage Submission()
{
    TMailMessage m;
    m.To = "maker@solvendra.test";
    m.ReplyTo = "ann@example.org";
    m.Subject = "[VRQ] Filter Submission [Glühen]";
    m.Body = "Name: Ann\nDescription: a warm glow\n";
    m.Attachments = {{"Glühen@Light@Ann.vrx", std::string("\x00\x01\xFF preset", 10)}, {"name.txt", "Glühen"}};
    return m;
}

}  // namespace

TEST(MailText, Base64AndHeaderChecks)
{
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}})
        EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
    const std::string wrapped = Base64Encode(std::string(60, 'a'), true);  // 80 characters of base64
    EXPECT_EQ(wrapped.find("\r\n"), 76u);
    EXPECT_EQ(wrapped.substr(wrapped.size() - 2), "\r\n");

    TMailAccount account;
    account.From = "app@solvendra.test";
    std::string out, error;
    TMailMessage m = Submission();
    ASSERT_TRUE(BuildMailMessage(account, m, 0, "BOUNDARY", out, &error)) << error;
    EXPECT_NE(out.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
    EXPECT_NE(out.find("Subject: =?UTF-8?B?" + Base64Encode(m.Subject) + "?=\r\n"), std::string::npos);
    EXPECT_NE(out.find("filename*=UTF-8''Gl%C3%BChen%40Light%40Ann.vrx"), std::string::npos);
    EXPECT_NE(out.find("Reply-To: ann@example.org\r\n"), std::string::npos);

    for (auto inject : {+[](TMailMessage& x) { x.Subject = "Hi\r\nBcc: all@example.org"; },
                        +[](TMailMessage& x) { x.ReplyTo = "ann@example.org\nBcc: x@y"; },
                        +[](TMailMessage& x) { x.To = "a@b\r\n"; },
                        +[](TMailMessage& x) { x.Attachments[0].FileName = "a\r\nContent-Type: text/html"; }}) {
        TMailMessage bad = Submission();
        inject(bad);
        EXPECT_FALSE(BuildMailMessage(account, bad, 0, "B", out, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(MailServer, SendsOverStartTlsWithLoginAndAttachments)
{
    testsupport::TLocalServer server("smtp_server.py", {});
    ASSERT_TRUE(server.Running());
    std::string error;
    ASSERT_TRUE(SendMail(Account(server), Submission(), &error)) << error;

    const fs::path mail = fs::path(server.CaFile()).parent_path() / "mail";
    const std::string eml = testing_support::FileText(mail / "1.eml");
    const std::string envelope = testing_support::FileText(mail / "1.env");
    EXPECT_EQ(envelope, "app@solvendra.test\nmaker@solvendra.test\n");  // the configured sender, not the user
    EXPECT_NE(eml.find("From: Solvendra <app@solvendra.test>"), std::string::npos);
    // The attachment comes back byte for byte (decoded by Qt, not by our encoder).
    const size_t start = eml.find("\r\n\r\n", eml.find("filename*=UTF-8''Gl%C3%BChen%40Light%40Ann.vrx")) + 4;
    const std::string encoded = eml.substr(start, eml.find("--", start) - start);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(encoded)).toStdString(),
              std::string("\x00\x01\xFF preset", 10));
}

TEST(MailServer, NoStartTlsMeansNoLoginAndNothingSent)
{
    testsupport::TLocalServer plain("smtp_server.py", {"--no-starttls"});
    ASSERT_TRUE(plain.Running());
    std::string error;
    EXPECT_FALSE(SendMail(Account(plain), Submission(), &error));
    EXPECT_NE(error.find("STARTTLS"), std::string::npos) << error;
    const fs::path dir = fs::path(plain.CaFile()).parent_path();
    EXPECT_FALSE(fs::exists(dir / "auth.log"));
    EXPECT_FALSE(fs::exists(dir / "mail" / "1.eml"));

    testsupport::TLocalServer server("smtp_server.py", {});
    ASSERT_TRUE(server.Running());
    TMailAccount wrong = Account(server);
    wrong.Password = "guess-me";
    EXPECT_FALSE(SendMail(wrong, Submission(), &error));
    EXPECT_NE(error.find("refused the login"), std::string::npos) << error;
    EXPECT_EQ(error.find("guess-me"), std::string::npos);
}

// A long subject is split into encoded words of at most 75 characters on
// folded lines; each word holds whole characters, and they decode (here by
// Qt's Base64, not our encoder) to the subject.
TEST(MailText, LongSubjectsAreFoldedIntoShortEncodedWords)
{
    TMailAccount account;
    account.From = "app@solvendra.test";
    std::string longName;
    for (int i = 0; i < 400; ++i) longName += i % 3 ? "a" : "ü";
    for (const std::string& subject : {"[VRQ] Filter Submission [" + std::string(1980, 'x') + "]",
                                       "[VRQ] Filter Submission [" + longName + "]", std::string("Short and plain")}) {
        TMailMessage m = Submission();
        m.Subject = subject;
        std::string out, error;
        ASSERT_TRUE(BuildMailMessage(account, m, 0, "BOUNDARY", out, &error)) << error;
        const size_t start = out.find("Subject: ");
        const size_t end = out.find("\r\nMessage-ID:");
        ASSERT_NE(start, std::string::npos);
        const std::string header = out.substr(start, end - start);
        std::string decoded;
        size_t lineStart = 0;
        for (size_t lineEnd; lineStart <= header.size(); lineStart = lineEnd + 2) {
            lineEnd = header.find("\r\n", lineStart);
            if (lineEnd == std::string::npos) lineEnd = header.size();
            std::string line = header.substr(lineStart, lineEnd - lineStart);
            EXPECT_LE(line.size(), 78u);
            line = line.substr(lineStart == 0 ? 9 : 1);  // "Subject: " or the folding blank
            if (line.rfind("=?UTF-8?B?", 0) == 0) {
                EXPECT_LE(line.size(), 75u);
                ASSERT_EQ(line.substr(line.size() - 2), "?=");
                const std::string word =
                    QByteArray::fromBase64(QByteArray::fromStdString(line.substr(10, line.size() - 12))).toStdString();
                EXPECT_EQ(QString::fromUtf8(word).toUtf8().toStdString(), word) << "a split character";
                decoded += word;
            } else {
                decoded += line;
            }
            if (lineEnd == header.size()) break;
        }
        EXPECT_EQ(decoded, subject);
    }
}

// A refusal before the data (of the sender, of the recipient, of DATA
// itself) is reported with the server's answer to that command, not with
// the farewell to the QUIT that ends the session; nothing is delivered.
TEST(MailServer, ARefusalBeforeTheDataIsReportedInTheServersWords)
{
    testsupport::TLocalServer server("smtp_server.py", {});
    ASSERT_TRUE(server.Running());
    const struct {
        const char* From;
        const char* To;
        const char* Reply;
    } cases[] = {
        {"refused-550@solvendra.test", "maker@solvendra.test", "550 5.7.1 This sender is not accepted here"},
        {"app@solvendra.test", "reject-550@solvendra.test", "550 5.1.1 No such mailbox here"},
        {"app@solvendra.test", "reject-554@solvendra.test", "554 5.7.1 No transaction for this recipient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        TMailAccount account = Account(server);
        account.From = c.From;
        TMailMessage m = Submission();
        m.To = c.To;
        std::string error;
        EXPECT_FALSE(SendMail(account, m, &error));
        EXPECT_NE(error.find(std::string("the mail server answered \"") + c.Reply + "\""), std::string::npos)
            << error;
        EXPECT_EQ(error.find("221"), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(fs::path(server.CaFile()).parent_path() / "mail" / "1.eml"));
}

// A refusal of the message after its data is reported with the server's own
// answer; a slow server can be left by cancelling.
TEST(MailServer, ARefusalAfterTheDataIsReportedInTheServersWordsAndSendingCanBeCancelled)
{
    testsupport::TLocalServer server("smtp_server.py", {});
    ASSERT_TRUE(server.Running());
    TMailMessage m = Submission();
    m.To = "reject-552@solvendra.test";
    std::string error;
    EXPECT_FALSE(SendMail(Account(server), m, &error));
    EXPECT_NE(error.find("552 5.3.4 Message too big for this mailbox"), std::string::npos) << error;

    m.To = "slow@solvendra.test";
    std::atomic<bool> cancel{false};
    int64_t lastSent = 0, total = 0;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cancel = true;
    });
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMail(
        Account(server), m, &error,
        [&](int64_t sent, int64_t size) {
            lastSent = sent;
            total = size;
        },
        &cancel));
    canceller.join();
    EXPECT_EQ(error, kMailCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_GT(total, 0);
    EXPECT_EQ(lastSent, total) << "the whole message went out before the server's slow answer";
    EXPECT_FALSE(fs::exists(fs::path(server.CaFile()).parent_path() / "mail" / "1.eml"));
}

namespace {

// Where a fake server holds the session up, and how it is asked to.
struct TStall {
    const char* Stage;
    std::vector<std::string> ServerArgs;
    const char* To;
    const char* Reason;  // the failure's words on a time-out ("" when the mail is sent)
};

const TStall kStalls[] = {
    {"greeting", {"--stall", "greeting"}, "maker@solvendra.test", "accepted the connection but did not greet"},
    {"after greeting", {"--stall", "ehlo"}, "maker@solvendra.test", "greeted, then gave no answer to EHLO"},
    {"end of data", {}, "slow@solvendra.test", "greeted, then gave no answer to the end of the message"},
    {"QUIT", {}, "stall-quit@solvendra.test", ""},
};

// True once the server holds the session at the stall's stage: the whole
// message went out (end of data), the mail was kept (QUIT), or at once.
bool AtStage(const TStall& stall, const testsupport::TLocalServer& server, int64_t sent, int64_t total)
{
    const std::string stage = stall.Stage;
    if (stage == "end of data") return total > 0 && sent == total;
    if (stage == "QUIT") return fs::exists(fs::path(server.CaFile()).parent_path() / "mail" / "1.eml");
    return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A server that stalls at any stage of the session holds it no longer than
// the time-out, the farewell to QUIT included, and the failure says where it
// stood: a server that never greets is told from one that greets and then
// stops answering. A mail the server accepted is sent even when QUIT is
// never answered.
TEST(MailServer, AStallAnywhereEndsWithinTheTimeOut)
{
    constexpr int kTimeoutMs = 2000;
    for (const TStall& stall : kStalls) {
        SCOPED_TRACE(stall.Stage);
        testsupport::TLocalServer server("smtp_server.py", stall.ServerArgs);
        ASSERT_TRUE(server.Running());
        TMailAccount account = Account(server);
        account.TimeoutMs = kTimeoutMs;
        TMailMessage m = Submission();
        m.To = stall.To;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool sent = SendMail(account, m, &error);
        const double took = SecondsSince(start);
        std::printf("[stall] %-15s time-out %.1f s  elapsed %.2f s  %s\n", stall.Stage, kTimeoutMs / 1000.0, took,
                    sent ? "sent" : error.c_str());
        EXPECT_LT(took, kTimeoutMs / 1000.0 + 1.0);
        EXPECT_EQ(sent, *stall.Reason == 0) << error;
        if (!sent) {
            EXPECT_NE(error.find(stall.Reason), std::string::npos) << error;
            EXPECT_NE(error.find("within 2 s"), std::string::npos) << error;
        }
    }
}

// A cancel ends the session within a second at every stage, reported as
// cancelled; at the farewell the mail was already accepted, so it is sent
// and the wait for the farewell ends as promptly.
TEST(MailServer, ACancelAtAnyStageEndsTheSendingWithinASecond)
{
    for (const TStall& stall : kStalls) {
        SCOPED_TRACE(stall.Stage);
        testsupport::TLocalServer server("smtp_server.py", stall.ServerArgs);
        ASSERT_TRUE(server.Running());
        TMailAccount account = Account(server);
        account.TimeoutMs = 20000;
        TMailMessage m = Submission();
        m.To = stall.To;
        std::atomic<bool> cancel{false};
        std::atomic<int64_t> sentBytes{0}, totalBytes{0};
        std::atomic<bool> done{false};
        std::chrono::steady_clock::time_point cancelledAt{};
        std::thread canceller([&] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done && !AtStage(stall, server, sentBytes, totalBytes) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the stall
            cancelledAt = std::chrono::steady_clock::now();
            cancel = true;
        });
        std::string error;
        const bool sent = SendMail(
            account, m, &error,
            [&](int64_t s, int64_t t) {
                sentBytes = s;
                totalBytes = t;
            },
            &cancel);
        const auto end = std::chrono::steady_clock::now();
        done = true;
        canceller.join();
        const double afterCancel = std::chrono::duration<double>(end - cancelledAt).count();
        std::printf("[cancel] %-15s time-out 20 s  ended %.2f s after the cancel  %s\n", stall.Stage, afterCancel,
                    sent ? "sent" : error.c_str());
        EXPECT_LT(afterCancel, 1.0);
        if (*stall.Reason) {
            EXPECT_FALSE(sent);
            EXPECT_EQ(error, kMailCancelled);
        } else {
            EXPECT_TRUE(sent) << error;
        }
    }
}
