// The filter editor window over its real engine, on the offscreen platform,
// with a recording host (runs handed over wait for RunPosted) and the manual
// clock: filter selection, one run per click, the re-run timer through the
// window, preview pan, zoom and pick, "Apply" and its "Abort", closing, the
// refusals on an empty picture, and a Shader step after the GL worker died.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <fstream>

#include "app/common/program_codes.h"
#include "app/common/timer.h"
#include "app/editor/chain_tree_view.h"
#include "app/editor/controls/list_view.h"
#include "app/editor/controls/track_bar_view.h"
#include "app/editor/controls_controller.h"
#include "app/editor/filter_gallery_form.h"
#include "app/editor/filter_list_view.h"
#include "app/editor/gradients/pattern_grid.h"
#include "app/editor/parameter_pages.h"
#include "app/editor/preview_view.h"
#include "app/program/engine_holder.h"
#include "chain/steps/shader_steps.h"
#include "pixel/services.h"
#include "support/bitmaps.h"
#include "support/fresh_services.h"
#include "support/gl_workers.h"
#include "support/params_folder.h"
#include "support/qt_application.h"
#include "support/recording_host.h"
#include "temp_home.h"

namespace {

using namespace app;

// A picture whose pixels tell their position (for picks and pans).
platform::TBitmap Ramp(int w, int h)
{
    platform::TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, 0xFF000000u | (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) | 0x40u);
    return b;
}

class FilterGalleryFormTest : public testing_support::FreshServices {
protected:
    testing_support::ParamsFolder params{"filter_gallery_form"};
    app_test::TempHome home;
    TManualClock clock;
    testing_support::RecordingHost host;
    std::unique_ptr<TEngineHolder> engine;
    std::unique_ptr<TFilterGalleryForm> form;
    std::vector<int> probeEnds;  // FlagEnd as each "Probe Step" saw it
    platform::TBitmap picture;

    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        FreshServices::SetUp();
        SetTimerSource(&clock);
        engine = std::make_unique<TEngineHolder>(host);
        form = std::make_unique<TFilterGalleryForm>(engine->Engine());
        engine->Hosts().Add(form->View());
        engine->Registry().Add("Probe Step", [this](chain::TStepRun& run) {
            probeEnds.push_back(pixel::FlagEnd);
            run.RefreshFilter();
            run.CopySourceToDest();
        });
        form->Engine().Internals().PauseBeforeStep = 0;
        form->Engine().Internals().PauseAfterStep = 0;
        form->WorkingPicture = [this] { return &picture; };
    }
    void TearDown() override
    {
        host.RunPosted();
        engine->Hosts().Remove(form->View());
        form.reset();
        engine.reset();
        SetTimerSource(nullptr);
        FreshServices::TearDown();
    }
    // A picture, a chain of Posterize and the probe, the editor shown.
    void Open(int w = 40, int h = 30)
    {
        picture = Ramp(w, h);
        form->LoadStepLines({"Posterize=Slider19=4,,Variant=12", "Probe Step=Variant=1"}, "Test Preset");
        form->show();
    }
    int AcceptedRuns() const { return host.RerunTimerStops; }
    int Probes() const { return static_cast<int>(probeEnds.size()); }
    QListWidgetItem* EntryItem(const std::string& name, QListWidget** list)
    {
        for (int s = 0; s < form->VertScrollBox1->SectionCount(); ++s) {
            QListWidget* l = form->VertScrollBox1->ListBox(s);
            for (int row = 0; row < l->count(); ++row)
                if (l->item(row)->data(Qt::UserRole).toString().toStdString() == name) {
                    *list = l;
                    return l->item(row);
                }
        }
        return nullptr;
    }
};

TEST_F(FilterGalleryFormTest, ShowingANewPresetPreviewsItsChainOnceAndNotAgainForTheSamePreset)
{
    Open();
    EXPECT_EQ(form->ChosenFilter(), "Posterize");
    EXPECT_EQ(form->PageControl->ActivePage(), 10);
    EXPECT_EQ(form->EditTree->List()->count(), 2);
    EXPECT_EQ(AcceptedRuns(), 1);
    host.RunPosted();
    EXPECT_EQ(probeEnds, std::vector<int>{0});
    EXPECT_FALSE(form->Engine().Internals().Preview->IsEmpty());
    EXPECT_EQ(form->Preview->Bitmap().Width(), 40);
    form->hide();
    form->show();  // the same preset: no second preview
    host.RunPosted();
    EXPECT_EQ(Probes(), 1);
}

