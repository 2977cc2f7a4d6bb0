// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/windowdrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Whether the window system lets a program place its own window.
bool placesItsOwnWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

void TWindowDrag::press(QWidget* from, QMouseEvent* e)
{
    // A compositor's move ends with a release this window never sees.
    if (fHandedOver)
        fButton = Qt::NoButton;
    if (fButton != Qt::NoButton) // one move at a time
        return;
    fButton = e->button();
    fPressedAt = e->globalPosition().toPoint();
    fGrabbedAt = fPressedAt - from->window()->frameGeometry().topLeft();
    fHandedOver = false;
}

void TWindowDrag::move(QWidget* from, QMouseEvent* e)
{
    if (fButton == Qt::NoButton || fHandedOver)
        return;
    if (!(e->buttons() & fButton)) { // released where this window did not see it
        fButton = Qt::NoButton;
        return;
    }
    const QPoint at = e->globalPosition().toPoint();
    QWidget* window = from->window();
    if (!placesItsOwnWindows()) {
        // Only a left press that has moved is a move (a click is not).
        if (fButton != Qt::LeftButton || (at - fPressedAt).manhattanLength() <
                                             QGuiApplication::styleHints()->startDragDistance())
            return;
        QWindow* w = window->windowHandle();
        fHandedOver = w && w->startSystemMove();
        return;
    }
    // Moved once the events already queued are handled: a release queued
    // behind this motion (Qt gives such a motion the button still held)
    // then ends the move before it starts, so a click never moves it.
    fTarget = at - fGrabbedAt;
    if (fMovePending)
        return;
    fMovePending = true;
    QTimer::singleShot(0, from, [this, window] {
        fMovePending = false;
        if (fButton != Qt::NoButton)
            window->move(fTarget);
    });
}

void TWindowDrag::release(QMouseEvent* e)
{
    if (e->button() == fButton)
        fButton = Qt::NoButton;
}
