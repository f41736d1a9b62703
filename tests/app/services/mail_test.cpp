// Submissions and bug reports sent to real local SMTP servers (with STARTTLS
// and without), the messages parsed back.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "app/dialogs/send_progress.h"
#include "app/services/bug_report.h"
#include "app/services/mail_job.h"
#include "app/data/paths.h"
#include "app/program/program.h"
#include "app/common/program_codes.h"
#include "app/services/submission.h"
#include "platform/files/image_codec.h"
#include "support/local_server.h"
#include "support/qt_application.h"
#include "temp_home.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

// One piece of a multipart mail, filled by Parse. The data is held in its decoded form, so tests
// can compare it byte for byte with the file that was attached.
struct TPart {
    std::map<std::string, std::string> Headers;  // lower-case names
    std::string Data;                            // decoded
    std::string FileName;                        // from filename*
};

// A mail split up for checking. Parts stays empty when the content type names no quoted boundary,
// so tests check its size before they index it.
struct TParsedMail {
    std::map<std::string, std::string> Headers;
    std::vector<TPart> Parts;
};

// Splits a header block into names and values. Names are lowered so that lookups don't depend on
// the sender's spelling; when a name occurs twice, the later value wins.
std::map<std::string, std::string> ParseHeaders(const std::string& block)
{
    std::map<std::string, std::string> h;
    std::string last;
    size_t at = 0;
    while (at < block.size()) {
        size_t end = block.find("\r\n", at);
        // The last line has no line break of its own, because the callers cut the block before the
        // blank line. It runs to the end of the block, and the step of two then ends the loop.
        if (end == std::string::npos) end = block.size();
        const std::string line = block.substr(at, end - at);
        at = end + 2;
        // A line that starts with a space or tab continues the header before it. It is joined on
        // with that space or tab kept, so a long value folded over several lines reads as one.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            h[last] += line;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        last = QString::fromStdString(line.substr(0, colon)).toLower().toStdString();
        // Skips the colon and the one space after it, so a header must be written as "Name:
        // value". A name with nothing at all after its colon would make substr throw.
        h[last] = line.substr(colon + 2);
    }
    return h;
}

// Takes a raw mail apart: the top headers first, then each part between the boundary lines. Every
// part's body is decoded as Base64, the text part included, so this reads only mails that encode
// all their parts that way.
TParsedMail Parse(const std::string& eml)
{
    TParsedMail m;
    const size_t split = eml.find("\r\n\r\n");
    m.Headers = ParseHeaders(eml.substr(0, split));
    const std::string type = m.Headers["content-type"];
    const size_t b = type.find("boundary=\"");
    if (b == std::string::npos) return m;
    // The 10 is the length of boundary=" with its opening quote. For boundary="abc" the text
    // between the quotes is abc, and the delimiter searched for becomes --abc.
    const std::string boundary = "--" + type.substr(b + 10, type.find('"', b + 10) - b - 10);
    // Starting at the end of the headers keeps the search out of the content-type line that
    // declares the boundary.
    size_t at = eml.find(boundary, split);
    while (at != std::string::npos) {
        at += boundary.size();
        // Two dashes right after the delimiter mark the closing one, after which no part follows.
        if (eml.compare(at, 2, "--") == 0) break;
        const size_t next = eml.find(boundary, at);
        // The 2 skips the line break after the delimiter. The break before the next delimiter
        // stays in the part, which does no harm because Qt's Base64 decoder skips characters
        // outside its alphabet by default.
        const std::string part = eml.substr(at + 2, next - at - 2);
        const size_t body = part.find("\r\n\r\n");
        TPart p;
        p.Headers = ParseHeaders(part.substr(0, body));
        p.Data = QByteArray::fromBase64(QByteArray::fromStdString(part.substr(body + 4))).toStdString();
        const std::string d = p.Headers["content-disposition"];
        // The marker is 17 characters long, and all that follows it is taken as the
        // percent-encoded name. This works only while filename* is the last parameter of the
        // header.
        if (const size_t f = d.find("filename*=UTF-8''"); f != std::string::npos)
            p.FileName = QByteArray::fromPercentEncoding(QByteArray::fromStdString(d.substr(f + 17))).toStdString();
        m.Parts.push_back(std::move(p));
        at = next;
    }
    return m;
}

