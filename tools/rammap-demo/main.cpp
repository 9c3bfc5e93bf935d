// rammap-demo: the RAM map viewer on the RAM of the demo firmware, running.
//
// The calculator is set up as the program sets it up (the simulator library,
// the firmware service mailbox, the built-in demo firmware), without its main
// window. The reference producer serves the viewer's requests from the
// running core on a thread of its own. Keys given on the command line are
// typed after the first snapshot; a second snapshot is then asked for, as a
// click on Refresh does, so the changes they made show in red.
//
//   rammap-demo [--keys 11,12,13] [--node 2] [--grab file.png]
//
// (DemoArguments.h says what the options take.) Wrong arguments end it with
// status 2 and the reason before anything starts.
//
// Closing the viewer ends the program.
#include "DemoArguments.h"
#include "calculator/T6Control.h"
#include "devtools/rammap/RamMapDialog.h"
#include "devtools/rammap/RamMapProducer.h"
#include "platform/Dispatch.h"
#include "platform/UiBridge.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace {

int SnapshotCount()
{
    std::lock_guard lock(rammap::g_ramMapLock);
    return rammap::g_ramMapExchange.snapshotCount;
}

// Calls step when done() holds, checking every 20 ms.
void When(QObject* owner, std::function<bool()> done, std::function<void()> step)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, done = std::move(done), step = std::move(step)] {
        if (!done())
            return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start(20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rammap-demo"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The RAM map viewer on the demo firmware's RAM."));
    rammapdemo::AddOptions(parser);
    rammapdemo::Arguments arguments;
    QString why;
    if (!rammapdemo::ReadArguments(parser, QApplication::arguments(), &arguments, &why)) {
        std::fprintf(stderr, "rammap-demo: %s\n", qPrintable(why));
        return 2;
    }
    if (arguments.help)
        parser.showHelp(0);
    const std::vector<rammapdemo::Key>& keys = arguments.keys;
    const int node = arguments.node;

    // The calculator, with a main window that handles nothing.
    platform::UiBridge bridge;
    platform::DispatchTable mainMessages;
    const platform::WindowHandle mainWindow = bridge.Register(&mainMessages);
    T6Control calculator(bridge);
    calculator.Setup(mainWindow);
    calculator.OnPowerKey();

    rammap::SimulatorDataMemory memory;
    rammap::RamMapProducer producer(rammap::g_ramMapExchange, memory, bridge);
    int status = 0;
    {
        rammap::RamMapDialog viewer(bridge);
        auto* tree = viewer.findChild<QTreeWidget*>(QStringLiteral("tree"));
        if (node >= 0) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if ((*it)->data(0, Qt::UserRole).toInt() != node)
                    continue;
                for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                    p->setExpanded(true);
                tree->setCurrentItem(*it);
            }
        }
        viewer.show();
        producer.Start(std::chrono::milliseconds(50));

        // Closing the viewer only hides it; here that ends the program.
        struct HideWatcher : QObject {
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Hide)
                    QCoreApplication::quit();
                return false;
            }
        } watcher;
        viewer.installEventFilter(&watcher);

        const QString& grab = arguments.grab;
        // Give the firmware time to boot, then the keys, then a snapshot of
        // what they did.
        When(&viewer, [] { return SnapshotCount() >= 1; }, [&] {
            QTimer::singleShot(500, &viewer, [] { rammap::RequestRamSnapshot(rammap::g_ramMapExchange); });
            When(&viewer, [] { return SnapshotCount() >= 2; }, [&] {
                for (const rammapdemo::Key& k : keys)
                    calculator.PushKey(k.bKI, k.bKO);
                When(&viewer, [&] { return calculator.GetKeyCount() == 0; }, [&] {
                    QTimer::singleShot(300, &viewer, [&] {
                        const int before = SnapshotCount();
                        viewer.findChild<QPushButton*>(QStringLiteral("refresh"))->click();
                        When(&viewer, [before] { return SnapshotCount() > before; }, [&] {
                            if (grab.isEmpty())
                                return;
                            QTimer::singleShot(200, &viewer, [&] {
                                viewer.removeEventFilter(&watcher);
                                if (!viewer.grab().save(grab)) {
                                    std::fprintf(stderr, "rammap-demo: cannot write %s\n", qPrintable(grab));
                                    status = 1;
                                }
                                QCoreApplication::quit();
                            });
                        });
                    });
                });
            });
        });
        QApplication::exec();
        viewer.removeEventFilter(&watcher);
        producer.Stop();
    }
    calculator.Shutdown();
    bridge.Unregister(mainWindow);
    return status;
}
