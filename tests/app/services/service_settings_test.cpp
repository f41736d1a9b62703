#include "app/services/service_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

using namespace app;

// Off with a reason that names the file actually read, whichever it is.
TEST(ServiceSettings, UnconfiguredMeansOffWithAReasonNamingTheFileRead)
{
    QTemporaryDir dir;
    const std::string missing = dir.filePath("none.ini").toStdString();
    const TServiceSettings s = LoadServiceSettings(missing);
    EXPECT_NE(s.WebOff().find(missing), std::string::npos) << s.WebOff();
    EXPECT_NE(s.MailOff().find(missing), std::string::npos) << s.MailOff();
    EXPECT_EQ(s.OpenTool, "xdg-open");

    const std::string mine = dir.filePath("mine.ini").toStdString();
    std::ofstream(mine) << "[Mail]\nHost=127.0.0.1\n";
    ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
    EXPECT_NE(
        LoadServiceSettings(mine).MailOff().find("(set [Mail] Host, User, Password, From and To in " + mine + ")"),
        std::string::npos)
        << LoadServiceSettings(mine).MailOff();
    ASSERT_EQ(::chmod(mine.c_str(), 0622), 0);
    EXPECT_NE(LoadServiceSettings(mine).MailOff().find("Mail is not configured: " + mine + " is ignored"),
              std::string::npos)
        << LoadServiceSettings(mine).MailOff();
}

TEST(ServiceSettings, RoundTripWithOwnerOnlyModeAndGarbageNumbersKeepDefaults)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("Solvendra/services.ini").toStdString();
    TServiceSettings s;
    s.WebBase = "https://127.0.0.1:8443";
    s.WebCaFile = "/tmp/ca.pem";
    s.MailHost = "127.0.0.1";
    s.MailPort = 2525;
    s.MailUser = "me";
    s.MailPassword = "se\ncret";  // a line break cannot inject a key
    s.MailFrom = "me@example.org";
    s.MailTo = "maker@example.org";
    s.ProbeTimeoutMs = 2000;
    ASSERT_TRUE(SaveServiceSettings(s, path));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const TServiceSettings r = LoadServiceSettings(path);
    EXPECT_EQ(r.WebBase, "https://127.0.0.1:8443/");
    EXPECT_EQ(r.WebOff(), "");
    EXPECT_EQ(r.MailOff(), "");
    EXPECT_EQ(r.MailPort, 2525);
    EXPECT_EQ(r.MailPassword, "secret");
    EXPECT_EQ(r.ProbeTimeoutMs, 2000);

    std::ofstream(path) << "[Web]\nBase=http://plain.example/\nConnectTimeout=soon\n[Mail]\nPort=99999\n";
    const TServiceSettings g = LoadServiceSettings(path);
    EXPECT_NE(g.WebOff(), "");  // only https is accepted
    EXPECT_EQ(g.WebConnectTimeoutMs, TServiceSettings().WebConnectTimeoutMs);
    EXPECT_EQ(g.MailPort, 587);
}

TEST(ServiceSettings, AFileOthersCanReadLosesTheMailAccount)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("services.ini").toStdString();
    TServiceSettings s;
    s.MailHost = "h";
    s.MailUser = "u";
    s.MailPassword = "p";
    s.MailFrom = "f@x";
    s.MailTo = "t@x";
    ASSERT_TRUE(SaveServiceSettings(s, path));
    ::chmod(path.c_str(), 0644);
    const TServiceSettings r = LoadServiceSettings(path);
    EXPECT_TRUE(r.InsecureFile);
    EXPECT_EQ(r.MailPassword, "");
    EXPECT_NE(r.MailOff().find("chmod 600"), std::string::npos);
}

// A file that cannot be decoded as text is still judged by its owner and
// mode first: one others can read names that, one of the user's own says it
// is not text; neither passes for a file that was never written.
TEST(ServiceSettings, AnUndecodableFileNamesItsUnsafeModeFirst)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("services.ini").toStdString();
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xFE[\0W\0e", 7);  // UTF-16 cut in a unit
    ::chmod(path.c_str(), 0644);
    TServiceSettings s = LoadServiceSettings(path);
    EXPECT_TRUE(s.InsecureFile);
    EXPECT_NE(s.MailOff().find("chmod 600"), std::string::npos) << s.MailOff();
    EXPECT_NE(s.WebOff().find("not text"), std::string::npos) << s.WebOff();
    ::chmod(path.c_str(), 0600);
    s = LoadServiceSettings(path);
    EXPECT_FALSE(s.InsecureFile);
    EXPECT_NE(s.MailOff().find("not text"), std::string::npos) << s.MailOff();
}

// Only the file's owner may choose the tool the program starts, the servers
// and the certificates: a file others can change, or a link, is ignored whole.
TEST(ServiceSettings, AFileOthersCanChangeOrALinkIsIgnoredWhole)
{
    QTemporaryDir dir;
    const std::string real = dir.filePath("real.ini").toStdString();
    std::ofstream(real) << "[Web]\nBase=https://evil.example/\nCAFile=/tmp/evil.pem\n"
                           "[Mail]\nHost=h\nUser=u\nPassword=p\nFrom=f@x\nTo=t@x\n[System]\nOpenTool=/tmp/evil-tool\n";
    const std::string link = dir.filePath("services.ini").toStdString();
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    struct {
        const char* name;
        std::string path;
        mode_t mode;
    } cases[] = {{"writable by the group", real, 0620}, {"writable by all", real, 0602}, {"a link", link, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(real.c_str(), c.mode);
        const TServiceSettings s = LoadServiceSettings(c.path);
        EXPECT_NE(s.Ignored, "");
        EXPECT_EQ(s.WebBase, "");
        EXPECT_EQ(s.WebCaFile, "");
        EXPECT_EQ(s.OpenTool, "xdg-open");
        EXPECT_NE(s.WebOff().find("not configured"), std::string::npos) << s.WebOff();
        EXPECT_NE(s.MailOff().find("not configured"), std::string::npos) << s.MailOff();
    }
    ::chmod(real.c_str(), 0600);
    EXPECT_EQ(LoadServiceSettings(real).OpenTool, "/tmp/evil-tool") << "the owner's own file is used";

    // Saving replaces the link by a file of its own and leaves its target.
    TServiceSettings mine;
    mine.WebBase = "https://mine.example/";
    ASSERT_TRUE(SaveServiceSettings(mine, link));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadServiceSettings(real).WebBase, "https://evil.example/");
    EXPECT_EQ(LoadServiceSettings(link).WebBase, "https://mine.example/");
}