// The server's working folder is found through its CA file, which lies directly in it. Mails are
// read from the mail folder below: 1.eml holds the message and 1.env the envelope addresses,
// numbered by delivery.
std::string MailDir(const testsupport::TLocalServer& server) { return (fs::path(server.CaFile()).parent_path() / "mail").string(); }
std::string ServerDir(const testsupport::TLocalServer& server) { return fs::path(server.CaFile()).parent_path().string(); }

// A complete mail account on the local server. Tests take a copy and change one field, so a
// failure can be put down to that field.
TServiceSettings Settings(const testsupport::TLocalServer& server)
{
    TServiceSettings s;
    s.MailHost = "127.0.0.1";
    s.MailPort = server.Port();
    s.MailUser = "base64:c29sdmVuZHJh";  // "solvendra", stored as Base64
    s.MailPassword = "secret";
    s.MailFrom = "Solvendra <app@solvendra.test>";
    s.MailTo = "library@solvendra.test";
    // The server's certificate comes from its own test authority, so the client is given that
    // authority's file for the STARTTLS step.
    s.MailCaFile = server.CaFile();
    s.MailTimeoutMs = 10000;
    return s;
}

// Draws a repeatable pattern that differs by seed, so attachments put in the wrong order show up
// as different bytes. The seed goes unmasked into the lowest byte and must stay below 256. With
// seed 1, x = 40 gives 281 & 255 = 25 in bits 16 to 23.
platform::TBitmap Picture(int w, int h, uint32_t seed)
{
    platform::TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, 0xFF000000u | ((x * 7 + seed) & 255) << 16 | ((y * 5) & 255) << 8 | seed);
    return b;
}

// Encodes with the platform's own encoder, so the expected bytes match an attachment only if the
// sender encodes the same pixels in the same way.
std::string Jpeg(const platform::TBitmap& b)
{
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and so can't be used
    // in a function that returns one.
    EXPECT_TRUE(platform::EncodeImage(b, "jpg", bytes));
    return std::string(bytes.begin(), bytes.end());
}

// Leftovers of submissions in the private temporary folder.
int Leftovers()
{
    int n = 0;
    // rfind with position 0 looks at the start of the name only, so it is a prefix test. The
    // iterator throws if the folder doesn't exist.
    for (const auto& e : fs::directory_iterator(GetTempDossier()))
        if (e.path().filename().string().rfind("submission-", 0) == 0) ++n;
    return n;
}

// A port on 127.0.0.1 that accepts connections and never says a word.
struct TSilentServer {
    int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Stays 0 when the socket can't be bound, listened on or queried, so tests check for a port
    // above 0 before they go on.
    int Port = 0;
    // The address is zeroed and leaves the port at 0, which lets the system choose a free one;
    // getsockname then reads it back. Nothing calls accept: the system completes connections to a
    // listening socket by itself, so a client gets connected and then waits for a greeting.
    TSilentServer()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(Socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(Socket, 4) == 0 &&
            ::getsockname(Socket, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            Port = ntohs(a.sin_port);
    }
    ~TSilentServer() { ::close(Socket); }
    // A mail account on this port, given up after `timeoutMs`.
    TServiceSettings Settings(int timeoutMs) const
    {
        TServiceSettings s;
        s.MailHost = "127.0.0.1";
        s.MailPort = Port;
        s.MailUser = "u";
        s.MailFrom = "app@solvendra.test";
        s.MailTo = "maker@solvendra.test";
        s.MailTimeoutMs = timeoutMs;
        return s;
    }
    // The destructor closes the socket, so a copy would close the same descriptor a second time.
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;
};

// A filled-in submission with accents in the name, author and description, so that encoding and
// file name conversion are exercised. The preset file isn't created here: the caller writes it
// first, or leaves it out to test that failure.
TSubmission MakeSubmission(const std::string& presetPath)
{
    TSubmission s;
    s.FilterNameTyped = "Rêve d'été";
    s.Group = "Misc Effects";
    s.Author = "Zoë";
    s.Email = "zoe@example.org";
    s.Site = "https://zoe.example";
    s.Description = "Warm light, ünïcode\n";
    s.Preview = Picture(256, 256, 1);
    s.Icon = Picture(120, 120, 2);
    s.Source = Picture(256, 256, 3);
    s.PresetPath = presetPath;
    return s;
}

// Builds the sending step for a job or a progress window. The local server picks its behaviour by
// the recipient, so the address is replaced after the message is built. Settings and address are
// captured by value, because the work runs on another thread and must not depend on the caller's
// variables.
TMailWork SendTo(const TServiceSettings& settings, const std::string& to)
{
    return [settings, to](std::string& why, const platform::TMailProgress& progress, const std::atomic<bool>* cancel) {
        platform::TMailMessage m = BugReportMessage("boom", settings);
        m.To = to;
        return platform::SendMail(MailAccountFrom(settings), m, &why, progress, cancel);
    };
}

}  // namespace