// The preset browser's path into a shown editor: the new chain is previewed
// once, on the next pass of the event loop (no pump inside the click), the
// caption names it, and showing the editor again does not preview it a
// second time.
TEST_F(FilterGalleryFormTest, ANewPresetInTheShownEditorPreviewsOnceOnTheNextPass)
{
    Open();
    host.RunPosted();
    EXPECT_EQ(form->windowTitle().toStdString(), "Edit the filter parameters of : Test Preset");
    probeEnds.clear();
    const int before = AcceptedRuns();
    const int pumps = host.ProcessMessagesCalls;
    form->LoadStepLines({"Probe Step=Variant=3"}, "Second Preset");
    form->ShowAndPreview();
    EXPECT_EQ(form->windowTitle().toStdString(), "Edit the filter parameters of : Second Preset");
    EXPECT_EQ(host.ProcessMessagesCalls, pumps);
    EXPECT_EQ(AcceptedRuns(), before);  // handed to the event loop
    host.RunPosted();
    EXPECT_EQ(AcceptedRuns(), before + 1);
    EXPECT_EQ(probeEnds, std::vector<int>{0});
    form->hide();
    form->show();
    host.RunPosted();
    EXPECT_EQ(Probes(), 1);
}

TEST_F(FilterGalleryFormTest, OneClickOnACategoryEntryGivesExactlyOneUninterruptedRun)
{
    Open();
    host.RunPosted();
    probeEnds.clear();
    const int before = AcceptedRuns();
    QListWidget* list = nullptr;
    QListWidgetItem* item = EntryItem("Grain", &list);
    ASSERT_NE(item, nullptr);
    item->setSelected(true);  // the click's own selection
    form->ListBoxItemClick(list, item);
    EXPECT_EQ(AcceptedRuns(), before + 1);
    EXPECT_EQ(pixel::FlagEnd, 0);
    host.RunPosted();
    EXPECT_EQ(probeEnds, std::vector<int>{0});  // ran to its end
    EXPECT_EQ(form->ChosenFilter(), "Grain");
    EXPECT_EQ(form->PageControl->ActivePage(), 7);
    EXPECT_EQ(form->VertScrollBox1->SelectedNames(), std::vector<std::string>{"Grain"});
    // The selected step became the chosen filter.
    EXPECT_EQ(form->Engine().Chain.Items[0].Text, "Grain");
}

TEST_F(FilterGalleryFormTest, ChoosingInTheComboShowsThePageAndRunsOnlyForAnotherFilter)
{
    Open();
    host.RunPosted();
    const struct {
        const char* name;
        int page;
    } cases[] = {{"Painting 3", 44}, {"Glint", 36}, {"Gaussian Blur 2", 3}};
    for (const auto& c : cases) {
        const int before = AcceptedRuns();
        form->ComboBox->setCurrentText(c.name);  // the user's choice
        EXPECT_EQ(form->PageControl->ActivePage(), c.page) << c.name;
        EXPECT_EQ(AcceptedRuns(), before + 1) << c.name;
        host.RunPosted();
        const int section = form->VertScrollBox1->SelectFilter(c.name);
        ASSERT_GE(section, 0);
        EXPECT_TRUE(form->VertScrollBox1->Expanded(section));
    }
    // The filter that ran last, chosen again through the combo: no run;
    // the handler without a sender always runs.
    const int before = AcceptedRuns();
    form->ComboBoxChange(true);
    EXPECT_EQ(AcceptedRuns(), before);
    form->ComboBoxChange(false);
    EXPECT_EQ(AcceptedRuns(), before + 1);
}

TEST_F(FilterGalleryFormTest, ASliderDragRunsOnceASecondAfterTheLastMove)
{
    Open();
    host.RunPosted();
    form->ComboBox->setCurrentText("Gaussian Blur");
    host.RunPosted();
    probeEnds.clear();
    const int before = AcceptedRuns();
    auto* view = dynamic_cast<TTrackBarView*>(form->PageControl->View("Slider6"));
    ASSERT_NE(view, nullptr);
    view->Slider()->setValue(20);
    clock.Advance(600);
    view->Slider()->setValue(30);
    clock.Advance(999);
    EXPECT_EQ(AcceptedRuns(), before);
    clock.Advance(1);
    EXPECT_EQ(AcceptedRuns(), before + 1);
    host.RunPosted();
    clock.Advance(5000);
    EXPECT_EQ(AcceptedRuns(), before + 1);
    EXPECT_EQ(probeEnds, std::vector<int>{0});
    EXPECT_NE(form->Engine().Chain.Items[0].TagString.find("Slider6=30"), std::string::npos);
}

