// The command numbers every window, menu and second instance sends to the
// controller window as WM_COMMAND (low 16 bits of wParam); the values are fixed.
#pragma once

namespace orvo {

enum CommandId : unsigned {
    ID_REARRANGE = 103,
    ID_EXIT = 32772,
    ID_OPTIONS = 32788,
    ID_OPTIONS_2 = 32851,
    ID_OPTIONS_3 = 32877,
    ID_HOME_PAGE = 32789,
    ID_PLAY = 32806,
    ID_PAUSE = 32807,
    ID_STOP = 32808,
    ID_SEEK_BACK = 32809,
    ID_SEEK_FORWARD = 32810,
    ID_PREV = 32811,
    ID_NEXT = 32812,
    ID_OPEN_FILE = 32813,
    ID_OPEN_CD = 32814,  // on the menu, handled by nobody
    ID_OPEN_URL = 32815,
    ID_CLOSE_FILE = 32816,
    ID_TOGGLE_LYRICS = 32845,
    ID_TOGGLE_EQ = 32846,
    ID_TOGGLE_PLAYLIST = 32847,
    ID_APPLY_VOLUME = 32848,
    ID_VISUAL_OFF = 32852,
    ID_VISUAL_ON = 50047,
    ID_LYRICS_SEARCH = 32864,
    ID_LYRICS_ASSIGN = 32865,
    ID_SKIN_DEFAULT = 32879,
    ID_HIDE_FRAMES = 32881,
    ID_SKIN_FIRST = 32894,
    ID_SKIN_LAST = 32993,
    ID_PLAYMODE_FIRST = 50034,  // + the play order 0 to 4
    ID_PLAYMODE_LAST = 50038,
    ID_AUTOSWITCH_LIST = 50039,
    ID_SHOW_MAIN = 50042,
    ID_ABOUT = 50053,
    ID_HELP_PAGE = 50054,
    ID_BUG_PAGE = 50055,
    ID_STAY_ON_TOP = 50073,
    ID_LYRICS_UPLOAD = 50093,
    ID_MINI_MODE = 51063,
    ID_FULL_MODE = 51064,
};

}  // namespace orvo
