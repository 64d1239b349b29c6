#pragma once
// Numbers of the commands of the menu, the toolbar and the keys.

namespace virko {

enum Command : int {
    ID_OPEN_IDX = 32773,
    ID_STATIC_DISPLAY = 32774,
    ID_DYNAMIC_DISPLAY = 32775,
    ID_PREVIOUS_WORD = 32777,
    ID_NEXT_WORD = 32778,
    ID_HIGHLIGHT = 32787,
    ID_SEGMENTATION_STATE = 32788,
    ID_SHOW_CHECK_WINDOW = 32791,
    ID_APP_ABOUT = 57664,
};

}  // namespace virko