TEST_F(FilterGalleryFormTest, PanMovesTheCropWithThePointerAndTheReleaseRunsOnTheNewCrop)
{
    Open(1000, 800);
    host.RunPosted();
    chain::TPreviewGeometry& g = form->Engine().Internals().Geometry;
    ASSERT_TRUE(g.FlagMoveSrc);
    const platform::TRectF start = g.ValueSourceRect;
    const int before = AcceptedRuns();
    form->PreviewMouseDown(Qt::LeftButton, QPointF(100, 100));
    form->PreviewMouseMove(QPointF(90, 95));  // the picture follows the pointer
    EXPECT_FLOAT_EQ(g.ValueSourceRect.Left, start.Left + 10);
    EXPECT_FLOAT_EQ(g.ValueSourceRect.Top, start.Top + 5);
    form->PreviewMouseUp(Qt::LeftButton, QPointF(90, 95));
    EXPECT_EQ(AcceptedRuns(), before + 1);
    host.RunPosted();
    // The preview shows the processed crop at its new place.
    EXPECT_FLOAT_EQ(g.ValueSourceRect.Left, start.Left + 10);

    // At 1:2 the crop moves twice as far as the pointer.
    form->findChild<QToolButton*>("btn1_2")->click();
    host.RunPosted();
    EXPECT_EQ(g.PreviewSize, 600);
    const platform::TRectF zoomed = g.ValueSourceRect;
    EXPECT_FLOAT_EQ(zoomed.Width(), 600);
    form->PreviewMouseDown(Qt::LeftButton, QPointF(50, 50));
    form->PreviewMouseMove(QPointF(50, 45));
    EXPECT_FLOAT_EQ(g.ValueSourceRect.Top, zoomed.Top + 10);
    form->PreviewMouseUp(Qt::LeftButton, QPointF(50, 45));
    host.RunPosted();
}

TEST_F(FilterGalleryFormTest, PicksTakeThePixelUnderThePointerAndRunOnce2500msAfterTheLast)
{
    Open(200, 150);
    host.RunPosted();
    form->ComboBox->setCurrentText("Chroma Key");
    host.RunPosted();
    form->Preview->resize(300, 300);
    const int before = AcceptedRuns();
    form->ImagePickClick();
    EXPECT_TRUE(form->FlagPickColor);
    // Picks within two seconds: beyond the picture's top-left, then its last
    // column and row.
    form->PreviewMouseUp(Qt::LeftButton, QPointF(-20, -20));
    EXPECT_EQ(form->Engine().Controls.Color("cb69"), picture.Pixel(0, 0));
    clock.Advance(1000);
    form->PreviewMouseUp(Qt::LeftButton, QPointF(1000, 1000));
    EXPECT_EQ(form->Engine().Controls.Color("cb69"), picture.Pixel(199, 149));
    EXPECT_EQ(AcceptedRuns(), before);  // a release in pick mode does not run
    clock.Advance(2499);
    EXPECT_EQ(AcceptedRuns(), before);
    clock.Advance(1);
    EXPECT_EQ(AcceptedRuns(), before + 1);
    EXPECT_FALSE(form->FlagPickColor);  // the run ended pick mode
    EXPECT_EQ(form->Controller().Timer1.Interval(), 1000);
    host.RunPosted();
}

