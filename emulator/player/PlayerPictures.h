// The pictures on the log player's buttons, drawn by the program: next key
// (176), pause (177), play (178), stop (179), next log (184) and previous
// log (185).
#pragma once

#include <QIcon>

namespace player {

inline constexpr int IDB_NEXT_KEY = 176;
inline constexpr int IDB_PAUSE = 177;
inline constexpr int IDB_PLAY = 178;
inline constexpr int IDB_STOP = 179;
inline constexpr int IDB_NEXT_LOG = 184;
inline constexpr int IDB_PREVIOUS_LOG = 185;

// The picture of resource id; a null icon for any other id.
QIcon PlayerPicture(int id);

}  // namespace player
