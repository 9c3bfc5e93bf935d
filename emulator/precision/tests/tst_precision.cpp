// The precision check's window and the check as the main window runs it:
// the progress window's controls and the three ways to cancel, the window
// kept above the main window without being its child, the wait that serves
// messages without spinning, and whole runs of command 32837 on the demo
// firmware's simulator with a stand-in for the firmware's precision mode
// answering through data memory, and a list run answered by the demo
// firmware's own precision mode. During a run the main window takes no input
// while the tool windows it owns stay usable; afterwards it is enabled again,
// also after a cancel.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "Corvex.h"
#include "binding/ModelLibrary.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "popup/DisplayDialog.h"
#include "platform/AppMessages.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"
#include "precision/PCHKDIALOG.h"
#include "precision/PrecisionFiles.h"
#include "WindowTestSupport.h"

using namespace std::chrono_literals;

namespace {

int64_t ThreadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

PCHKDIALOG* OpenProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<PCHKDIALOG*>(w)) return window;
    return nullptr;
}

// Answers the precision exchange on the running simulator the way the
// firmware's precision mode does, from a thread of its own: on a request it
// clears the request bit, answers a copied line with one chunk "= <line>\n"
// and status 0x0B and then, on the next request, with status 1; other lines
// and "END" get status 1 at once. It starts answering once go is set.
class MemoryResponder {
public:
    MemoryResponder() : m_thread([this] { Loop(); }) {}
    ~MemoryResponder() {
        m_stop = true;
        m_thread.join();
    }

    std::atomic<bool> go{false};
    std::atomic<int> requests{0};

private:
    void Loop() {
        bool chunkSent = false;
        while (!m_stop) {
            BYTE flag = 0;
            if (!go || ReadDataMemory(precision::kRequestAddress, 1, &flag) != SIM_OK || (flag & 1) == 0) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            ++requests;
            WriteBitDataMemory(precision::kRequestAddress, precision::kRequestBit, 0);
            BYTE status = 1;
            if (!chunkSent) {
                BYTE line[256] = {};
                ReadDataMemory(precision::kLineAddress, 255, line);
                const QByteArray text(reinterpret_cast<const char*>(line));
                if (text != "END" && precision::IsCopiedLine(text)) {
                    QByteArray chunk = "= " + text + "\n";
                    chunk.append('\0');
                    WriteDataMemory(precision::kChunkAddress, static_cast<UINT>(chunk.size()),
                                    reinterpret_cast<BYTE*>(chunk.data()));
                    status = precision::kChunkStatus;
                    chunkSent = true;
                }
            } else {
                chunkSent = false;
            }
            WriteDataMemory(precision::kStatusAddress, 1, &status);
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

class TestPrecision : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void progressWindowHasItsControls();
    void cancelClosesTheWindowAndSetsTheFlag_data();
    void cancelClosesTheWindowAndSetsTheFlag();
    void viewShowsTheRunAboveTheMainWindow();
    void waitServesMessagesWithoutSpinning();
    void runDisablesOnlyTheMainWindowAndWritesTheResult();
    void cancelDuringARunEnablesTheMainWindow();
    void nothingHappensWithoutAChosenFile();
    void demoFirmwareAnswersAListOfTestFiles();

private:
    QString ProgramFolder() const { return m_env.FilePath(QStringLiteral("program")); }
    QStringList BoxTexts() const {
        QStringList texts;
        for (const auto& call : m_doubles.messageBox.Calls()) texts << call.text;
        return texts;
    }

    WindowTestEnvironment m_env;
    platform::RecordingServices& m_doubles = m_env.doubles;
};

void TestPrecision::initTestCase() {
    QVERIFY2(m_env.LoadModel(), "the model library is built into bin/");
}

void TestPrecision::init() {
    QVERIFY(m_env.Begin());
    // With a logs folder, the main window owns the log player's window.
    QVERIFY(QDir().mkpath(ProgramFolder() + QStringLiteral("/logs")));
    m_doubles.messageBox.Clear();
    m_doubles.fileDialog.Clear();
    m_doubles.programFolder.SetFolder(ProgramFolder());
}

void TestPrecision::cleanup() {
    m_env.End();
}

void TestPrecision::cleanupTestCase() {
    m_env.UnloadModel();
}

void TestPrecision::progressWindowHasItsControls() {
    PCHKDIALOG window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Precision Log"));
    QVERIFY(window.parentWidget() == nullptr);
    QVERIFY(!window.isModal());
    QCOMPARE(window.m_staticLst->text(), QStringLiteral("LST:"));
    QCOMPARE(window.m_staticTxt->text(), QStringLiteral("TXT:"));
    QCOMPARE(window.m_btnCancel->text(), QStringLiteral("キャンセル"));
    QCOMPARE(window.findChildren<QProgressBar*>().size(), 2);
    QVERIFY(!window.m_progressFiles->isTextVisible());
    QCOMPARE(window.m_bCancelled, 0);
    QVERIFY(!window.m_btnCancel->isDefault());
    QVERIFY(!window.m_btnCancel->autoDefault());
    // Empty bars, not Qt's busy animation of a 0..0 range.
    for (QProgressBar* bar : {window.m_progressFiles, window.m_progressLines}) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 1);
        QCOMPARE(bar->value(), 0);
    }
    // The window exists from construction, though not yet shown.
    QVERIFY(window.windowHandle());
    QVERIFY(!window.isVisible());
    // A long path does not widen it.
    const int width = window.width();
    window.m_staticTxt->setText(QStringLiteral("TXT: /") + QString(400, QLatin1Char('x')));
    window.show();
    QCOMPARE(window.width(), width);
}

