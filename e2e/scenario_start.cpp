// A start that cannot load the model library, as a user meets it with the
// program copied without its neighbour TESSARON_PREVUE.so: the box "Failed to
// load TESSARON_PREVUE.so" (title "ERROR") once and no main window; after OK
// the program ends with a non-zero status and the same text as one line on
// standard error, so a script that started it can tell.
#include <QProcess>

#include "E2eSupport.h"

namespace e2e {
namespace {

int VisibleWindows(const QString& pattern) {
    const QString ids =
        Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern}).trimmed();
    return ids.isEmpty() ? 0 : int(ids.split(QLatin1Char('\n')).size());
}

void FailedStart() {
    ProgramCopy copy;
    if (!copy.Make({QStringLiteral("TESSARON_PREVUE.so")})) {
        Expect(false, QStringLiteral("the program is copied into a folder without its model library"));
        return;
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(copy.Emulator(), {});
    if (!program.waitForStarted(10000)) {
        Expect(false, QStringLiteral("the program starts"));
        return;
    }
    const QString box = WaitForWindow(QStringLiteral("^ERROR$"));
    Expect(!box.isEmpty(), QStringLiteral("the box titled \"ERROR\" appears"));
    Sleep(500);
    Save(Screenshot(), QStringLiteral("01-error-box"));
    Expect(VisibleWindows(QStringLiteral("^ERROR$")) == 1, QStringLiteral("the box appears once"));
    Expect(VisibleWindows(QStringLiteral("^qn-Tessaron Emulator$")) == 0, QStringLiteral("no main window"));
    if (!box.isEmpty()) {
        FocusWindow(box);
        Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    }
    const bool ended = program.waitForFinished(10000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    Expect(ended, QStringLiteral("OK ends the program"));
    Expect(ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() != 0,
           QStringLiteral("with a non-zero status: %1").arg(program.exitCode()));
    const QStringList err = QString::fromLocal8Bit(program.readAllStandardError()).split(QLatin1Char('\n'));
    Expect(err.count(QStringLiteral("Failed to load TESSARON_PREVUE.so")) == 1,
           QStringLiteral("and the text once on standard error: \"%1\"").arg(err.join(QLatin1String("|"))));
}

const RegisterScenario registered("start", FailedStart);

}  // namespace
}  // namespace e2e
