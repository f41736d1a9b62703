/*
 * Checks how the service settings come through an INI file on disk. Each test has a temporary
 * folder of its own, loads a file that is absent, saved or overwritten there, and reads the
 * outcome from the loaded fields. WebOff() and MailOff() return an empty text when the service is
 * usable and a reason when it is not, which is why they are compared with "".
 */
#include "app/services/service_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

using namespace app;

TEST(ServiceSettings, UnconfiguredMeansOffWithAReason)
{
    QTemporaryDir dir;
    const TServiceSettings s = LoadServiceSettings(dir.filePath("none.ini").toStdString());
    EXPECT_NE(s.WebOff(), "");
    EXPECT_NE(s.MailOff(), "");
    EXPECT_EQ(s.OpenTool, "xdg-open");
}

TEST(ServiceSettings, RoundTripWithOwnerOnlyModeAndGarbageNumbersKeepDefaults)
{
    QTemporaryDir dir;
    // The "Solvendra" folder does not exist yet, so the save has to create it as well.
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
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const TServiceSettings r = LoadServiceSettings(path);
    // The base was set without its final slash and comes back with one.
    EXPECT_EQ(r.WebBase, "https://127.0.0.1:8443/");
    EXPECT_EQ(r.WebOff(), "");
    EXPECT_EQ(r.MailOff(), "");
    EXPECT_EQ(r.MailPort, 2525);
    EXPECT_EQ(r.MailPassword, "secret");
    EXPECT_EQ(r.ProbeTimeoutMs, 2000);

    // The temporary stream is closed at the end of this statement, so the load below sees the
    // whole text. "soon" is no number and 99999 is above the highest port, 65535.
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
    // Mode 0644 lets group and others read the file, so the password is dropped on loading.
    const TServiceSettings r = LoadServiceSettings(path);
    EXPECT_TRUE(r.InsecureFile);
    EXPECT_EQ(r.MailPassword, "");
    EXPECT_NE(r.MailOff().find("chmod 600"), std::string::npos);
}