void TestPrecision::cancelClosesTheWindowAndSetsTheFlag_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("Cancel button") << 0 << true;
    QTest::newRow("close box") << 1 << true;
    QTest::newRow("Escape") << 2 << true;
    QTest::newRow("Space on the button") << 3 << true;
    // Enter does not cancel: the window is activated as the run begins,
    // and an Enter held from the start message must not end the run.
    QTest::newRow("Return") << 4 << false;
    QTest::newRow("Enter") << 5 << false;
}

void TestPrecision::cancelClosesTheWindowAndSetsTheFlag() {
    QFETCH(int, way);
    QFETCH(bool, cancels);
    QPointer<PCHKDIALOG> window = new PCHKDIALOG;
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The button is the window's only control that takes the focus.
    window->m_btnCancel->setFocus();
    switch (way) {
    case 0: QTest::mouseClick(window->m_btnCancel, Qt::LeftButton); break;
    case 1: window->close(); break;
    case 2: QTest::keyClick(window, Qt::Key_Escape); break;
    case 3: QTest::keyClick(window->m_btnCancel, Qt::Key_Space); break;
    default: {
        const Qt::Key key = way == 4 ? Qt::Key_Return : Qt::Key_Enter;
        // To the focused button, to the window, and auto-repeated.
        QTest::keyClick(window->m_btnCancel, key);
        QTest::keyClick(window, key);
        for (int k = 0; k < 3; ++k) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(window->m_btnCancel, &repeat);
        }
        break;
    }
    }
    QVERIFY(window);  // the run deletes it, once
    QCOMPARE(window->m_bCancelled, cancels ? 1 : 0);
    QCOMPARE(window->PumpMessages(), cancels ? 1 : 0);
    QCOMPARE(window->isVisible(), !cancels);
    delete window.data();
}

void TestPrecision::viewShowsTheRunAboveTheMainWindow() {
    QWidget main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QList<bool> enables;
    {
        precision::ProgressWindowView view(&main, [&](bool enable) { enables << enable; });
        view.Begin(3);
        QPointer<PCHKDIALOG> window = view.Window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->parentWidget() == nullptr);
        QCOMPARE(window->windowHandle()->transientParent(), main.windowHandle());
        QCOMPARE(enables, QList<bool>{false});
        QCOMPARE(window->m_progressFiles->maximum(), 3);

        view.BeginFile(1, QStringLiteral("LST: /l.lst"), QStringLiteral("TXT: /t.txt"), 7);
        view.BeginLine(4);
        QCOMPARE(window->m_staticLst->text(), QStringLiteral("LST: /l.lst"));
        QCOMPARE(window->m_staticTxt->text(), QStringLiteral("TXT: /t.txt"));
        QCOMPARE(window->m_progressFiles->value(), 1);
        QCOMPARE(window->m_progressLines->maximum(), 7);
        QCOMPARE(window->m_progressLines->value(), 4);
        QVERIFY(!view.PumpMessages());

        // Cancelled: the window leaves the screen at once; the run enables
        // the main window and then ends, which deletes the window once.
        window->OnBnClickedCancel();
        QVERIFY(view.PumpMessages());
        QVERIFY(view.WaitForFirmware());
        view.EnableMainWindow();
        view.End();
        QVERIFY(!window);
        QCOMPARE(enables, (QList<bool>{false, true}));
        view.End();
    }
    QCOMPARE(enables, (QList<bool>{false, true}));

    // An empty list and an empty test file show empty bars, never Qt's busy
    // animation of a 0..0 range.
    precision::ProgressWindowView view(&main, [](bool) {});
    view.Begin(0);
    QProgressBar* files = view.Window()->m_progressFiles;
    QProgressBar* lines = view.Window()->m_progressLines;
    QCOMPARE(files->maximum(), 1);
    QCOMPARE(files->value(), 0);
    view.BeginFile(0, QStringLiteral("LST: /e.txt"), QStringLiteral("TXT: /e.txt"), 0);
    QCOMPARE(lines->minimum(), 0);
    QCOMPARE(lines->maximum(), 1);
    QCOMPARE(lines->value(), 0);
    view.End();
}

