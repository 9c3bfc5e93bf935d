// The demo firmware as a calculator in the running program: expressions
// clicked on the face and typed on the PC keyboard, the results read back
// from the LCD; the QR screen's code decoded from a screenshot; the busy
// computation with its busy screen.
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>

#include "E2eSupport.h"

namespace e2e {
namespace {

void Result(const Emulator& emu, const QString& expression, const QString& result, const QString& name) {
    Lcd lcd;
    const bool ok = WaitForLcd(emu, [&](const Lcd& l) { return l.Line(kRowEntry) == result; }, &lcd);
    Save(lcd.shot, name);
    Expect(ok && lcd.Line(kRowExpression) == expression,
           QStringLiteral("%1 = %2: LCD shows \"%3\" over \"%4\"")
               .arg(expression, result, lcd.Line(kRowExpression), lcd.Line(kRowEntry)));
}

// The LCD's QR square (58 dots from column 64, row 2) as zbarimg reads it
// from a picture: enlarged four times on a white margin.
QString DecodeLcdQr(const Lcd& lcd) {
    const int n = 58, scale = 4, margin = 16;
    QImage code(n * scale + 2 * margin, n * scale + 2 * margin, QImage::Format_RGB32);
    code.fill(Qt::white);
    QPainter p(&code);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (lcd.On(64 + x, 2 + y)) p.fillRect(margin + x * scale, margin + y * scale, scale, scale, Qt::black);
    p.end();
    const QString file = g_ctx.shots + QStringLiteral("/qr-square.png");
    code.save(file);
    return ReadQrCode(file);
}

void Calculator() {
    QProcess program;
    Emulator emu;
    if (!StartAtNormalSize(program, emu))
        return;
    Lcd lcd;

    // 1. Clicked on the face: 1 + 2 × 3 EXE, then 2 ÷ 3 EXE.
    for (const FaceKey& k : {kKey1, kKeyPlus, kKey2, kKeyTimes, kKey3}) {
        emu.Click(k);
        Sleep(150);
    }
    ExpectEntry(emu, QStringLiteral("1+2\u00D73"), QStringLiteral("clicked 1 + 2 × 3: entry \"%1\""));
    emu.Click(kKeyExe);
    Result(emu, QStringLiteral("1+2\u00D73"), QStringLiteral("7"), QStringLiteral("01-1+2x3"));
    for (const FaceKey& k : {kKey2, kKeyDivide, kKey3, kKeyExe}) {
        emu.Click(k);
        Sleep(150);
    }
    Result(emu, QStringLiteral("2\u00F73"), QStringLiteral("0.666666666666667"), QStringLiteral("02-2div3"));

    // 2. Typed on the PC keyboard: a digit starts a new expression.
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1+2")});
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    Result(emu, QStringLiteral("1+2"), QStringLiteral("3"), QStringLiteral("03-typed-1+2"));
    // An operator continues from Ans; Backspace edits.
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("*(4-69")});
    Xdo({QStringLiteral("key"), QStringLiteral("BackSpace")});
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral(")/8")});
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    Result(emu, QStringLiteral("Ans\u00D7(4-6)\u00F78"), QStringLiteral("-0.75"), QStringLiteral("04-typed-ans"));

    // 3. F1 (the PC's Home key): the QR screen; its code decodes to the
    // firmware's address. AC goes back.
    Xdo({QStringLiteral("key"), QStringLiteral("Home")});
    const bool qr = WaitForLcd(emu, [](const Lcd& l) { return l.Line(4).startsWith(QLatin1String("QR code")); }, &lcd);
    Save(lcd.shot, QStringLiteral("05-qr-screen"));
    const QString decoded = qr ? DecodeLcdQr(lcd) : QString();
    Expect(decoded == QLatin1String("https://example.com/t6demo/qr3"),
           QStringLiteral("the QR screen's code reads \"%1\"").arg(decoded));
    emu.Click(kKeyAc);
    Expect(WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }),
           QStringLiteral("AC leaves the QR screen"));

    // 4. F3 (the PC's e key): the busy computation with its busy screen
    // (the LCD blank but the status row), then its sum; F4 (b) polls AC
    // without the busy screen and shows its progress.
    QElapsedTimer busyTime;
    busyTime.start();
    Xdo({QStringLiteral("key"), QStringLiteral("e")});
    Sleep(600);
    Save(Screenshot(), QStringLiteral("06-busy"));
    Lcd busy = emu.ReadLcd();
    bool blank = true;
    for (int row = 1; row < 64 && blank; ++row)
        for (int x = 0; x < 192 && blank; ++x) blank = !busy.On(x, row);
    Log(QStringLiteral("     the LCD during the busy computation is %1").arg(blank ? QStringLiteral("blank") : QStringLiteral("not blank")));
    const bool summed = WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowEntry) == QLatin1String("1.64473408684652"); }, &lcd, 60000);
    Save(lcd.shot, QStringLiteral("07-busy-sum"));
    Log(QStringLiteral("     the busy computation took %1 ms").arg(busyTime.elapsed()));
    Expect(summed, QStringLiteral("the busy computation ends with its sum: \"%1\"").arg(lcd.Line(kRowEntry)));
    busyTime.restart();
    Xdo({QStringLiteral("key"), QStringLiteral("b")});
    Sleep(300);
    lcd = emu.ReadLcd();
    Save(lcd.shot, QStringLiteral("08-busy-progress"));
    Expect(lcd.Line(30).startsWith(QLatin1String("k = ")), QStringLiteral("F4 shows its progress: \"%1\"").arg(lcd.Line(30)));
    const bool polled = WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowEntry) == QLatin1String("1.64488406809831"); }, &lcd, 60000);
    Save(lcd.shot, QStringLiteral("09-busy-poll-sum"));
    Expect(polled, QStringLiteral("F4 ends with its sum: \"%1\"").arg(lcd.Line(kRowEntry)));
    Log(QStringLiteral("     the polling computation took %1 ms").arg(busyTime.elapsed()));

    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

const RegisterScenario registered("calculator", Calculator);

}  // namespace
}  // namespace e2e
