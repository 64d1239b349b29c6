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

    // Beyond the original menu.
    ID_REPLAY_SPEED_1 = 33001,
    ID_REPLAY_SPEED_2 = 33002,
    ID_REPLAY_SPEED_4 = 33004,
    ID_REPLAY_SPEED_8 = 33008,
    ID_AUTO_SEGMENT = 33010,
    ID_UNDO_BOXES = 33011,
    ID_REDO_BOXES = 33012,
    ID_AUTO_SEGMENT_EACH = 33013,
    ID_NEXT_DOUBTFUL = 33014,
    ID_PREVIOUS_DOUBTFUL = 33015,
    ID_ONLY_DOUBTFUL = 33016,
    ID_IMPORT = 33020,
    ID_ZOOM_IN = 33030,
    ID_ZOOM_OUT = 33031,
    ID_STATISTICS = 33040,
    ID_REVIEW = 33041,
    // The desktop's: the list chosen by hand, the guide, the end of the program.
    ID_CHOOSE_SAMPLE_WORDS = 33060,
    ID_HELP_GUIDE = 33061,
    ID_APP_EXIT = 33062,
};

// The speed a replay-speed command sets, or 0 for another command.
constexpr int ReplaySpeedOf(int id) {
    switch (id) {
        case ID_REPLAY_SPEED_1: return 1;
        case ID_REPLAY_SPEED_2: return 2;
        case ID_REPLAY_SPEED_4: return 4;
        case ID_REPLAY_SPEED_8: return 8;
        default: return 0;
    }
}

}  // namespace virko
