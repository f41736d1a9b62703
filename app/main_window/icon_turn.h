// The one turn of a command's icon before the command runs: the icon turns
// 360 degrees in the given time with a bounce at its end. While it turns
// the command ignores further input (Running). Turn(true) waits for the end,
// serving events meanwhile; Turn(false) returns at once. A duration of 0
// turns nothing.
#pragma once

#include <QIcon>
#include <QObject>

class QToolButton;
class QVariantAnimation;

namespace app {

class TIconTurn : public QObject {
public:
    TIconTurn(QToolButton* button, const QIcon& icon);
    void Turn(bool wait);
    bool Running() const;
    int DurationMs = 1000;

private:
    void Draw(double degrees);
    QToolButton* button_;
    QIcon icon_;
    QVariantAnimation* animation_;
};

}  // namespace app
