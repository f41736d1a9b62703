/*
 * The test writes the data archive built into the program to a temporary file, checks that it is a
 * ZIP, and installs it to see that help pages and textures arrive.
 */
#include "app/data_archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/zip_archive.h"

TEST(DataArchive, BuiltInArchiveInstallsHelpAndTextures)
{
    const QByteArray bytes = app::BuiltInDataArchive();
    ASSERT_GT(bytes.size(), 1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvanta QX.data");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes, so the ZIP functions, which open the file by path, see
    // the whole archive.
    file.close();
    ASSERT_TRUE(platform::IsZipArchive(path.toStdString()));

    platform::TZipInstall options{"Corvanta QX/", platform::TZipMode::Replace, "", {}};
    std::string error;
    ASSERT_TRUE(platform::InstallZip(path.toStdString(), dir.path().toStdString(), options, &error)) << error;
    const QDir data(dir.filePath("Corvanta QX"));
    EXPECT_TRUE(data.exists("Help/index1.html"));
    EXPECT_TRUE(data.exists("Help/install.html"));
    EXPECT_TRUE(data.exists("Data/Textures/emboss0002.jpg"));
    EXPECT_TRUE(data.exists("Data/Textures/Halftone24.jpg"));
}