TEST_F(FilterGalleryFormTest, ApplyHidesTheEditorRunsOverTheWholePictureAndASecondPressOnlyAsks)
{
    Open(64, 48);
    host.RunPosted();
    form->btnGenerate->click();
    EXPECT_TRUE(pixel::FlagOutEdit);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->btnGenerate->text().toStdString(), "Abort");
    const int runs = AcceptedRuns();
    form->btnGenerateClick();  // "Abort"
    EXPECT_EQ(AcceptedRuns(), runs);
    ASSERT_EQ(host.Confirmations.size(), 1u);
    EXPECT_EQ(host.Confirmations[0], chain::texts::StopQuestion);
    // The editor refuses to close during the apply run.
    EXPECT_FALSE(form->FormCloseQuery());
    host.RunPosted();
    EXPECT_FALSE(pixel::FlagOutEdit);
    EXPECT_EQ(host.LastMainPicture.Width(), 64);
    EXPECT_TRUE(form->Engine().Internals().FlagDrawOK);
    EXPECT_EQ(form->btnGenerate->text().toStdString(), chain::texts::GenerateCaption);
}

TEST_F(FilterGalleryFormTest, ClosingDuringAPreviewStopsItAndClosesAfterItsEnd)
{
    Open();
    ASSERT_TRUE(pixel::FlagRun);
    EXPECT_FALSE(form->close());  // the run is asked to stop first
    EXPECT_TRUE(form->isVisible());
    host.RunPosted();  // the run's tail, then the deferred close
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Engine().Internals().NameExe.empty());
}

TEST_F(FilterGalleryFormTest, AnEmptyPictureStartsNothingAndAPickOnAnEmptyPreviewDoesNothing)
{
    picture = platform::TBitmap();
    form->LoadStepLines({"Posterize=Slider19=4,,Variant=12"}, "Removed");
    form->show();
    form->ComboBoxChange(false);
    form->btnGenerateClick();
    form->btnRandomClick();
    form->findChild<QToolButton*>("btn1_2")->click();
    host.RunPosted();
    EXPECT_EQ(AcceptedRuns(), 0);
    EXPECT_FALSE(pixel::FlagOutEdit);
    EXPECT_TRUE(form->isVisible());
    const chain::TAlphaColor key = form->Engine().Controls.Color("cb69");
    form->ImagePickClick();
    EXPECT_FALSE(form->FlagPickColor);
    form->FlagPickColor = true;  // even in pick mode, an empty preview gives nothing
    form->PreviewMouseUp(Qt::LeftButton, QPointF(10, 10));
    EXPECT_EQ(form->Engine().Controls.Color("cb69"), key);
}

TEST_F(FilterGalleryFormTest, LayoutCodesDoNotGrowWithEveryResize)
{
    Open();
    host.RunPosted();
    cp.Clear();
    cp.Add("999");
    for (int i = 0; i < 20; ++i) form->resize(1000 + i * 10, 650);
    const auto& codes = cp.Items();
    EXPECT_LE(std::count(codes.begin(), codes.end(), "412"), 1);
    EXPECT_LE(std::count(codes.begin(), codes.end(), "413"), 1);
    EXPECT_EQ(codes.front(), "999");
}

TEST_F(FilterGalleryFormTest, RandomWritesANewVariantIntoTheSelectedStepAndRuns)
{
    Open();
    host.RunPosted();
    const int before = AcceptedRuns();
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) {
        form->RandomButtons[static_cast<size_t>(i)]->click();
        const std::string variant = "Variant=" + std::to_string(form->Engine().Codec.VariantX);
        host.RunPosted();
        lines.push_back(form->Engine().Chain.Items[0].TagString);
        EXPECT_NE(lines.back().find(variant), std::string::npos) << lines.back();
    }
    EXPECT_EQ(AcceptedRuns(), before + 3);
}

TEST_F(FilterGalleryFormTest, TheTreeToolBarEditsTheChainAndUndoBringsItBack)
{
    Open();
    host.RunPosted();
    ASSERT_EQ(form->EditTree->List()->count(), 2);
    form->EditTree->Button("btnNew")->click();
    host.RunPosted();
    EXPECT_EQ(form->EditTree->List()->count(), 3);
    form->EditTree->Button("btnFUndo")->click();
    host.RunPosted();
    EXPECT_EQ(form->EditTree->List()->count(), 2);
    // Unticking a step switches it off in its line.
    form->EditTree->List()->item(0)->setCheckState(Qt::Unchecked);
    QCoreApplication::processEvents();
    host.RunPosted();
    EXPECT_EQ(form->Engine().Chain.Items[0].TagString.front(), '*');
}

}  // namespace

