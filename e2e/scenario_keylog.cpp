// The key log window as a user meets it: opened from outside with the
// command no menu offers (tessaron-link command 32781), beside the main
// window; keys clicked on the face appear in it as key caps while the
// calculator computes; selected and copied with its own keys (Ctrl+A,
// Ctrl+C), the clipboard holds the key names, the rich text and the HTML;
// letters, Delete, Enter and Escape typed into it change nothing; a copy
// with nothing selected leaves the clipboard alone; the larger font is
// saved; closed and opened again at the same place with the same size;
// filled to 1,500 keys, the keys after them bring up one question "Error",
// whose No keeps the log and whose Yes empties it.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "E2eSupport.h"

namespace e2e {
namespace {

const char* kKeylogTitle = "^KeyLog$";
const char* kQuestionTitle = "^Error$";
// The keys clicked and what a copy of them gives.
const FaceKey kKeys[] = {kKey1, kKeyPlus, kKey2, kKeyTimes, kKey3, kKeyExe};
const char* kPlainText = "[1][+][2][*][3][EXE]";
const char* kHtmlFragment = "<font face=\"VARNE Tessaron CE\", size=4>1+2O3B</font>";
const char* kRtfKey = "\\f0\\fs48 O";

QString WindowId(const char* title) {
    return Xdo({QStringLiteral("search"), QStringLiteral("--name"), QString::fromLatin1(title)})
        .section(QLatin1Char('\n'), 0, 0);
}

QString KeylogId() { return WindowId(kKeylogTitle); }

// The window of that title once it is open (open) or gone (empty).
QString WaitForWindow(const char* title, bool open) {
    QElapsedTimer t;
    t.start();
    QString id = WindowId(title);
    while (id.isEmpty() == open && t.elapsed() < 10000) {
        Sleep(100);
        id = WindowId(title);
    }
    return id;
}

QString WaitForKeylog(bool open) { return WaitForWindow(kKeylogTitle, open); }

// Keys typed into the key log window (clicked first, so it has the focus).
void TypeIntoKeylog(const QString& id, const QStringList& keys) {
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("12"), QStringLiteral("60"),
         QStringLiteral("click"), QStringLiteral("1")});
    Sleep(300);
    for (const QString& key : keys) {
        Xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
        Sleep(150);
    }
    Sleep(400);
}

struct Copied {
    QString text;
    QByteArray html;
    QByteArray rtf;
    QByteArray applicationRtf;
};

Copied ReadClipboard() {
    Sleep(300);
    Copied c;
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
        c.text = data->text();
        c.html = data->data(QStringLiteral("text/html"));
        c.rtf = data->data(QStringLiteral("text/rtf"));
        c.applicationRtf = data->data(QStringLiteral("application/rtf"));
    }
    return c;
}

