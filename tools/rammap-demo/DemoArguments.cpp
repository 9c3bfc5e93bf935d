/*
 * Turns rammap-demo's command line into an Arguments value. AddOptions registers --help, --keys,
 * --node and --grab on a QCommandLineParser. ReadArguments then parses with that parser and stops
 * at the first refusal, leaving a one-line reason in why. --help wins over every other check,
 * ParseKeys turns each two-digit code into one bit of each mask, and the node is checked against
 * the RAM map's node count.
 */
#include "DemoArguments.h"

#include "devtools/rammap/RamAreaTable.h"

namespace rammapdemo {

namespace {

// The option names, used both where the options are declared and where they are read, so the two
// cannot drift apart.
const QString kKeys = QStringLiteral("keys");
const QString kNode = QStringLiteral("node");
const QString kGrab = QStringLiteral("grab");

// "11,57" -> (1, 1), (16, 64). An empty code (two commas in a row, or a
// comma at either end) is a mistake, not a key left out.
bool ParseKeys(const QString& text, std::vector<Key>& keys, QString* why) {
    for (const QString& part : text.split(u',')) {
        const QString code = part.trimmed();
        if (code.isEmpty()) {
            *why = QStringLiteral("--keys \"%1\" has an empty key code; it takes two-digit key codes 11-88 "
                                  "separated by commas")
                       .arg(text);
            return false;
        }
        bool ok = false;
        const int value = code.toInt(&ok);
        // Tens digit is the key-in bit, units the key-out bit, each counted from 1: "57" gives in
        // 5, out 7. "1" gives in 0 and "123" gives in 12, so both are refused here, as is any
        // negative code.
        const int in = value / 10;
        const int out = value % 10;
        if (!ok || in < 1 || in > 8 || out < 1 || out > 8) {
            *why = QStringLiteral("--keys takes two-digit key codes 11-88 separated by commas");
            return false;
        }
        // Each digit becomes one bit: 5 -> 1 << 4 = 16 and 7 -> 1 << 6 = 64, so "57" is the Key
        // {16, 64}.
        keys.push_back({1u << (in - 1), 1u << (out - 1)});
    }
    return true;
}

}  // namespace

void AddOptions(QCommandLineParser& parser) {
    parser.addHelpOption();
    parser.addOptions({
        QCommandLineOption(kKeys, QStringLiteral("Key codes to type, e.g. 11,12,13."), QStringLiteral("codes")),
        QCommandLineOption(kNode, QStringLiteral("Node to select (0-103)."), QStringLiteral("n")),
        QCommandLineOption(kGrab, QStringLiteral("Save a picture of the window and quit."), QStringLiteral("file")),
    });
}

bool ReadArguments(QCommandLineParser& parser, const QStringList& args, Arguments* out, QString* why) {
    // All values go into a local, and *out is written only on success, so a refused line leaves
    // the caller's Arguments untouched.
    Arguments read;
    if (!parser.parse(args)) {
        *why = parser.errorText();
        return false;
    }
    // Checked before the stray and value checks, so "--help --keys 11" succeeds and asks only for
    // help.
    if (parser.isSet(QStringLiteral("help"))) {
        read.help = true;
        *out = std::move(read);
        return true;
    }
    const QStringList stray = parser.positionalArguments();
    if (!stray.isEmpty()) {
        *why = QStringLiteral("\"%1\" is not an option; it takes only --keys, --node and --grab").arg(stray.first());
        return false;
    }
    // ParseKeys may have appended some keys before refusing one; they stay in the discarded local.
    if (parser.isSet(kKeys) && !ParseKeys(parser.value(kKeys), read.keys, why))
        return false;
    if (parser.isSet(kNode)) {
        bool ok = false;
        read.node = parser.value(kNode).toInt(&ok);
        if (!ok || read.node < 0 || read.node >= rammap::kRamMapNodeCount) {
            *why = QStringLiteral("--node takes a node number 0-%1").arg(rammap::kRamMapNodeCount - 1);
            return false;
        }
    }
    // An option that is not set gives an empty value, which Arguments reads as "no picture".
    read.grab = parser.value(kGrab);
    *out = std::move(read);
    return true;
}

}  // namespace rammapdemo