void TestPrecision::waitServesMessagesWithoutSpinning() {
    QWidget main;
    precision::ProgressWindowView view(&main, [](bool) {});
    view.Begin(1);
    // A message sent from another thread is answered while the run waits.
    QObject receiver;
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        QMetaObject::invokeMethod(&receiver, [] {}, Qt::BlockingQueuedConnection);
        answered = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const int64_t cpuStart = ThreadCpuMicroseconds();
    int waits = 0;
    while (std::chrono::steady_clock::now() - start < 300ms) {
        QVERIFY(!view.WaitForFirmware());
        ++waits;
    }
    const int64_t cpu = ThreadCpuMicroseconds() - cpuStart;
    sender.join();
    QVERIFY(answered);
    // About one wait per millisecond, and the thread mostly asleep: a busy
    // spin would make millions of rounds at full load.
    QVERIFY2(waits >= 20 && waits <= 3000, qPrintable(QString::number(waits)));
    QVERIFY2(cpu < 150000, qPrintable(QStringLiteral("%1 us of CPU in 300 ms").arg(cpu)));
    view.End();
}

void TestPrecision::runDisablesOnlyTheMainWindowAndWritesTheResult() {
    const QString test = m_env.FilePath(QStringLiteral("cases/a.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(test).path()));
    {
        QFile file(test);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("// sums\r\n1+1=\r\n\r\n2*3=\r\n");
    }
    m_doubles.fileDialog.QueueAnswer(test);
    MemoryResponder responder;
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.SetSaveMode(1);
    QWidget* player = dlg.GetLogPlayerWindow();
    QVERIFY(player);
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_LOG_PLAYER);
    dlg.SendMessage(WM_COMMAND, ID_WINDOW_POPUP_DISPLAY);
    QVERIFY(dlg.GetDisplayDialog());

    bool checked = false;
    std::atomic<bool> sendAnswered{false};
    std::thread sender;
    int64_t cpuStart = 0;
    auto wallStart = std::chrono::steady_clock::now();
    // The checks while the run waits for the firmware; whatever they find,
    // the firmware answers afterwards, so a failure never leaves the run
    // waiting.
    auto duringRun = [&] {
        // The main window takes no input.
        QVERIFY(dlg.IsPrecisionCheckRunning());
        QVERIFY(!dlg.IsWindowEnabled());
        QVERIFY(!dlg.GetFaceWidget()->isEnabled());
        QVERIFY(!dlg.menuBar()->isEnabled());
        QTest::keyPress(&dlg, Qt::Key_1);
        int32_t ki = 0, ko = 0;
        QVERIFY(!dlg.GetPressedKey(&ki, &ko));
        dlg.close();
        QVERIFY(!dlg.IsDialogEnded());
        // The tool windows it owns stay usable.
        QVERIFY(player->isVisible());
        QVERIFY(player->isEnabled());
        QVERIFY(dlg.GetDisplayDialog() && dlg.GetDisplayDialog()->isEnabled());
        PCHKDIALOG* window = OpenProgressWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isEnabled());
        QCOMPARE(window->m_staticTxt->text(), QStringLiteral("TXT: ") + test);
        QCOMPARE(window->m_progressLines->maximum(), 4);
        // A second start while this one runs is ignored.
        dlg.SendMessage(WM_COMMAND, ID_TOOLS_PRECISION_LOG);
        QCOMPARE(m_doubles.fileDialog.Calls(), 1);
    };
    auto afterWaiting = [&] {
        const int64_t cpu = ThreadCpuMicroseconds() - cpuStart;
        const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - wallStart).count();
        QVERIFY2(cpu < wall / 2, qPrintable(QStringLiteral("%1 us of CPU in %2 us").arg(cpu).arg(wall)));
        QVERIFY(sendAnswered);
        checked = true;
    };
    QTimer::singleShot(50, &dlg, [&] {
        duringRun();
        // A message the simulator's run thread sends is still served.
        sender = std::thread([&] {
            dlg.GetBridge().Send(dlg.GetSafeHwnd(), WM_APP_QUERY, 2);
            sendAnswered = true;
        });
        cpuStart = ThreadCpuMicroseconds();
        wallStart = std::chrono::steady_clock::now();
        QTimer::singleShot(300, &dlg, [&] {
            afterWaiting();
            responder.go = true;
        });
    });
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_PRECISION_LOG);
    if (sender.joinable()) sender.join();

    QVERIFY(checked);
    QVERIFY(!dlg.IsPrecisionCheckRunning());
    QVERIFY(dlg.IsWindowEnabled());
    QVERIFY(dlg.GetFaceWidget()->isEnabled());
    QVERIFY(dlg.menuBar()->isEnabled());
    QVERIFY(!OpenProgressWindow());
    QVERIFY(!dlg.IsSaveMode());
    QCOMPARE(BoxTexts(), QStringList{QStringLiteral("精度チェックを開始します。")});
    QCOMPARE(responder.requests.load(), 7);
    QFile result(m_env.FilePath(QStringLiteral("cases/out/a.out")));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray("1+1=\r\n= 1+1=\r\n2*3=\r\n= 2*3=\r\n"));
    dlg.DestroyWindow();
}

