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
