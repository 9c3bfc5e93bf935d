// End-to-end runs of the emulator program as a user meets it: started with
// an empty settings store on its own X display, driven by real X input
// events (xdotool) and checked from screenshots of the screen and from what
// the program writes.
//
// Run by run-e2e, which starts the X server and sets the environment.
// Arguments: the emulator program, the firmware's symbol file, a folder for
// the screenshots, then the names of the scenarios to run (when none, all but
// those that run only on request, such as the soak).
// Each scenario starts from an empty settings store of its own and saves its
// screenshots in a subfolder named after it. Exit code 0 when every check
// passed.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "E2eSupport.h"

using namespace e2e;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        Log(QStringLiteral("usage: e2e_driver <emulator> <firmware.sym> <shots folder> [scenario...]"));
        return 2;
    }
    g_ctx.emulator = QString::fromLocal8Bit(argv[1]);
    g_ctx.binDir = QFileInfo(g_ctx.emulator).absolutePath();
    const QString shotsRoot = QString::fromLocal8Bit(argv[3]);
    if (!LoadFont(QString::fromLocal8Bit(argv[2]))) {
        Log(QStringLiteral("no font symbol in ") + QString::fromLocal8Bit(argv[2]));
        return 2;
    }
    QStringList wanted;
    for (int i = 4; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
    for (const QString& name : wanted)
        if (!Scenarios().count(name)) {
            QStringList known;
            for (const auto& [n, run] : Scenarios()) known << n;
            Log(QStringLiteral("unknown scenario %1 (known: %2)").arg(name, known.join(QLatin1Char(' '))));
            return 2;
        }

    const QString configRoot = qEnvironmentVariable("XDG_CONFIG_HOME");
    for (const auto& [name, run] : Scenarios()) {
        if (wanted.isEmpty() ? OnRequestOnly(name) : !wanted.contains(name))
            continue;
        Log(QStringLiteral("== scenario %1").arg(name));
        g_ctx.shots = shotsRoot + QLatin1Char('/') + name;
        QDir().mkpath(g_ctx.shots);
        const QString config = configRoot + QLatin1Char('/') + name;
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        run();
    }

    Log(g_failures == 0 ? QStringLiteral("e2e: all checks passed")
                        : QStringLiteral("e2e: %1 check(s) failed").arg(g_failures));
    return g_failures == 0 ? 0 : 1;
}
