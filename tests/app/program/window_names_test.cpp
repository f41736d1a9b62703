// Each window as its design names it: per window, the controls, menu entries
// and buttons that other code and the user know by name, found in the built
// window by object name, and the handlers, which the table refers to by
// member pointer (a missing one does not compile). The counts are printed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "app/browser/tool_palette.h"
#include "app/dialogs/settings_form.h"
#include "app/dialogs/submission_wizard.h"
#include "app/editor/filter_gallery_form.h"
#include "app/editor/random_buttons.h"
#include "app/main_window/base_main_form.h"
#include "app/program/program.h"
#include "app/common/program_codes.h"
#include "app/common/timer.h"
#include "pixel/services.h"
#include "platform/files/zip_archive.h"
#include "program_fixture.h"
#include "support/qt_application.h"
#include "temp_home.h"

namespace {

struct TWindowNames {
    const char* Window;               // the window's object name
    std::vector<std::string> Names;   // controls, entries and buttons
    size_t Handlers;                  // handlers the table holds
};

template <typename... Members>
size_t Count(Members...)
{
    return sizeof...(Members);
}

std::vector<std::string> RandomButtonNames()
{
    std::vector<std::string> names;
    for (const app::TRandomButtonPlace& p : app::RandomButtonPlaces()) names.push_back(p.Name);
    return names;
}

std::vector<std::string> Tiles()
{
    std::vector<std::string> names;
    for (int k = 1; k <= 18; ++k) names.push_back("ListBoxItem" + std::to_string(k));
    return names;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<TWindowNames>& Table()
{
    using M = app::TBaseMainForm;
    using E = app::TFilterGalleryForm;
    using W = app::TSubmissionWizard;  // the dialog host's submission part
    using S = app::TSettingsForm;
    using P = app::TToolPalette;
    static const std::vector<TWindowNames> table = {
        // Main window view and commands.
        {"BaseMainForm",
         {"ToolBarTop", "btnMenu", "btnToolpalette", "btnExplore", "btnFilterEdit", "PanelStatut", "LabelFilter",
          "LabelTool", "ProgressBar1", "ProgressBar2", "ButtonTakePhotoFromLibrary", "ToolBarBottom", "btnSavePicture",
          "btnValidPicture", "btnCancelPicture", "ButtonRemovePhoto", "Layout", "ImageContainer", "rcPopup",
          "PopupAnimation", "lbHome", "lbSchool", "lbCopy", "lbPaste", "lbAbout", "lbQuit"},
         Count(&M::ActionListUpdate, &M::btnMenuClick, &M::ShowPopup, &M::HidePopup, &M::lbHomeClick,
               &M::lbSchoolClick, &M::lbAboutClick, &M::btnToolpaletteClick, &M::btnExploreClick,
               &M::btnFilterEditClick, &M::FormResize, &M::ImageContainerDblClick, &M::ImageContainerMouseWheel,
               &M::PinchGesture, &M::ImageContainerMouseDown, &M::ImageContainerMouseMove,
               &M::ImageContainerMouseUp)},
        // Open, paste and remove.
        {"BaseMainForm",
         {"ButtonTakePhotoFromLibrary", "ButtonRemovePhoto", "lbPaste", "OpenDialog1"},
         Count(&M::ButtonTakePhotoFromLibraryClick, &M::lbPasteClick, &M::ActionClearImageExecute,
               &M::SetImageSource, &M::MessageLoadImage)},
        // Filter editor window.
        {"FilterGalleryForm",
         {"ScrollBox1", "Rectangle1", "Rectangle2", "Panel1", "btn1_4", "btn1_2", "btn1_1", "btn2_1", "Preview",
          "AniIndicator1", "EditTree", "TreeToolBar", "btnNew", "btnDelete", "btnUp", "btnDown", "btnMenu",
          "btnFUndo", "btnFRedo", "Rectangle3", "btnGenerate", "btnLibrary", "btnCancel", "GroupBox1", "ComboBox",
          "PageControl", "AutoPreview", "Rectangle4", "VertScrollBox1", "PanelColor", "ETPopupMenu"},
         Count(&E::FormShow, &E::FormHide, &E::FormClose, &E::FormCloseQuery, &E::FormResize, &E::RestoreForm,
               &E::GetScreenScale)},
        // Apply, random variant, submission and cancel buttons.
        {"FilterGalleryForm", Join({"btnGenerate", "btnLibrary", "btnCancel", "btnMenu"}, RandomButtonNames()),
         Count(&E::btnGenerateClick, &E::btnRandomClick, &E::btnCancelClick, &E::Timer5Timer)},
        // Dialog host window.
        {"SettingsForm",
         {"PageControl", "TabGrad", "TabLoad", "TabSheet1", "TabSheet2", "TabSheet3", "TabAbout", "TabWelcome",
          "TabReview", "Image3", "Label25", "Label26", "Label29", "Button12", "Image4", "Button25", "Button27",
          "Label41", "Button24", "Image5", "ButtonReview", "Button26"},
         Count(&S::Button12Click, &S::Label29Click, &S::Button25Click, &S::Button27Click, &S::ButtonReviewClick)},
        // Filter-submission wizard.
        {"SettingsForm",
         Join({"ScrollBox1", "ImageWeb", "CheckBox2", "btnCancel1", "Button4", "AuthorEdit", "EmailEdit", "SiteEdit",
               "FilterNameEdit", "ComboBox", "Memo", "btnCancel2", "Button3", "Button5", "Button8", "Button9",
               "Image1", "AniIndicator1", "Image2", "FilterNameLabel", "FilterGroupLabel", "AuteurLabel",
               "EmailLabel", "SiteLabel", "DescriptionMemo", "SendButton", "Button6", "Button7", "PanelImage",
               "ListBox1", "ImagePopupMenu", "mn100", "mnHalf"},
              Tiles()),
         Count(&W::Button5Click, &W::ListBoxItemClick, &W::Button9Click, &W::Image1Gesture, &W::ComboBoxTyping,
               &W::Image2Click, &W::SetImage, &W::SetIcon, &W::InitSourceRect, &W::SendButtonClick)},
        // Preset browser.
        // (Its frame Rectangle1 and the strip Rectangle2 are the scroll box
        // and its content's right margin; the sample ListBox1 has no role.)
        {"ToolPalette",
         {"Rectangle3", "Button1", "ComboEdit1", "VertScrollBox1", "Popup1", "Image1", "LabelHint",
          "ExpanderSearch", "ListBoxSearch", "ExpanderMru", "ListBoxMru", "ExpanderTools", "ListBoxTools"},
         Count(&P::ListBoxItemClick, &P::ComboEdit1Change, &P::UpDateToolPal, &P::SaveForm, &P::RestoreForm,
               &P::UpdateMru, &P::SetCaption, &P::FormActivate, &P::FormPaint)},
    };
    return table;
}

using WindowNamesTest = app_test::ProgramFixture;

TEST_F(WindowNamesTest, EveryNamedPartIsInItsWindow)
{
    // A data archive with one preset folder, so the palette builds its sections.
    const std::string zip = home.Root() + "/small.zip";
    ASSERT_TRUE(platform::WriteZipArchive(zip, {{"Corvanta QX/", "", false},
                                                {"Corvanta QX/Data/Tools/Effects/b@g@a.vrx", "p", false}}));
    const std::string bytes = app_test::ReadFile(zip);
    app::TProgram program{QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))};
    program.Start();
    for (const TWindowNames& row : Table()) {
        QWidget* window = nullptr;
        for (QWidget* w : program.Windows())
            if (w->objectName() == row.Window) window = w;
        ASSERT_NE(window, nullptr) << row.Window;
        size_t found = 0;
        for (const std::string& name : row.Names) {
            const QString n = QString::fromStdString(name);
            // Menus and their actions hang off the window as objects; the
            // wizard's tiles are the items of its ListBox1, tile k showing
            // source picture k - 1.
            bool there = window->findChild<QObject*>(n) != nullptr;
            if (n.startsWith("ListBoxItem"))
                if (auto* tiles = window->findChild<QListWidget*>("ListBox1")) {
                    const int k = n.mid(11).toInt();
                    there = k >= 1 && k <= tiles->count() && tiles->item(k - 1)->data(Qt::UserRole).toInt() == k - 1;
                }
            EXPECT_TRUE(there) << row.Window << ": " << name;
            found += there ? 1 : 0;
        }
        std::printf("%s: %zu of %zu names found, %zu handlers\n", row.Window, found, row.Names.size(), row.Handlers);
    }
}

}  // namespace
