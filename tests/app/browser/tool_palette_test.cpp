// The preset browser as a window (offscreen) over a data folder of its own:
// sections, search with its history, the pop-up, the click that loads a
// preset into the engine and shows the editor, Last Used, a refused preset,
// and the state in the settings file.
#include "app/browser/tool_palette.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QToolButton>

#include "app/data/paths.h"
#include "app/data/settings_file.h"
#include "app/common/timer.h"
#include "chain/executor.h"
#include "chain/preset_writer.h"
#include "chain/steps/steps.h"
#include "pixel/services.h"
#include "support/qt_application.h"
#include "temp_home.h"

namespace {

class ToolPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::EnsureQApplication("test_app");
        app::SetTimerSource(&clock);
        pixel::ParamsPath = home.Params() + "/";
        std::filesystem::create_directories(home.Params());
        tools = home.Data() + "/Data/Tools/";
        Preset(tools + "Effects/Brush Stroke 5/Starry Night@Brush Stroke@Team.vrx", {"Gaussian Blur=Variant=1"});
        Preset(tools + "Effects/Brush Stroke 5/Irises@Brush Stroke@Team.vrx", {"Texture AI=Variant=2"});
        Preset(tools + "Effects/Glow Soft@Photo@Ann.vrx", {"Gaussian Blur=Variant=3"});
        Preset(tools + "Library/Paint Styles/Painterly FAA 01@Painterly@Team.vrx", {"Bokeh Texture=Variant=4"});
        chain::TPresetContent newer;
        newer.Version = 99999999;
        newer.Lines = {"Gaussian Blur=Variant=5", "QX=null"};
        ASSERT_TRUE(chain::WritePresetFile(tools + "Library/Newer@g@a.vrx", chain::PresetFileBytes(Jpeg(), newer)));
        const std::vector<uint8_t> jpeg = Jpeg();
        app_test::WriteFile(home.Data() + "/Data/Hint Images/Glow Soft@Photo@Ann.jpg", std::string(jpeg.begin(), jpeg.end()));
        app::FiltersList = app::BuildPresetLists(app::ToolsPath(), app::GetPathMyBonusPacks()).FiltersList;
        app::MyFiltersList.clear();
        chain::steps::RegisterAllSteps(registry);
        engine = std::make_unique<chain::TExecutor>(registry, host);
        palette = std::make_unique<app::TToolPalette>(nullptr, nullptr, engine.get());
        palette->ShowError = [this](const std::string& text) { errors.push_back(text); };
        palette->ShowFilterEditor = [this] { ++editorShown; };
        palette->EnableFilterEditButton = [this](bool on) { filterEdit = on; };
        palette->show();
    }
    void TearDown() override
    {
        palette.reset();
        engine.reset();
        app::SetTimerSource(nullptr);
        app::FiltersList.clear();
        pixel::ParamsPath.clear();
    }
    static std::vector<uint8_t> Jpeg()
    {
        QImage image(60, 64, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    void Preset(const std::string& path, std::vector<std::string> lines)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        chain::TPresetContent content;
        content.Lines = std::move(lines);
        content.Lines.push_back("QX=null");
        ASSERT_TRUE(chain::WritePresetFile(path, chain::PresetFileBytes(Jpeg(), content)));
    }
    app_test::TempHome home;
    app::TManualClock clock;
    std::string tools;
    chain::TStepRegistry registry;
    chain::TEngineHost host;
    std::unique_ptr<chain::TExecutor> engine;
    std::unique_ptr<app::TToolPalette> palette;
    std::vector<std::string> errors;
    int editorShown = 0;
    bool filterEdit = false;
};