void TestPrecision::cancelDuringARunEnablesTheMainWindow() {
    const QString test = m_env.FilePath(QStringLiteral("b.txt"));
    {
        QFile file(test);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1+1=\n");
    }
    m_doubles.fileDialog.QueueAnswer(test);
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    bool disabledDuringRun = false;
    QTimer::singleShot(50, &dlg, [&] {
        disabledDuringRun = !dlg.IsWindowEnabled();
        if (PCHKDIALOG* window = OpenProgressWindow())
            QTest::mouseClick(window->m_btnCancel, Qt::LeftButton);
    });
    // No firmware answers: only Cancel ends the run.
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_PRECISION_LOG);
    QVERIFY(disabledDuringRun);
    QVERIFY(dlg.IsWindowEnabled());
    QVERIFY(!OpenProgressWindow());
    QCOMPARE(BoxTexts(), (QStringList{QStringLiteral("精度チェックを開始します。"), QStringLiteral("キャンセルしました。")}));
    for (const auto& call : m_doubles.messageBox.Calls()) QCOMPARE(call.owner, static_cast<QWidget*>(&dlg));
    // The main window still closes and the next run starts.
    m_doubles.fileDialog.QueueAnswer(QStringLiteral("/notes.doc"));
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_PRECISION_LOG);
    QCOMPARE(BoxTexts().last(), QStringLiteral("非対応ファイル！"));
    dlg.close();
    QVERIFY(dlg.IsDialogEnded());
    dlg.DestroyWindow();
}

void TestPrecision::nothingHappensWithoutAChosenFile() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    dlg.SetPlayMode(1);
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_PRECISION_LOG);
    QCOMPARE(m_doubles.fileDialog.Calls(), 1);
    QVERIFY(BoxTexts().isEmpty());
    QVERIFY(!OpenProgressWindow());
    QVERIFY(dlg.IsWindowEnabled());
    // The key-log modes are off even so.
    QVERIFY(!dlg.IsPlayMode());
    dlg.DestroyWindow();
}

void TestPrecision::demoFirmwareAnswersAListOfTestFiles() {
    // Two test files in two folders, a list with a relative and an absolute
    // entry; the program's own firmware in its precision mode answers.
    auto write = [this](const QString& relative, const QByteArray& bytes) {
        const QString path = m_env.FilePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
        return path;
    };
    const QByteArray kana = "\x83\x65\x83\x58\x83\x67";  // "テスト"
    const QString first = write(QStringLiteral("A/first.txt"), "// sums\r\n1+2*3=\r\n2/3==\r\nCP\r\n'" + kana + "\r\n");
    const QString second = write(QStringLiteral("B/second.txt"), "sqrt(16)-3^2\n1/0\n");
    const QString list = write(QStringLiteral("A/both.lst"), "first.txt\r\n" + second.toUtf8() + "\r\n");
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !list.isEmpty());
    m_doubles.fileDialog.QueueAnswer(list);

    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    // F6: the firmware's precision mode. The run waits until it answers.
    dlg.PushKey(32, 2);
    QTimer::singleShot(20000, &dlg, [] {
        // A firmware that never answers: cancel, so the test ends.
        if (PCHKDIALOG* window = OpenProgressWindow()) window->OnBnClickedCancel();
    });
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_PRECISION_LOG);
    QCOMPARE(BoxTexts(), QStringList{QStringLiteral("精度チェックを開始します。")});

    auto read = [this](const QString& relative) {
        QFile file(m_env.FilePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    QCOMPARE(read(QStringLiteral("A/out/first.out")),
             QByteArray("1+2*3=\r\n7\r\n2/3==\r\n0.666666666666667\r\n 6.6666666666666700000000E-001\r\n'" + kana +
                        "\r\n" + kana + "\r\n"));
    QCOMPARE(read(QStringLiteral("B/out/second.out")),
             QByteArray("sqrt(16)-3^2\r\n-5\r\n1/0\r\nDivision by zero\r\n"));
    dlg.DestroyWindow();
}

QTEST_MAIN(TestPrecision)
#include "tst_precision.moc"
