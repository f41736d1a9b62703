/*
 * Writes the data archive built into the program to a temporary folder, installs it with
 * InstallZip and checks what comes out. One test looks for help pages and textures, the other
 * reads presets back through the chain reader. Each test unpacks into its own folder, so neither
 * depends on the other having run.
 */
#include "app/data/data_archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include "chain/preset_reader.h"
#include "chain/step_line.h"
#include "platform/files/zip_archive.h"

TEST(DataArchive, BuiltInArchiveInstallsHelpAndTextures)
{
    const QByteArray bytes = app::BuiltInDataArchive();
    // An archive that was left out or came out empty stops the test here, before the less telling
    // errors of unpacking.
    ASSERT_GT(bytes.size(), 1000);
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvanta QX.data");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what QFile still buffers; the zip functions open the file by its path and
    // need all of it.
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

TEST(DataArchive, BuiltInPresetsReadBackWithTheirSteps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvanta QX.data");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(app::BuiltInDataArchive());
    file.close();
    platform::TZipInstall options{"Corvanta QX/", platform::TZipMode::Replace, "", {}};
    ASSERT_TRUE(platform::InstallZip(path.toStdString(), dir.path().toStdString(), options));
    // The closing slash matters because the case names are appended directly.
    const std::string tools = dir.filePath("Corvanta QX/Data/Tools/").toStdString();
    struct Case {
        const char* file;
        std::vector<std::string> steps;
    } cases[] = {
        {"Effects/Soft Focus@Photo Effects@Corvanta Team.vrx",
         {"Copy to Buffer#1", "Gaussian Blur", "Mix From Buffer#1", "QX"}},
        {"Effects/Haze@Photo Effects@Corvanta Team.vrx", {"Gaussian Blur", "Gaussian Blur", "QX"}},
        {"Library/Mosaic Tiles@Patterns Effects@Corvanta Team.vrx", {"Gaussian Blur", "Mosaic", "QX"}},
        {"Textures/Spray Paint@Paint Styles@Corvanta Team.vrx", {"Spray", "QX"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        ASSERT_TRUE(static_cast<bool>(chain::LoadData(tools + c.file, lines))) << c.file;
        std::vector<std::string> steps;
        // Only the names are compared, in their order; the settings of a step are checked for one
        // preset at the end.
        for (const std::string& line : lines) steps.push_back(chain::StepNameOfLine(line));
        EXPECT_EQ(steps, c.steps) << c.file;
        // The thumbnail in front is a picture.
        QFile preset(QString::fromStdString(tools + c.file));
        // The same file serves as picture and preset: the JPG reader gets all its bytes, step data
        // included, and must still find a picture.
        ASSERT_TRUE(preset.open(QIODevice::ReadOnly));
        EXPECT_FALSE(QImage::fromData(preset.readAll(), "JPG").isNull()) << c.file;
    }
    // The first step keeps the values authored, the rest of its page at the
    // catalogue's defaults.
    std::vector<std::string> lines;
    // Index 1 is the Haze preset, so reordering the cases would change which line is expected
    // below.
    ASSERT_TRUE(static_cast<bool>(chain::LoadData(tools + cases[1].file, lines)));
    EXPECT_EQ(chain::UnquoteStepLine(lines[0]), "Gaussian Blur=Slider6=18,CheckBox47=1,,Variant=3");
}