TEST_F(ToolPaletteTest, SectionsTilesAndTheBrushStrokeSectionOpen)
{
    ASSERT_NE(palette->FindSection("EffectsBrushStroke5"), nullptr);
    ASSERT_NE(palette->FindSection("Effects"), nullptr);
    ASSERT_NE(palette->FindSection("LibraryPaintStyles"), nullptr);  // Painterly presets are listed
    EXPECT_EQ(palette->FindSection("LibraryPaintStyles")->List->count(), 1);
    EXPECT_EQ(palette->FindSection("EffectsBrushStroke5")->List->objectName(), "ListBox0");
    // No own presets: "Effects - Brush Stroke 5" is opened instead of "My Filters".
    EXPECT_TRUE(palette->FindSection("EffectsBrushStroke5")->IsExpanded());
    EXPECT_TRUE(palette->ExpanderTools->isHidden());
    QListWidgetItem* tile = palette->FindSection("EffectsBrushStroke5")->List->item(0);
    EXPECT_EQ(tile->text(), "Irises");
    EXPECT_FALSE(tile->icon().isNull());  // the thumbnail at the head of the file
}

TEST_F(ToolPaletteTest, SearchHistoryAndPopup)
{
    palette->ComboEdit1->setEditText("BRUSH");
    palette->ComboEdit1Change(true);
    EXPECT_EQ(palette->FiltersListSearch.size(), 2u);
    EXPECT_TRUE(palette->ExpanderSearch->isVisible());
    EXPECT_TRUE(palette->ExpanderSearch->IsExpanded());
    EXPECT_FALSE(palette->FindSection("EffectsBrushStroke5")->IsExpanded());  // one section open at a time
    palette->ComboEdit1Change(true);
    EXPECT_EQ(palette->History(), std::vector<std::string>{"BRUSH"});
    // A search of the author part, and one of the home folder, which never matches.
    palette->ComboEdit1->setEditText("ann");
    palette->ComboEdit1Change(true);
    EXPECT_EQ(palette->FiltersListSearch.size(), 1u);
    palette->ComboEdit1->setEditText(QString::fromStdString(std::filesystem::path(home.Root()).filename().string()));
    palette->ComboEdit1Change(false);
    EXPECT_TRUE(palette->FiltersListSearch.empty());
    EXPECT_EQ(palette->History().size(), 2u);  // no history without a sender

    // Hover: a hint picture gives the tall pop-up, none the name-only one.
    palette->ComboEdit1->setEditText("glow");
    palette->ComboEdit1Change(true);
    QListWidgetItem* glow = palette->ExpanderSearch->List->item(0);
    palette->ListBoxItemMouseMove(glow);
    EXPECT_TRUE(palette->Popup1->isVisible());
    EXPECT_EQ(palette->LabelHint->text(), "Glow Soft");
    EXPECT_EQ(palette->Popup1->height(), 300);
    EXPECT_EQ(palette->ItemSav, glow);
    palette->ComboEdit1->setEditText("irises");
    palette->ComboEdit1Change(true);
    palette->ListBoxItemMouseMove(palette->ExpanderSearch->List->item(0));
    EXPECT_EQ(palette->Popup1->height(), 44);
}

