// The main window's idle handler and hand-back with scripted arguments
// (offscreen): a picture that does not decode, the second host mode's mask,
// "Yes and Keep", and a failed hand-back that keeps the program open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/main_window/base_main_form.h"
#include "app/main_window/icon_turn.h"
#include "app/main_window/host_mode.h"
#include "app/common/program_codes.h"
#include "app/main_window/valid_picture_form.h"
#include "platform/files/image_codec.h"
#include "support/qt_application.h"
#include "temp_home.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

class HostForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        FlagFromHost = FlagFromHostMac = false;
        form_ = std::make_unique<TBaseMainForm>();
        valid_ = std::make_unique<TValidPictureForm>(form_.get());
        form_->ValidPictureForm = valid_.get();
        form_->Arguments = [this] { return args_; };
        form_->ShowError = [this](const std::string& text) { messages_.push_back(text); };
        // Ending the application here would leave every later event loop of
        // this test program quitting at once: the end is only counted.
        ended_ = 0;
        form_->EndApplication = [this] { ++ended_; };
        form_->LoadWaitMs = 0;
        for (TIconTurn* turn : {form_->OpenTurn, form_->RemoveTurn, form_->ExploreTurn}) turn->DurationMs = 0;
        // Every message box is answered with its first button and recorded.
        auto* timer = new QTimer(form_.get());
        QObject::connect(timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            if (w->objectName() == "MessageDlg") {
                messages_.push_back(w->findChild<QLabel*>("qt_msgbox_label")
                                        ? w->findChild<QLabel*>("qt_msgbox_label")->text().toStdString()
                                        : std::string("?"));
                for (const char* b : {"mbOK", "mbYes"})
                    if (auto* button = w->findChild<QPushButton*>(b)) return button->click();
            } else if (w == valid_.get()) {
                valid_->findChild<QPushButton*>(answer_)->click();
            }
        });
        timer->start(10);
    }
    void TearDown() override
    {
        valid_.reset();  // a child of the main window: freed first
        form_.reset();
        FlagFromHost = FlagFromHostMac = false;
    }
    std::string Png(const std::string& name, int w, int h, uint32_t colour)
    {
        platform::TBitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.SetPixel(x, y, colour);
        std::string error;
        const std::string path = home_.Root() + "/" + name;
        EXPECT_TRUE(WritePictureFile(b, path, name.find(".bmp") != std::string::npos || name.find(".VRQX2") != std::string::npos ? "bmp" : "png", &error)) << error;
        return path;
    }

    app_test::TempHome home_;
    std::unique_ptr<TBaseMainForm> form_;
    std::unique_ptr<TValidPictureForm> valid_;
    std::vector<std::string> args_;
    std::vector<std::string> messages_;
    QString answer_ = "Button3";
    int ended_ = 0;
};

}  // namespace

TEST_F(HostForm, UndecodablePictureIsReportedOnceAndCountsAsHandled)
{
    const std::string path = home_.Root() + "/broken.png";
    app_test::WriteFile(path, "not a picture");
    args_ = {path};
    form_->Idle();
    EXPECT_TRUE(FlagFromHostMac);
    EXPECT_EQ(form_->FileNameOpen, path);
    EXPECT_TRUE(form_->FRawBitmap.IsEmpty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("cannot be opened"), std::string::npos) << messages_[0];
    form_->Idle();
    EXPECT_EQ(messages_.size(), 1u) << "the argument is handled exactly once";
}

TEST_F(HostForm, SecondModeMaskAndItsSize)
{
    const std::string exchange = Png("Layer.VRQX2", 8, 6, 0xFF204060u);
    Png("Layer.bmp", 8, 6, 0xFF808080u);
    args_ = {exchange};
    form_->Idle();
    EXPECT_TRUE(FlagFromHost);
    EXPECT_TRUE(FlagFromHostMac);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(form_->FRawBitmap.Pixel(2, 2) >> 24, 0x80u);
    EXPECT_TRUE(form_->btnCancelPicture->isVisibleTo(form_.get()));

    // A mask of another size: reported, not applied.
    TearDown();
    SetUp();
    const std::string other = Png("Other.vrqx2", 8, 6, 0xFF204060u);
    Png("Other.bmp", 9, 6, 0xFF808080u);
    args_ = {other};
    form_->Idle();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("not applied"), std::string::npos);
    EXPECT_EQ(form_->FRawBitmap.Pixel(2, 2) >> 24, 0xFFu);
}

TEST_F(HostForm, YesAndKeepStaysInHostModeAndAFailedWriteKeepsTheProgram)
{
    const std::string exchange = Png("CorvantaTmpFile000.png", 10, 7, 0xFF00FF00u);
    args_ = {exchange};
    form_->Idle();
    ASSERT_EQ(form_->SavWidth, 10);
    form_->show();
    platform::TBitmap result(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) result.SetPixel(x, y, 0xFFFF0000u);
    form_->ImageContainer->SetBitmap(result);
    answer_ = "Button2";  // "Yes and Keep"
    form_->btnValidPictureClick();
    EXPECT_TRUE(FlagFromHostMac);
    EXPECT_EQ(form_->FRawBitmap.Width(), 5);
    EXPECT_TRUE(form_->isVisible());

    // "Yes and Quit" whose write fails (the exchange file's name is taken by
    // a folder): an error, and the program stays open.
    fs::remove(exchange);
    fs::create_directories(exchange + "/x");
    answer_ = "Button1";
    form_->btnValidPictureClick();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("could not be handed back"), std::string::npos);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(ended_, 0);

    // Then a write that works: the picture at the file's size, and the end.
    fs::remove_all(exchange);
    form_->btnValidPictureClick();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(ended_, 1);
    platform::TBitmap back;
    ASSERT_TRUE(platform::DecodeImageFile(exchange, back));
    EXPECT_EQ(back.Width(), 10);
    EXPECT_EQ(back.Height(), 7);
    EXPECT_EQ(back.Pixel(4, 3), 0xFFFF0000u);
}