TEST(SubmissionMail, SixAttachmentsInOrderFromTheConfiguredSender)
{
    testsupport::TLocalServer server("smtp_server.py", {});
    app_test::TempHome home;
    ASSERT_TRUE(server.Running());
    const std::string preset = home.Root() + "/Reve d ete@Misc Effects@Zoe.vrx";
    // The length is given because the data holds a zero byte: without it the string would end
    // there, after 10 of the 17 bytes. The bytes that aren't valid text show that the preset
    // travels as binary.
    app_test::WriteFile(preset, std::string("\xFF\xD8 preset \x00 bytes", 17));
    const TSubmission s = MakeSubmission(preset);
    std::string error;
    std::vector<std::string> names;
    ASSERT_TRUE(SendSubmission(s, Settings(server), &error, &names)) << error;
    EXPECT_EQ(Leftovers(), 0) << "the private folder is removed after sending";

    const TParsedMail m = Parse(app_test::ReadFile(MailDir(server) + "/1.eml"));
    // A copy that isn't const, so that [] can be used; a header that is absent then reads as empty
    // and fails the comparison instead of throwing.
    auto h = m.Headers;
    EXPECT_EQ(h["from"], "Solvendra <app@solvendra.test>");
    EXPECT_EQ(h["reply-to"], "zoe@example.org");
    EXPECT_EQ(h["to"], "library@solvendra.test");
    // The mark of a Base64 encoded word. Header text outside ASCII has to travel in this form.
    EXPECT_NE(h["subject"].find("=?UTF-8?B?"), std::string::npos);
    const std::string envelope = app_test::ReadFile(MailDir(server) + "/1.env");
    // The envelope carries the bare address, while the From header above keeps the display name as
    // well.
    EXPECT_EQ(envelope, "app@solvendra.test\nlibrary@solvendra.test\n");
    EXPECT_EQ(app_test::ReadFile(ServerDir(server) + "/auth.log").empty(), false);

    // One text part and six attachments. The test stops here on any other count, because the
    // checks below index the parts directly.
    ASSERT_EQ(m.Parts.size(), 7u);
    EXPECT_NE(m.Parts[0].Headers.at("content-type").find("charset=UTF-8"), std::string::npos);
    EXPECT_NE(m.Parts[0].Data.find("filter : Reve d ete\r\n"), std::string::npos) << m.Parts[0].Data;
    EXPECT_NE(m.Parts[0].Data.find("description : Warm light, ünïcode"), std::string::npos);
    EXPECT_NE(m.Parts[0].Data.find("email : zoe@example.org"), std::string::npos);

    // The expected names come from the same function that the application provides, so this checks
    // that the attachments agree with it, not the naming rules themselves.
    const TSubmissionNames n = MakeFileName(s.FilterNameTyped, s.Group, s.Author);
    const std::string expected[6][2] = {
        {n.FileName + ".ini", FilterIniText(s, n)},
        {fs::path(preset).filename().string(), app_test::ReadFile(preset)},
        {n.FileName + ".jpg", Jpeg(s.Preview)},
        {"icon_" + n.FileName + ".jpg", Jpeg(s.Icon)},
        {"src_" + n.FileName + ".jpg", Jpeg(s.Source)},
        {"name.txt", AuthorFileText("Corvanta Team")},
    };
    for (int i = 0; i < 6; ++i) {
        // Part 0 is the text, so attachment i is part i + 1, while the list of names returned by
        // the sender starts at the first attachment.
        EXPECT_EQ(m.Parts[i + 1].FileName, expected[i][0]) << i;
        EXPECT_EQ(m.Parts[i + 1].Data, expected[i][1]) << "attachment " << i << " is not byte-identical";
        EXPECT_EQ(names[i], expected[i][0]);
    }
}