TEST_F(ToolPaletteTest, ClickLoadsTheChainShowsTheEditorAndReachesLastUsed)
{
    palette->ComboEdit1->setEditText("Paint");
    palette->ComboEdit1Change(true);
    palette->ListBoxItemClick(palette->ExpanderSearch->List->item(0));
    EXPECT_EQ(app::ClickHint, "Painterly FAA 01");
    EXPECT_EQ(engine->Internals().ClickHint, "Painterly FAA 01");
    ASSERT_EQ(engine->Chain.SourceList.size(), 2u);
    EXPECT_TRUE(engine->Internals().FlagBokehTexInList);
    EXPECT_FALSE(engine->Internals().FlagTextureAIinList);
    EXPECT_EQ(engine->Chain.Items.size(), 1u);  // the edit tree
    EXPECT_EQ(editorShown, 1);
    EXPECT_TRUE(filterEdit);
    EXPECT_EQ(engine->Chain.UndoState().UndoRedoList().size(), 1u);  // the undo point
    EXPECT_TRUE(palette->FMRUFileNames.empty());
    clock.Advance(100);
    ASSERT_EQ(palette->FMRUFileNames.size(), 1u);
    EXPECT_TRUE(palette->ExpanderMru->isVisible());
    EXPECT_EQ(palette->ExpanderMru->List->count(), 1);

    // A preset of a newer program: refused with the message, still in Last Used.
    palette->ComboEdit1->setEditText("Newer");
    palette->ComboEdit1Change(true);
    palette->ListBoxItemClick(palette->ExpanderSearch->List->item(0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("is not compatible with this filter"), std::string::npos);
    EXPECT_FALSE(filterEdit);
    EXPECT_EQ(engine->Chain.SourceList.size(), 2u);  // the chain stays
    clock.Advance(100);
    ASSERT_EQ(palette->FMRUFileNames.size(), 2u);
    EXPECT_EQ(app::PresetDisplayName(palette->FMRUFileNames[0]), "Newer");

    // A click while a run is pending is ignored.
    engine->Internals().FlagGo = true;
    palette->ComboEdit1->setEditText("Irises");
    palette->ComboEdit1Change(true);
    palette->ListBoxItemClick(palette->ExpanderSearch->List->item(0));
    EXPECT_EQ(app::ClickHint, "Newer");
    engine->Internals().FlagGo = false;

    // The state goes to the settings file and comes back.
    palette->SaveForm();
    const platform::TMemIniFile ini = app::ReadSettings(app::SettingsFilePath());
    EXPECT_EQ(ini.ReadString("ToolPalette", "Review", ""), "0");
    app::TToolPalette again(nullptr, nullptr, engine.get());
    EXPECT_EQ(again.FMRUFileNames, palette->FMRUFileNames);
    EXPECT_EQ(again.History(), palette->History());
}

// The click's review question is a yield (its dialog runs the event loop):
// before it the editor is shown and its button enabled, a click meanwhile
// is refused, and a palette gone when the question is answered does
// nothing more.
TEST_F(ToolPaletteTest, ReviewQuestionComesLastAndRefusesClicksMeanwhile)
{
    palette->ComboEdit1->setEditText("Effects");
    palette->ComboEdit1Change(true);
    QListWidget* found = palette->ExpanderSearch->List;
    auto tile = [&](const std::string& name) -> QListWidgetItem* {
        for (int row = 0; row < found->count(); ++row)
            if (app::PresetDisplayName(found->item(row)->data(Qt::UserRole + 1).toString().toStdString()) == name)
                return found->item(row);
        return nullptr;
    };
    QListWidgetItem* starry = tile("Starry Night");
    QListWidgetItem* glow = tile("Glow Soft");
    ASSERT_TRUE(starry && glow);
    int blogs = 0, asked = 0;
    palette->OpenBlog = [&] { ++blogs; };
    palette->Review.CountClick = 0;  // the invitation is due with this load
    palette->ShowReview = [&] {
        ++asked;
        EXPECT_EQ(editorShown, 1);
        EXPECT_TRUE(filterEdit);
        EXPECT_TRUE(palette->Clicking());
        palette->ListBoxItemClick(glow);  // a click during the question
        EXPECT_EQ(app::ClickHint, "Starry Night");
        return true;
    };
    palette->ListBoxItemClick(starry);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editorShown, 1);
    EXPECT_EQ(engine->Status().Preset, "Starry Night");
    EXPECT_EQ(blogs, 1);
    EXPECT_TRUE(palette->FlagReview);
    EXPECT_FALSE(palette->Clicking());
    palette->ListBoxItemClick(glow);  // clicks are taken again
    EXPECT_EQ(app::ClickHint, "Glow Soft");

    // The palette closed while the question was open: the answer does
    // nothing more.
    palette->FlagReview = false;
    palette->Review.CountClick = 0;
    palette->ShowReview = [&] {
        palette->close();
        return true;
    };
    palette->ListBoxItemClick(starry);
    EXPECT_EQ(blogs, 1);
    EXPECT_FALSE(palette->FlagReview);
    EXPECT_FALSE(palette->Clicking());

    // The editor hides the palette as it shows: the answer still opens the
    // blog.
    palette->show();
    palette->ShowFilterEditor = [&] { palette->hide(); };
    palette->Review.CountClick = 0;
    palette->ShowReview = [] { return true; };
    palette->ListBoxItemClick(starry);
    EXPECT_EQ(blogs, 2);
    EXPECT_TRUE(palette->FlagReview);
}

}  // namespace
