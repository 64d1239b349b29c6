#pragma once
// The seven toolbar pictures, 40 x 32 pixels, drawn rather than loaded.

#include <QIcon>

namespace virko {

constexpr int kToolbarImageWidth = 40;
constexpr int kToolbarImageHeight = 32;

// The picture of a toolbar command (an empty icon for any other command).
QIcon ToolbarIcon(int commandId);

}  // namespace virko
