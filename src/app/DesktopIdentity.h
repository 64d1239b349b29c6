#pragma once
// How desktops know the program: the id of its .desktop file and its icon.

#include <QIcon>

namespace virko {

// The icon theme's icon of the program (the installed one), else the one built in.
QIcon ApplicationIcon();

// Gives every window the program's icon and ties the windows to the .desktop
// file, so that a task bar groups them under the program's entry.
void SetDesktopIdentity();

}  // namespace virko
