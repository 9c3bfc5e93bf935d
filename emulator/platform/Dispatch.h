// One table per window from window message or command id to its handler.
//
// Menus, tool bars, accelerators, messages from other threads (through the UI
// bridge) and commands sent from outside all end in DispatchTable::Dispatch,
// so a command acts the same wherever it comes from. A command may also have
// an update handler that sets its menu item's check mark and enabled state
// when the menu opens.
#pragma once

#include <QPoint>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/PlatformTypes.h"

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
QT_END_NAMESPACE

namespace platform {

// One message as a handler receives it. data carries the bytes of a posted
// message by value (a packet, a record), so nothing points into a buffer that
// the sender may reuse.
struct Message {
    uint32_t msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::vector<uint8_t> data;
};

// What an update handler sees and sets for one command: the item's current
// state on entry, the state to show on return.
struct CommandUi {
    uint32_t id = 0;
    bool enabled = true;
    bool checked = false;

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) { checked = on; }
};

class DispatchTable {
public:
    using MessageHandler = std::function<LRESULT(const Message&)>;
    using CommandHandler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandUi&)>;

    // A later entry for the same message or command replaces the earlier one.
    void OnMessage(uint32_t msg, MessageHandler handler);
    void OnCommand(uint32_t id, CommandHandler handler, UpdateHandler update = {});

    // Runs the handler of m. WM_COMMAND runs the command of LOWORD(wParam) and
    // returns 0. Anything without a handler returns 0 and does nothing.
    LRESULT Dispatch(const Message& m) const;
    LRESULT Dispatch(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Runs the command's handler; false when it has none.
    bool RunCommand(uint32_t id) const;
    // Runs the command's update handler on ui; false (ui untouched) when it
    // has none.
    bool UpdateCommand(CommandUi& ui) const;

    bool HasMessage(uint32_t msg) const { return m_messages.count(msg) != 0; }
    bool HasCommand(uint32_t id) const;
    bool HasUpdate(uint32_t id) const;

private:
    struct CommandEntry {
        CommandHandler run;
        UpdateHandler update;
    };
    std::unordered_map<uint32_t, MessageHandler> m_messages;
    std::unordered_map<uint32_t, CommandEntry> m_commands;
};

// A point in a message's lParam (mouse and context-menu messages): x in the
// low, y in the high 16 bits, both signed.
LPARAM MakePointParam(const QPoint& p);
QPoint PointOfParam(LPARAM lParam);

// Menu items carry their command id as a property of the action.
void SetCommandId(QAction* action, uint32_t id);
uint32_t CommandIdOf(const QAction* action);  // 0 when none

// Binds a menu (and the submenus inside it) to a table:
// - choosing an item dispatches WM_COMMAND with its id; a check mark never
//   flips by itself, only an update handler changes it;
// - when a menu opens, each item with an update handler gets the check mark
//   and enabled state that handler sets; an item that opens a submenu takes
//   the enabled state of the submenu's first command; separators and items
//   without an update handler keep their state.
// The table must outlive the menu's use.
void ConnectMenu(QMenu* menu, const DispatchTable* table);
// Runs the update handlers of the menu's items once (what opening it does).
void UpdateMenuItems(QMenu* menu, const DispatchTable* table);

}  // namespace platform
