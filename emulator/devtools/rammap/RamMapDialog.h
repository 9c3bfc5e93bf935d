// The RAM map viewer: a developer's window onto the calculator's RAM
// (0x9000-0xEFFF). On the left a tree of the firmware's 104 named RAM areas;
// on the right a read-only text view of the selected area, laid out by the
// area's formatter from the newest snapshot. The same area is formatted a
// second time from the snapshot before it, and every stretch of text that
// changed is red. Refresh asks for a new snapshot, Memset for a fill of a
// range of RAM with one byte; Reset Tree folds the tree back and forgets
// where each node was scrolled to.
//
// The viewer works only from the exchange record (RamMapExchange.h): it
// never reads simulated memory. A producer fills the snapshots and posts
// WM_APP_RAMMAP_SNAPSHOT through the message bridge to the viewer's handle.
// No command of the program opens this window.
//
// Closing the window hides it; Enter and Escape do nothing. Everything here
// runs on the user-interface thread.
#pragma once

#include "devtools/rammap/RamAreaTable.h"
#include "devtools/rammap/RamMapExchange.h"
#include "platform/Dispatch.h"
#include "platform/UiBridge.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
QT_END_NAMESPACE

namespace rammap {

// One node of the tree.
struct RamMapEntry {
    // Turns the node's area into text, given the node's label; reads the
    // snapshot the viewer is formatting at the time of the call.
    using Formatter = std::function<QString(const QString&)>;

    RamMapEntry(QString label, Formatter formatter) : label(std::move(label)), formatter(std::move(formatter)) {}

    QString label;
    Formatter formatter;
    // The view's first visible line when the viewer last left this node;
    // 0 at first and after Reset Tree.
    int tag = 0;
};

class RamMapDialog : public QDialog {
    Q_OBJECT

public:
    // bridge delivers the producer's snapshot notices; exchange is the
    // record shared with the producer. Both must outlive the window.
    explicit RamMapDialog(platform::UiBridge& bridge, RamMapExchange& exchange = g_ramMapExchange,
                          QWidget* parent = nullptr);
    ~RamMapDialog() override;

    // The handle the producer posts WM_APP_RAMMAP_SNAPSHOT to.
    platform::WindowHandle Handle() const { return m_hWnd; }

    // Formats the item's node from both snapshots and shows it: the node
    // left keeps its scroll line, the node shown returns to its own.
    void ShowNode(QTreeWidgetItem* item);
    // Colours the changed runs of the shown text red (nothing unless both
    // texts have the same length).
    void HighlightDifferences(const QString& current, const QString& previous);

    // Node n of the tree (entry n; the item data of its tree item is n).
    const RamMapEntry& Entry(int n) const { return m_entries.at(static_cast<size_t>(n)); }
    QTreeWidgetItem* AddNode(const RamMapEntry& entry, QTreeWidgetItem* parent);

    // The handlers of the window's controls and messages.
    LRESULT OnSnapshotReady();
    void OnTreeSelChanged();
    // A collapse that hides the selected node moves the selection to the
    // collapsed node, which is then shown.
    void OnTreeItemCollapsed(QTreeWidgetItem* item);
    void OnRefresh();
    void OnFillStack();
    void OnMemset();
    void OnResetTree();

    // Enter and Escape neither close nor hide the window.
    void accept() override {}
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();
    void BuildTree();

    platform::UiBridge& m_bridge;
    RamMapExchange& m_exchange;
    platform::DispatchTable m_messages;
    platform::WindowHandle m_hWnd = 0;

    QTreeWidget* m_tree = nullptr;
    QPlainTextEdit* m_view = nullptr;
    QLabel* m_stamp = nullptr;
    QLineEdit* m_dst = nullptr;
    QLineEdit* m_offset = nullptr;
    QLineEdit* m_value = nullptr;
    QLineEdit* m_size = nullptr;
    // Two read-only fields and the Fill Stack button, hidden from the start.
    QLineEdit* m_hiddenLeft = nullptr;
    QLineEdit* m_hiddenRight = nullptr;
    QPushButton* m_fillStack = nullptr;

    AreaBases m_currentBases{};
    AreaBases m_previousBases{};
    RamMapEntry* m_pShownEntry = nullptr;
    // Built once; never changed afterwards, so pointers into it stay valid.
    std::vector<RamMapEntry> m_entries;
    // The snapshot and base table being formatted (current or previous).
    const uint8_t* m_pSnapshot = nullptr;
    const AreaBases* m_pBases = nullptr;
};

} // namespace rammap
