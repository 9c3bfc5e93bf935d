/*
 * Routes window messages and menu commands through per-window maps of handlers, and ties Qt menus
 * to those maps. WM_COMMAND goes to the command map by the low 16 bits of wParam; any other
 * message goes to the message map. An absent or empty handler yields 0 or false. Menu items carry
 * their command id as a property. ConnectMenu turns each item's trigger into a WM_COMMAND
 * dispatch, and each menu's aboutToShow into UpdateMenuItems, which lets update handlers set
 * enabled and checked state. Its lambdas keep the raw table pointer, so the table must outlive the
 * menus.
 */
#include "platform/Dispatch.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include "platform/AppMessages.h"

namespace platform {

void DispatchTable::OnMessage(uint32_t msg, MessageHandler handler) {
    // Registering a message again replaces its earlier handler.
    m_messages[msg] = std::move(handler);
}

void DispatchTable::OnCommand(uint32_t id, CommandHandler handler, UpdateHandler update) {
    // An entry may hold only an update handler; HasCommand is then false while HasUpdate is true.
    m_commands[id] = CommandEntry{std::move(handler), std::move(update)};
}

LRESULT DispatchTable::Dispatch(const Message& m) const {
    if (m.msg == WM_COMMAND) {
        // The notification code in the high 16 bits is ignored, and the result is 0 whether or not
        // a handler ran.
        RunCommand(LOWORD(m.wParam));
        return 0;
    }
    auto it = m_messages.find(m.msg);
    if (it == m_messages.end() || !it->second) return 0;
    // Copy first: a handler may replace its own entry or end its window.
    MessageHandler handler = it->second;
    return handler(m);
}

LRESULT DispatchTable::Dispatch(uint32_t msg, WPARAM wParam, LPARAM lParam) const {
    return Dispatch(Message{msg, wParam, lParam, {}});
}

bool DispatchTable::RunCommand(uint32_t id) const {
    auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second.run) return false;
    // Copied before the call for the same reason as in Dispatch.
    CommandHandler run = it->second.run;
    run();
    return true;
}

bool DispatchTable::UpdateCommand(CommandUi& ui) const {
    auto it = m_commands.find(ui.id);
    if (it == m_commands.end() || !it->second.update) return false;
    UpdateHandler update = it->second.update;
    update(ui);
    return true;
}

bool DispatchTable::HasCommand(uint32_t id) const {
    auto it = m_commands.find(id);
    return it != m_commands.end() && it->second.run;
}

bool DispatchTable::HasUpdate(uint32_t id) const {
    auto it = m_commands.find(id);
    return it != m_commands.end() && it->second.update;
}

// For example, (-1, 2) gives 0x00020000 | 0xFFFF = 0x0002FFFF, and PointOfParam sign-extends it
// back to (-1, 2); coordinates outside the int16 range wrap.
LPARAM MakePointParam(const QPoint& p) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(p.y())) << 16) |
                               static_cast<uint16_t>(p.x()));
}

QPoint PointOfParam(LPARAM lParam) {
    const auto bits = static_cast<uint32_t>(lParam);
    return QPoint(static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>((bits >> 16) & 0xFFFF));
}

namespace {

constexpr const char* kCommandIdProperty = "tessaronCommandId";

// The first item of a submenu that carries a command id.
QAction* FirstCommandOf(const QMenu* menu) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (CommandIdOf(a) != 0) return a;
        // Only the first non-separator item counts: when it has no id, the submenu has no command
        // even if later items have ids.
        return nullptr;
    }
    return nullptr;
}

}  // namespace

void SetCommandId(QAction* action, uint32_t id) {
    action->setProperty(kCommandIdProperty, QVariant::fromValue<uint>(id));
}

uint32_t CommandIdOf(const QAction* action) {
    QVariant v = action->property(kCommandIdProperty);
    // An action without the property reads as 0, which therefore never names a command.
    return v.isValid() ? v.value<uint>() : 0;
}

void UpdateMenuItems(QMenu* menu, const DispatchTable* table) {
    if (!menu || !table) return;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (QMenu* sub = a->menu()) {
            QAction* first = FirstCommandOf(sub);
            if (!first) continue;
            // A submenu's item is only enabled or disabled by its first command's update handler;
            // its check state is left alone.
            CommandUi ui{CommandIdOf(first), a->isEnabled(), false};
            if (table->UpdateCommand(ui)) a->setEnabled(ui.enabled);
            continue;
        }
        uint32_t id = CommandIdOf(a);
        if (id == 0) continue;
        CommandUi ui{id, a->isEnabled(), a->isChecked()};
        if (!table->UpdateCommand(ui)) continue;
        a->setEnabled(ui.enabled);
        // An update handler that asks for a check mark makes the item checkable.
        if (ui.checked && !a->isCheckable()) a->setCheckable(true);
        if (a->isCheckable()) a->setChecked(ui.checked);
    }
}

void ConnectMenu(QMenu* menu, const DispatchTable* table) {
    if (!menu || !table) return;
    // The menu is the connection's context, so the connection ends when the menu is destroyed.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu, table] { UpdateMenuItems(menu, table); });
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            ConnectMenu(sub, table);
            continue;
        }
        if (a->isSeparator()) continue;
        // The QPointer lets the slot return quietly once the action has been deleted.
        QPointer<QAction> action(a);
        QObject::connect(a, &QAction::triggered, menu, [action, table](bool checked) {
            if (!action) return;
            // Qt flips a checkable item before it reports the choice; the
            // check mark belongs to the update handler, so undo that.
            if (action->isCheckable()) {
                QSignalBlocker block(action.data());
                action->setChecked(!checked);
            }
            uint32_t id = CommandIdOf(action);
            // Sent as WM_COMMAND with the id in wParam, so menu choices take the same path as tool
            // bars and accelerators.
            if (id != 0) table->Dispatch(WM_COMMAND, id, 0);
        });
    }
}

}  // namespace platform
