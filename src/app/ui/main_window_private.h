#pragma once

// Helpers shared by the main window's files (main_window*.cpp) and by no one
// else. A feature file uses these instead of its own copies.

#include <QRect>
#include <QString>
#include <mutex>
#include <string>

#include "app/ui/main_window.h"

class QAbstractButton;
class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace tessary {

QString Q(const std::string& text);

// The work WaitBriefly runs (folder listings, the sorting of paths handed
// over; main_window_tasks.cpp) and the window's end (main_window.cpp).
struct MainWindow::BriefWorks {
    std::mutex mutex;
    bool closed = false;  // the window is going: nothing is handed back
};

// A menu entry with its caption and object name.
QAction* MenuEntry(QMenu* menu, const char* caption, const char* name, bool enabled = true);

// A push button with its caption, object name and place; it takes the focus
// by Tab only.
QPushButton* Button(QWidget* owner, const char* caption, const char* name, const QRect& geometry);

// A button drawn entirely from the pictures buttons/<name>.png and its
// _hover, _pressed and _disabled looks; without them it keeps the style's look.
void UsePictureLooks(QAbstractButton* button, const QString& name);

// The width a push button of the program's look needs to show its icon and
// caption whole.
int ButtonContentWidth(const QAbstractButton* button);

// The picture buttons/<name> as the icon, when it is there.
void UseIcon(QAbstractButton* button, const char* name);
void UseIcon(QAction* action, const char* name);

}  // namespace tessary
