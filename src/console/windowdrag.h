// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving the borderless window with the mouse from a free area, as a title
// bar would, until the button that started it is released. The window is
// moved here, step by step with the pointer: a move handed to an X window
// manager (startSystemMove) raced a quick click, whose release could come
// before the manager took the pointer, and the window then stayed glued to
// the pointer. Where a program cannot place its own window (Wayland), the
// left button hands the move to the compositor once the pointer has moved.

#include <QPoint>
#include <Qt>

class QMouseEvent;
class QWidget;

class TWindowDrag {
public:
    void press(QWidget* from, QMouseEvent* e);
    void move(QWidget* from, QMouseEvent* e);
    void release(QMouseEvent* e);

private:
    Qt::MouseButton fButton = Qt::NoButton;
    QPoint fPressedAt; // on the screen
    QPoint fGrabbedAt; // the pointer's place within the window
    QPoint fTarget;    // where the window goes next
    bool fMovePending = false;
    bool fHandedOver = false; // the compositor has the move
};
