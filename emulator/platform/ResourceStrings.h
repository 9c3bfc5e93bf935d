// The program's string table: texts addressed by a numeric id, as menus,
// tool bars and dialogs name them.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// The text of string id; an empty text for an id the table does not hold.
QString LoadResourceString(uint32_t id);

}  // namespace platform
