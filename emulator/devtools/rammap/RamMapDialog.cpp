// The RAM map viewer window.
#include "devtools/rammap/RamMapDialog.h"

#include "devtools/rammap/RamMapDifferences.h"
#include "devtools/rammap/RamMapInput.h"
#include "dialogs/DialogUnits.h"
#include "platform/AppMessages.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTreeWidget>

#include <mutex>

namespace rammap {

namespace {

QLineEdit* MakeNumberEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

} // namespace

RamMapDialog::RamMapDialog(platform::UiBridge& bridge, RamMapExchange& exchange, QWidget* parent)
    : QDialog(parent), m_bridge(bridge), m_exchange(exchange)
{
    CreateControls();
    OnInitDialog();
}

RamMapDialog::~RamMapDialog()
{
    // No producer posts to this window from here on.
    DetachRamMapWindow(m_exchange, m_hWnd);
    m_bridge.Unregister(m_hWnd);
}

void RamMapDialog::CreateControls()
{
    // A caption with the window menu and the close box; no minimise or
    // maximise box, and a fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("RAM Map"));
    setObjectName(QStringLiteral("RamMapDialog"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    setFont(font);
    const DialogUnits du(font);
    setFixedSize(du.Size(490, 275));

    // Created in tab order.
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setGeometry(du.Rect(7, 33, 132, 217));

    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setGeometry(du.Rect(7, 14, 50, 15));

    m_stamp = new QLabel(QStringLiteral("2021-01-23 12:34:56.789"), this);
    m_stamp->setObjectName(QStringLiteral("stamp"));
    m_stamp->setGeometry(du.Rect(63, 17, 102, 8));

    m_dst = MakeNumberEdit(this, "dst");
    m_dst->setGeometry(du.Rect(211, 16, 38, 12));
    m_offset = MakeNumberEdit(this, "offset");
    m_offset->setGeometry(du.Rect(252, 16, 38, 12));
    m_value = MakeNumberEdit(this, "value");
    m_value->setGeometry(du.Rect(293, 16, 38, 12));
    m_size = MakeNumberEdit(this, "size");
    m_size->setGeometry(du.Rect(334, 16, 38, 12));

    auto* memset = new QPushButton(QStringLiteral("Memset"), this);
    memset->setObjectName(QStringLiteral("memset"));
    memset->setGeometry(du.Rect(376, 14, 50, 15));

    const struct {
        const char* text;
        QRect rect;
    } captions[] = {
        {"dst", du.Rect(224, 4, 13, 8)},
        {"offset", du.Rect(259, 4, 25, 8)},
        {"value", du.Rect(302, 4, 21, 8)},
        {"size", du.Rect(344, 4, 17, 8)},
    };
    for (const auto& c : captions)
        (new QLabel(QLatin1String(c.text), this))->setGeometry(c.rect);

    auto* resetTree = new QPushButton(QStringLiteral("Reset Tree"), this);
    resetTree->setObjectName(QStringLiteral("resetTree"));
    resetTree->setGeometry(du.Rect(7, 253, 50, 15));

    m_view = new QPlainTextEdit(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setReadOnly(true);
    m_view->setUndoRedoEnabled(false);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setGeometry(du.Rect(144, 33, 339, 217));

    m_hiddenLeft = new QLineEdit(this);
    m_hiddenLeft->setReadOnly(true);
    m_hiddenLeft->setGeometry(du.Rect(183, 255, 218, 12));
    m_fillStack = new QPushButton(QStringLiteral("Fill Stack"), this);
    m_fillStack->setObjectName(QStringLiteral("fillStack"));
    m_fillStack->setGeometry(du.Rect(130, 253, 50, 15));
    m_hiddenRight = new QLineEdit(this);
    m_hiddenRight->setReadOnly(true);
    m_hiddenRight->setGeometry(du.Rect(404, 255, 69, 12));

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelChanged(); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnTreeItemCollapsed(item); });
    connect(refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(memset, &QPushButton::clicked, this, [this] { OnMemset(); });
    connect(resetTree, &QPushButton::clicked, this, [this] { OnResetTree(); });
    connect(m_fillStack, &QPushButton::clicked, this, [this] { OnFillStack(); });
    m_messages.OnMessage(WM_APP_RAMMAP_SNAPSHOT, [this](const platform::Message&) { return OnSnapshotReady(); });
}

void RamMapDialog::OnInitDialog()
{
    m_fillStack->hide();
    m_hiddenLeft->hide();
    m_hiddenRight->hide();

    m_hWnd = m_bridge.Register(&m_messages);
    AttachRamMapWindow(m_exchange, m_hWnd);

    m_stamp->setText(QStringLiteral("xxxx-xx-xx xx:xx:xx.xxx"));
    m_dst->setText(QStringLiteral("0x0000"));
    m_offset->setText(QStringLiteral("0"));
    m_value->setText(QStringLiteral("0x00"));
    m_size->setText(QStringLiteral("1"));

    m_pSnapshot = nullptr;
    m_pBases = nullptr;
    BuildTree();
    // The view gets its first text when the tree's selection first changes.
    m_pShownEntry = &m_entries.front();
}

void RamMapDialog::BuildTree()
{
    SetAreaBases(m_currentBases, m_exchange.current.data());
    SetAreaBases(m_previousBases, m_exchange.previous.data());

    m_entries.reserve(kRamMapNodes.size());
    std::vector<QTreeWidgetItem*> items;
    items.reserve(kRamMapNodes.size());
    for (const RamMapNode& node : kRamMapNodes) {
        // The formatter finds its area through the base table being
        // formatted, so one function object serves both snapshots.
        const RamMapNode* n = &node;
        RamMapEntry entry(node.label.toString(), [this, n](const QString& label) {
            const uint8_t* p = (*m_pBases)[n->base] + n->offset;
            return formatNodeArea(RamAreaFormatter(m_pSnapshot), *n, label, p);
        });
        items.push_back(AddNode(entry, node.parent < 0 ? nullptr : items[static_cast<size_t>(node.parent)]));
    }
    m_tree->expandItem(items.front());
}

QTreeWidgetItem* RamMapDialog::AddNode(const RamMapEntry& entry, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem(QStringList(entry.label));
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    m_entries.push_back(entry);
    item->setData(0, Qt::UserRole, static_cast<int>(m_entries.size()) - 1);
    return item;
}

void RamMapDialog::ShowNode(QTreeWidgetItem* item)
{
    if (!item)
        return;
    RamMapEntry& entry = m_entries.at(item->data(0, Qt::UserRole).toUInt());

    // Both texts are made under the lock, so the snapshots cannot change
    // between them; the view is touched only after the lock is free.
    QString current;
    QString previous;
    {
        std::lock_guard lock(g_ramMapLock);
        m_pSnapshot = m_exchange.current.data();
        m_pBases = &m_currentBases;
        current = entry.formatter(entry.label);
        if (m_exchange.snapshotCount >= 2) {
            m_pSnapshot = m_exchange.previous.data();
            m_pBases = &m_previousBases;
            previous = entry.formatter(entry.label);
        }
    }

    // Redrawing is off while the text is replaced, coloured and scrolled, so
    // the first paint already shows the restored scroll line.
    m_view->setUpdatesEnabled(false);
    QScrollBar* scroll = m_view->verticalScrollBar();
    if (m_pShownEntry)
        m_pShownEntry->tag = scroll->value();
    m_pShownEntry = &entry;
    m_view->setPlainText(ViewText(current));
    HighlightDifferences(current, previous);
    scroll->setValue(entry.tag);
    m_view->setUpdatesEnabled(true);
    m_view->viewport()->update();
}

void RamMapDialog::HighlightDifferences(const QString& current, const QString& previous)
{
    const std::vector<TextRun> runs = DifferenceRuns(current, previous);
    if (runs.empty())
        return;
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    for (const TextRun& run : runs) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(red);
    }
    cursor.endEditBlock();
}

LRESULT RamMapDialog::OnSnapshotReady()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    m_stamp->setText(QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(d.year()), unsigned(d.month()),
                                       unsigned(d.day()), unsigned(t.hour()), unsigned(t.minute()),
                                       unsigned(t.second()), unsigned(t.msec())));
    ShowNode(m_tree->currentItem());
    return 0;
}