void KeylogScenario() {
    QProcess program;
    Emulator emu;
    if (!StartEmulator(program, emu))
        return;
    const bool wm = WithWindowManager();
    Log(QStringLiteral("     window manager: %1").arg(wm ? QStringLiteral("yes") : QStringLiteral("no")));
    ExpectBootScreen(emu);

    // 1. Opened from outside, beside the main window (more room on the right).
    const PeerRun open = RunPeer({QStringLiteral("command"), QStringLiteral("32781")});
    Expect(Answered(open, QStringLiteral("answer: 0")), QStringLiteral("command 32781 is taken"));
    QString id = WaitForKeylog(true);
    Expect(!id.isEmpty(), QStringLiteral("the \"KeyLog\" window opens"));
    if (id.isEmpty())
        return;
    Sleep(500);
    emu.Refresh();
    const Geometry first = WindowGeometry(id);
    Log(QStringLiteral("     main window %1, key log %2").arg(Describe(emu.g), Describe(first)));
    Expect(first.x > emu.g.x + emu.g.w && std::abs(first.y - emu.g.y) < 40,
           QStringLiteral("it opens right of the main window at its top"));

    // 2. Keys clicked on the face: the calculator computes, the log shows them.
    for (const FaceKey& k : kKeys) {
        emu.Click(k);
        Sleep(250);
    }
    ExpectEntry(emu, QStringLiteral("7"), QStringLiteral("1 + 2 x 3 EXE: entry \"%1\""));
    Save(Screenshot(), QStringLiteral("01-keys-logged"));

    // 3. Ctrl+A, Ctrl+C in the log: the three forms on the clipboard.
    TypeIntoKeylog(id, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    Save(Screenshot(), QStringLiteral("02-selected"));
    Copied c = ReadClipboard();
    Expect(c.text == QLatin1String(kPlainText), QStringLiteral("plain text \"%1\"").arg(c.text));
    Expect(c.html.contains(kHtmlFragment) && c.html.startsWith("<HTML>") && c.html.endsWith("</HTML>\r\n"),
           QStringLiteral("HTML \"%1\"").arg(QString::fromUtf8(c.html.simplified())));
    Expect(c.rtf.startsWith("{\\rtf1\\ansi") && c.rtf.contains(kRtfKey) && c.rtf == c.applicationRtf,
           QStringLiteral("rich text (text/rtf and application/rtf) \"%1\"").arg(QString::fromLatin1(c.rtf)));

    // 4. Letters, Delete, Backspace, Enter and Escape change nothing and do
    // not close it; a copy with nothing selected leaves the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Sleep(300);
    TypeIntoKeylog(id, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Delete"), QStringLiteral("BackSpace"),
                        QStringLiteral("Return"), QStringLiteral("Escape"), QStringLiteral("ctrl+v"),
                        QStringLiteral("End"), QStringLiteral("ctrl+c")});
    Expect(!KeylogId().isEmpty(), QStringLiteral("Enter and Escape leave the window open"));
    c = ReadClipboard();
    Expect(c.text == QLatin1String("before"), QStringLiteral("a copy of nothing leaves \"%1\"").arg(c.text));
    TypeIntoKeylog(id, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    c = ReadClipboard();
    Expect(c.text == QLatin1String(kPlainText), QStringLiteral("the log is unchanged: \"%1\"").arg(c.text));

    // 5. Larger font (the key log's tool bar command): saved as 48.
    RunPeer({QStringLiteral("command"), QStringLiteral("32796")});
    Sleep(500);
    Save(Screenshot(), QStringLiteral("03-larger"));
    {
        std::unique_ptr<QSettings> settings(OpenSettings());
        Expect(settings->value(QStringLiteral("KEYLOGFONT")).toInt() == 48,
               QStringLiteral("KEYLOGFONT %1").arg(settings->value(QStringLiteral("KEYLOGFONT")).toString()));
    }

    // 6. Closed (the close box under a window manager) and opened again: at
    // the same place, with the same size.
    const Geometry before = WindowGeometry(id);
    if (wm) {
        Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        Xdo({QStringLiteral("key"), QStringLiteral("alt+F4")});
    } else {
        RunPeer({QStringLiteral("command"), QStringLiteral("32781")});
    }
    Expect(WaitForKeylog(false).isEmpty(), QStringLiteral("it closes"));
    {
        std::unique_ptr<QSettings> settings(OpenSettings());
        Expect(settings->value(QStringLiteral("KEYLOGPOS_X2")).toInt() > settings->value(QStringLiteral("KEYLOGPOS_X1")).toInt(),
               QStringLiteral("its rectangle is saved"));
    }
    RunPeer({QStringLiteral("command"), QStringLiteral("32785")});
    id = WaitForKeylog(true);
    Expect(!id.isEmpty(), QStringLiteral("command 32785 opens it again"));
    Sleep(500);
    const Geometry again = WindowGeometry(id);
    Expect(again.x == before.x && again.y == before.y && again.w == before.w && again.h == before.h,
           QStringLiteral("at the same place and size (%1, before %2)").arg(Describe(again), Describe(before)));
    emu.Click(kKeyAc);
    Sleep(500);
    Save(Screenshot(), QStringLiteral("04-reopened-48pt"));

    // 7. A full log: 1,500 keys (AC and 1,499 typed ones); the keys typed
    // after them are refused and bring up one "Error" question. No keeps the
    // log, the next key asks again, Yes (the default button) empties it.
    RunPeer({QStringLiteral("command"), QStringLiteral("32798")});
    Sleep(300);
    emu.Focus();
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), QString(1505, QLatin1Char('1'))});
    const QString question = WaitForWindow(kQuestionTitle, true);
    Expect(!question.isEmpty(), QStringLiteral("the full log asks \"Error\""));
    if (question.isEmpty())
        return;
    Sleep(500);
    Expect(Xdo({QStringLiteral("search"), QStringLiteral("--name"), QString::fromLatin1(kQuestionTitle)})
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size() == 1,
           QStringLiteral("one question for the refused keys"));
    Save(Screenshot(), QStringLiteral("05-full-question"));
    // The keyboard to the question (activated with a window manager,
    // focused without one).
    auto answer = [wm](const QString& window, const QString& key) {
        Xdo({wm ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        Sleep(200);
        Xdo({QStringLiteral("key"), key});
    };
    answer(question, QStringLiteral("alt+n"));
    Expect(WaitForWindow(kQuestionTitle, false).isEmpty(), QStringLiteral("No closes the question"));
    TypeIntoKeylog(id, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    c = ReadClipboard();
    Expect(c.text == QStringLiteral("[AC]") + QStringLiteral("[1]").repeated(1499),
           QStringLiteral("No keeps the log: %1 characters of key names").arg(c.text.size()));

    emu.Focus();
    Xdo({QStringLiteral("type"), QStringLiteral("1")});
    const QString second = WaitForWindow(kQuestionTitle, true);
    Expect(!second.isEmpty(), QStringLiteral("the next key asks again"));
    answer(second, QStringLiteral("Return"));
    Expect(WaitForWindow(kQuestionTitle, false).isEmpty(), QStringLiteral("Yes closes the question"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Sleep(300);
    TypeIntoKeylog(id, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    c = ReadClipboard();
    Expect(c.text == QLatin1String("before"), QStringLiteral("Yes empties the log (a copy of it leaves \"%1\")").arg(c.text));

    // Exit from the main window's menu (the key log window has the keyboard).
    emu.Focus();
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program with code 0"));
}

const RegisterScenario registered("keylog", KeylogScenario);

}  // namespace
}  // namespace e2e