TEST(SubmissionMail, NoStartTlsMeansNoLoginAndNothingSent)
{
    // This server doesn't offer STARTTLS. The client has to stop before the login, or the password
    // would cross the connection in the clear.
    testsupport::TLocalServer server("smtp_server.py", {"--no-starttls"});
    app_test::TempHome home;
    ASSERT_TRUE(server.Running());
    const std::string preset = home.Root() + "/p.vrx";
    app_test::WriteFile(preset, "preset");
    std::string error;
    EXPECT_FALSE(SendSubmission(MakeSubmission(preset), Settings(server), &error));
    EXPECT_NE(error.find("STARTTLS"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(ServerDir(server) + "/auth.log")) << "the server saw a login";
    EXPECT_FALSE(fs::exists(MailDir(server) + "/1.eml"));
    EXPECT_EQ(Leftovers(), 0);
}

// Three ways to fail in turn: a missing preset, an empty mail account and a refused login. The
// folder is checked after the first and again at the end, so a leftover from either later case
// shows in the last count.
TEST(SubmissionMail, FailuresRemoveThePrivateFolder)
{
    testsupport::TLocalServer server("smtp_server.py", {});
    app_test::TempHome home;
    ASSERT_TRUE(server.Running());
    std::string error;
    // The preset is missing (an invalid name wrote none): a clear failure.
    EXPECT_FALSE(SendSubmission(MakeSubmission(home.Root() + "/missing.vrx"), Settings(server), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Leftovers(), 0);
    // Mail not configured: off with its message.
    TServiceSettings off;
    EXPECT_FALSE(SendSubmission(MakeSubmission(home.Root() + "/missing.vrx"), off, &error));
    EXPECT_NE(error.find("not configured"), std::string::npos);
    // A wrong password: refused, nothing delivered.
    TServiceSettings wrong = Settings(server);
    wrong.MailPassword = "nope";
    // The preset exists this time, so the submission gets past the attachments and the login is
    // what fails.
    app_test::WriteFile(home.Root() + "/p.vrx", "p");
    EXPECT_FALSE(SendSubmission(MakeSubmission(home.Root() + "/p.vrx"), wrong, &error));
    EXPECT_FALSE(fs::exists(MailDir(server) + "/1.eml"));
    EXPECT_EQ(Leftovers(), 0);
}

TEST(SubmissionMail, HeaderInjectionIsRefused)
{
    testsupport::TLocalServer server("smtp_server.py", {});
    app_test::TempHome home;
    ASSERT_TRUE(server.Running());
    app_test::WriteFile(home.Root() + "/p.vrx", "p");
    TSubmission s = MakeSubmission(home.Root() + "/p.vrx");
    // If the line breaks were copied into the subject, the text after them would be read as
    // headers of their own, one of them naming another recipient.
    s.FilterNameTyped = "Glow]\r\nBcc: victim@example.org\r\nX-Evil: 1";
    std::string error;
    // The submission itself must still go out; only the breaks may not start new header lines.
    ASSERT_TRUE(SendSubmission(s, Settings(server), &error)) << error;
    const std::string eml = app_test::ReadFile(MailDir(server) + "/1.eml");
    EXPECT_EQ(eml.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(eml.find("\r\nX-Evil:"), std::string::npos);
    // The envelope decides who receives the mail, so it is checked apart from the headers: the one
    // configured recipient and no other.
    EXPECT_EQ(app_test::ReadFile(MailDir(server) + "/1.env"), "app@solvendra.test\nlibrary@solvendra.test\n");

    // A settings value with a line break never reaches the wire either.
    TServiceSettings bad = Settings(server);
    // In Base64 the line break can't be seen in the stored value. It appears only after decoding,
    // so the refusal has to look at the decoded address.
    bad.MailTo = "base64:" + platform::Base64Encode("library@solvendra.test\r\nBcc: victim@example.org");
    EXPECT_FALSE(SendSubmission(s, bad, &error));
    // The first submission was delivered as 1.eml, so a second delivery would be numbered 2.
    EXPECT_FALSE(fs::exists(MailDir(server) + "/2.eml"));
}

TEST(BugReport, BodyLinesAndBase64Settings)
{
    EXPECT_EQ(DecryptString("w6l0w6k=", 42), "été");
    EXPECT_EQ(Decode64("Zm9v\r\nYmFy"), "foobar");
    // One invalid character empties the whole result; the four valid ones before it aren't
    // returned on their own.
    EXPECT_EQ(Decode64("Zm9v!"), "");
    // Only a value with the base64: prefix is decoded; any other is returned as it stands.
    EXPECT_EQ(SettingValue("base64:c2VjcmV0"), "secret");
    EXPECT_EQ(SettingValue("plain"), "plain");

    // The list of codes is shared by the whole program, so it is emptied before the test and again
    // after it. Codes left by another test would otherwise turn up in the last line of the body.
    cp.Clear();
    for (const char* c : {"100", "119", "101"}) cp.Add(c);
    const std::vector<std::string> body = MakeBugMessage("Fehler: Überlauf");
    // Six lines of content at the even indexes with an empty line between each two: 6 + 5 = 11.
    ASSERT_EQ(body.size(), 11u);
    EXPECT_EQ(body[0], "Corvanta Solvendra");
    EXPECT_EQ(body[2], VersionLine());
    // The label is compared exactly as the report writes it. The next check asks for some text
    // after it without fixing which, as that depends on the machine.
    EXPECT_EQ(body[4].rfind("Systen : ", 0), 0u);
    EXPECT_NE(body[4], "Systen : ");
    EXPECT_EQ(body[8], "Error : Fehler: Überlauf");
    EXPECT_EQ(body[10], "CP Code : 100,119,101");
    for (int i : {1, 3, 5, 7, 9}) EXPECT_EQ(body[i], "");
    cp.Clear();
}

TEST(BugReport, ForcedStartUpErrorMailsTheReport)
{
    testsupport::TLocalServer server("smtp_server.py", {});
    app_test::TempHome home;
    ASSERT_TRUE(server.Running());
    // HandleFatalError is given no mail account, so the settings must already be saved in the
    // temporary home for the report to be sent.
    ASSERT_TRUE(SaveServiceSettings(Settings(server)));
    cp.Clear();
    cp.Add("100");
    cp.Add("104");
    // The message display is a replaceable function. The replacement stores the text in a local
    // variable, so the old one must be put back before the test ends, or a later call would write
    // to a variable that is gone.
    const auto savedShow = ShowFatalMessage;
    std::string shown;
    ShowFatalMessage = [&](const std::string& m) { shown = m; };
    const auto start = std::chrono::steady_clock::now();
    HandleFatalError("the data archive is damaged", nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    ShowFatalMessage = savedShow;
    cp.Clear();
    // The number at the end is the last code added: with 100 and 104 in the list the message ends
    // in 104, while the mailed report lists both.
    EXPECT_EQ(shown, "Error encountered: the data archive is damaged - 104");
    // The handler waits for the sending, so it must return within the report's time limit; 2
    // seconds are added for slow machines.
    EXPECT_LT(took, std::chrono::milliseconds(kBugReportTimeoutMs + 2000));
    const TParsedMail m = Parse(app_test::ReadFile(MailDir(server) + "/1.eml"));
    auto h = m.Headers;
    EXPECT_EQ(h["subject"], "[VRQ] Bug Report");
    EXPECT_EQ(h["from"], "Solvendra <app@solvendra.test>");
    EXPECT_EQ(h["to"], "library@solvendra.test");
    ASSERT_FALSE(m.Parts.empty());
    EXPECT_NE(m.Parts[0].Data.find("Error : Error encountered: the data archive is damaged - 104"), std::string::npos);
    EXPECT_NE(m.Parts[0].Data.find("CP Code : 100,104"), std::string::npos);
}

TEST(BugReport, SilentServerIsGivenUpWithinTheBound)
{
    app_test::TempHome home;
    const TSilentServer silent;
    ASSERT_GT(silent.Port, 0);
    // The limit is 1.5 seconds and the check below allows 5, so a loaded machine passes while a
    // wait without a limit doesn't.
    const TServiceSettings settings = silent.Settings(1500);
    ASSERT_TRUE(SaveServiceSettings(settings));
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    EXPECT_FALSE(SendBugReportMail("boom", ServiceSettingsPath(), &why));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_FALSE(why.empty());
}

// Mail goes out off the window's thread: the event loop keeps running while
// a slow server holds the message, the progress window's Cancel ends the
// sending, and a bound (the bug report's) gives it up by itself.
TEST(MailWindow, SendingLeavesTheWindowServedAndCanBeCancelledOrBounded)
{
    // Widgets and timers need an application object, so it comes before everything else here.
    testing_support::EnsureQApplication("test_app");
    testsupport::TLocalServer server("smtp_server.py", {});
    ASSERT_TRUE(server.Running());
    TServiceSettings settings = Settings(server);
    settings.MailTo = "slow@solvendra.test";  // answers the end of the data after 20 s
    // Used for both sendings to the slow recipient. It holds its own copy of the settings, as it
    // runs off the window's thread.
    const TMailWork work = [settings](std::string& why, const platform::TMailProgress& progress,
                                      const std::atomic<bool>* cancel) {
        platform::TMailMessage m = BugReportMessage("boom", settings);
        return platform::SendMail(MailAccountFrom(settings), m, &why, progress, cancel);
    };
    // The user presses Cancel in the progress window once the event loop
    // has ticked ten times while sending: a loop that is not served never
    // gets there, however busy or quiet the machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Acts on the tenth tick only. The timer goes on counting through the later sendings,
        // where no click may follow: the second one has to end by its bound alone.
        if (++ticks != 10) return;
        // SendWithProgress blocks until the sending is over and hands out no window, so the window
        // is looked up by its object name from within the event loop it runs.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "SendProgress" && w->isVisible())
                if (auto* b = w->findChild<QPushButton*>("btnCancelSend")) b->click();
    });
    // Ten ticks of 50 ms put the click about half a second in, far before the server's answer and
    // the 5 seconds allowed below.
    ticker.start(50);
    auto start = std::chrono::steady_clock::now();
    TMailOutcome o = SendWithProgress(nullptr, "Sending...", work);
    EXPECT_TRUE(o.Cancelled);
    EXPECT_FALSE(o.Sent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_GE(ticks, 10) << "the event loop was not served while sending";

    // A bound gives the sending up by itself.
    start = std::chrono::steady_clock::now();
    o = SendWithProgress(nullptr, "Sending...", work, 800);
    // Running into the bound is reported in the same way as a press of Cancel.
    EXPECT_TRUE(o.Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Neither of the two sendings may leave a mail behind. The check also makes sure that the
    // 1.eml found further down comes from the last one.
    EXPECT_FALSE(fs::exists(MailDir(server) + "/1.eml"));

    // A server that keeps the mail and never answers QUIT (its time-out is
    // 10 s) holds the window no longer than the bound: the mail is sent.
    start = std::chrono::steady_clock::now();
    o = SendWithProgress(nullptr, "Sending...", SendTo(settings, "stall-quit@solvendra.test"), 3000);
    // The message counts as sent once the server has accepted it. Reaching the bound while waiting
    // for the answer to QUIT must not turn that into a cancel, or the user might send it twice.
    EXPECT_TRUE(o.Sent) << o.Error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000 + 1000));
    EXPECT_TRUE(fs::exists(MailDir(server) + "/1.eml"));
}

TEST(SubmissionMail, TheSubjectCarriesAtMostTheFilterNameTheWizardAllows)
{
    // The name is plain ASCII, one byte per character, so the limit in bytes is also the number of
    // letters left between the brackets.
    const std::string subject = SubmissionSubject(std::string(2000, 'n'));
    EXPECT_EQ(subject, "[VRQ] Filter Submission [" + std::string(kMaxFilterNameBytes, 'n') + "]");
}

namespace {

// Runs a mail job to its end on the event loop (at most `limit`), `during`
// called once it runs; the outcomes `done` got, in order.
std::vector<TMailOutcome> RunJob(TMailJob& job, const std::function<void()>& during = {},
                                 std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    std::vector<TMailOutcome> outcomes;
    EXPECT_TRUE(job.Start({}, [&](const TMailOutcome& o) { outcomes.push_back(o); }));
    // Called before the first pass of the event loop, so a Cancel made here comes before any
    // outcome can be handled on this thread.
    if (during) during();
    const auto end = std::chrono::steady_clock::now() + limit;
    // If the limit passes first, the loop ends with no outcome stored, and the callers' check for
    // exactly one fails instead of the test hanging.
    while (job.Running() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A second report would come on the next passes of the loop.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return outcomes;
}

}  // namespace

// The mail job of the windows, attacked where the session is weakest: a
// cancel while the connection is still being set up (the server has not
// even greeted) ends it at once as cancelled, reported once; a cancel asked
// before the job ran a single step is not lost.
TEST(MailJob, ACancelWhileConnectingEndsTheJobAsCancelledOnce)
{
    testing_support::EnsureQApplication("test_app");
    const TSilentServer silent;
    ASSERT_GT(silent.Port, 0);
    // The mail time limit of 20 seconds lies far beyond the 3 seconds allowed below, so only the
    // cancel can end the job in time.
    const TServiceSettings settings = silent.Settings(20000);

    // With 300 ms the job has time to connect and wait for the greeting; with 0 the cancel follows
    // the start at once.
    for (const int waitMs : {300, 0}) {
        SCOPED_TRACE(waitMs);
        TMailJob job(SendTo(settings, settings.MailTo));
        const auto start = std::chrono::steady_clock::now();
        const std::vector<TMailOutcome> outcomes = RunJob(job, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            job.Cancel();
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // Stops the test before the element is read. Two entries would mean that the end was
        // reported twice.
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].Cancelled);
        EXPECT_FALSE(outcomes[0].Sent);
        // A cancel is the user's own choice, so it carries no error text to show.
        EXPECT_EQ(outcomes[0].Error, "");
        EXPECT_FALSE(job.Running());
    }
}

// A server that closes the connection in the middle of a reply: the job
// ends once, not sent and not cancelled, with a reason that says the server
// went away; nothing is delivered.
TEST(MailJob, AServerThatClosesMidReplyEndsTheJobWithAReason)
{
    testing_support::EnsureQApplication("test_app");
    testsupport::TLocalServer server("smtp_server.py", {});
    ASSERT_TRUE(server.Running());
    // The account is valid and only the recipient is special, so the session reaches the
    // recipient's address before the server breaks off.
    TMailJob job(SendTo(Settings(server), "cut-reply@solvendra.test"));
    const std::vector<TMailOutcome> outcomes = RunJob(job);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].Sent);
    // A lost connection must stay distinct from a cancel, because only a failure comes with a
    // reason.
    EXPECT_FALSE(outcomes[0].Cancelled);
    EXPECT_NE(outcomes[0].Error.find("closed the connection"), std::string::npos) << outcomes[0].Error;
    EXPECT_FALSE(fs::exists(MailDir(server) + "/1.eml"));
}