void RamMapDialog::OnTreeSelChanged()
{
    ShowNode(m_tree->currentItem());
}

void RamMapDialog::OnTreeItemCollapsed(QTreeWidgetItem* item)
{
    // Qt keeps the current item inside the folded branch, out of sight;
    // the selection goes to the node that was folded, as a tree control
    // moves it there.
    QTreeWidgetItem* current = m_tree->currentItem();
    for (QTreeWidgetItem* above = current ? current->parent() : nullptr; above; above = above->parent()) {
        if (above == item) {
            m_tree->setCurrentItem(item);
            return;
        }
    }
}

void RamMapDialog::OnRefresh()
{
    RequestRamSnapshot(m_exchange);
}

void RamMapDialog::OnFillStack()
{
    RequestStackFill(m_exchange);
}

void RamMapDialog::OnMemset()
{
    const MemsetCheck check = CheckMemset(m_dst->text(), m_offset->text(), m_value->text(), m_size->text());
    QLineEdit* failed = nullptr;
    switch (check.failed) {
    case MemsetField::None:
        // The three fields and the flags go into the record together, so a
        // producer never sees half of a request.
        RequestMemset(m_exchange, {check.address, check.value, check.size});
        return;
    case MemsetField::Destination: failed = m_dst; break;
    case MemsetField::Offset: failed = m_offset; break;
    case MemsetField::Value: failed = m_value; break;
    case MemsetField::Size: failed = m_size; break;
    }
    failed->setText(QStringLiteral("(NG)") + failed->text());
}

void RamMapDialog::OnResetTree()
{
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    m_tree->setCurrentItem(root);
    m_tree->collapseAll();
    for (RamMapEntry& entry : m_entries)
        entry.tag = 0;
    m_tree->expandItem(root);
    // The node shown (the root now) opens at its top as every other node
    // will: selecting it above may have brought back its old scroll line.
    m_view->verticalScrollBar()->setValue(0);
}

void RamMapDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetRamMapVisible(m_exchange, true);
}

void RamMapDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    SetRamMapVisible(m_exchange, false);
}

void RamMapDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void RamMapDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter outside a push button is the dialog's OK, which does nothing
    // here (a focused push button still takes Enter as a click).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !qobject_cast<QPushButton*>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace rammap