namespace {

TEST_F(FilterGalleryFormTest, TheGradientPopupAndThePatternGridAreHostedOnTheirPages)
{
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(form->findChild<QToolButton*>(QString("GradientButton%1").arg(i)), nullptr) << i;
    ASSERT_NE(form->PatternGrid(), nullptr);
    EXPECT_TRUE(form->PageControl->PageWidget(95)->isAncestorOf(form->PatternGrid()->ImagePattern));
    Open();
    host.RunPosted();
    form->ComboBox->setCurrentText("Watercolor Pattern");
    host.RunPosted();
    // A pattern chosen in the grid re-runs the preview once.
    const int before = AcceptedRuns();
    form->PatternGrid()->cbwpClick(800);
    form->PatternGrid()->ListBoxItemPClick(5);
    EXPECT_EQ(AcceptedRuns(), before + 1);
    host.RunPosted();
}

}  // namespace


// The shader list chosen with the mouse, as a user does: a click on the list
// opens it, a click on an entry of its view chooses that entry, which the
// model takes as the user's write and the preview runs with.
TEST_F(FilterGalleryFormTest, AShaderChosenWithTheMouseIsTheModelsChoiceAndRuns)
{
    form->Engine().Controls.SetItems("cbsh", {"Aurora", "Blobs", "Caustics", "Dunes", "Embers"}, 0);
    Open();
    host.RunPosted();
    form->ComboBox->setCurrentText("Shader");
    host.RunPosted();
    QComboBox* combo = static_cast<TListView*>(form->PageControl->View("cbsh"))->Combo();
    ASSERT_TRUE(combo->isVisible());
    for (const int row : {3, 1}) {
        const int before = AcceptedRuns();
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // a second click, not the end of the first
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000));
        EXPECT_EQ(combo->currentIndex(), row);
        EXPECT_EQ(form->Engine().Controls.ItemIndex("cbsh"), row);
        EXPECT_EQ(AcceptedRuns(), before + 1) << row;
        host.RunPosted();
        EXPECT_NE(form->Engine().Chain.SourceList.front().find("cbsh=" + combo->itemText(row).toStdString()),
                  std::string::npos)
            << form->Engine().Chain.SourceList.front();
    }
}

namespace {

// A GL worker killed while the editor is idle (as the system's out-of-memory
// killer would) leaves no zombie, and the next Shader step, in the preview
// and in "Apply", draws in a new worker without a message.
TEST_F(FilterGalleryFormTest, AShaderStepDrawsAfterTheGLWorkerDiedWhileIdle)
{
    const std::filesystem::path folder = params.Path() / "Shaders";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "red.sksl") << "half4 main(float2 p) { return half4(1, 0, 0, 1); }\n";
    std::ofstream(folder / "green.sksl") << "half4 main(float2 p) { return half4(0, 1, 0, 1); }\n";
    struct TShaderFolder {
        explicit TShaderFolder(const std::string& path) { chain::steps::GetShaderPath = [path] { return path; }; }
        ~TShaderFolder() { chain::steps::GetShaderPath = [] { return chain::ToolsPath + "Data/Shaders/"; }; }
    } shaders(folder.string() + "/");
    chain::steps::InitShader(form->Engine().Controls);
    picture = Ramp(40, 30);
    form->LoadStepLines({"Shader=\"cbsh=red\",SpinBox1=1000,CheckBox41=1,,Variant=0"}, "Red");
    form->show();
    host.RunPosted();
    ASSERT_TRUE(host.Messages.empty()) << host.Messages.front();

    EXPECT_TRUE(testing_support::KillGLWorkersAndWaitGone()) << "the killed worker was left a zombie";
    form->LoadStepLines({"Shader=\"cbsh=green\",SpinBox1=1000,CheckBox41=1,,Variant=0"}, "Green");
    form->ShowAndPreview();
    host.RunPosted();  // the new preset's preview
    ASSERT_TRUE(host.Messages.empty()) << host.Messages.front();
    EXPECT_EQ(form->Engine().Internals().Preview->Pixel(3, 3), 0xFF00FF00u);

    EXPECT_TRUE(testing_support::KillGLWorkersAndWaitGone()) << "the killed worker was left a zombie";
    form->btnGenerate->click();  // "Apply"
    host.RunPosted();
    ASSERT_TRUE(host.Messages.empty()) << host.Messages.front();
    EXPECT_EQ(host.LastMainPicture.Pixel(3, 3), 0xFF00FF00u);
}

}  // namespace
