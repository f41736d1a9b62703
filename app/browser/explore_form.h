// The effect explorer TExploreForm: one animated preview at a time (a GIF of
// the data folder's "Data/Gif"), its description and a counter; the arrow
// buttons, the wheel and the Left and Right keys step through the built-in
// table "FiltersList"; "Find these Filters" (or a click on the animation)
// puts the entry's search words into the preset browser's search, shows the
// browser and closes the explorer. The position is kept in the settings file
// ("Settings"/"Value"; a stored value that is not a whole number within
// 0..44 reads as 33). Closes itself when it loses the focus. The rules
// without widgets are in app/browser/explore_table.h.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/browser/explore_table.h"

class QLabel;
class QMovie;
class QPushButton;

namespace app {

class TExploreForm : public QWidget {
    Q_OBJECT
public:
    explicit TExploreForm(QWidget* parent = nullptr);
    ~TExploreForm() override;

    void SetImage(int index);
    void Button1Click();  // Find these Filters
    void Button2Click();  // previous
    void Button3Click();  // next
    void SkAnimatedImage1MouseWheel(int delta);
    void FormClose();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* SkAnimatedImage1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    std::unique_ptr<QMovie> Movie;
    TExploreState State;

    // Set by the program block: puts the words into the browser's search
    // box, shows the browser and runs its search.
    std::function<void(const std::string& words)> FindInPalette;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(int shownBefore);
    void ShowFrame();
};

// The two arrow pictures of the explorer (48 x 48), drawn here: previous
// when `next` is false.
QPixmap ArrowPicture(bool next);

}  // namespace app
