// Draws the calculator's face picture from the model's key table and LCD
// geometry and writes it as a C++ source (run-length coded pixels) that the
// model library compiles, plus a PNG to look at.
//
//   tess_face_gen <out.cpp> <out.png> <font files...>
//
// Build-time tool only: it uses Qt's painter on an offscreen image; the model
// library itself never links Qt. The fonts are loaded from the given files so
// the picture does not depend on what the font configuration would pick.
#include "ModelData.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>
#include <vector>

using namespace tessmodel;

namespace {

// Cap colour groups.
enum Group { G_ON, G_FUNC, G_SOFT, G_SHIFT, G_NAV, G_NUM, G_OP, G_DEL, G_EXE };

struct GroupStyle {
    QColor cap;
    QColor label;
};

GroupStyle StyleOf(Group g)
{
    switch (g) {
    case G_ON: return {QColor(0xC2, 0x3B, 0x32), QColor(0xFF, 0xFF, 0xFF)};
    case G_FUNC: return {QColor(0x4A, 0x52, 0x5F), QColor(0xF2, 0xF4, 0xF7)};
    case G_SOFT: return {QColor(0x3A, 0x5A, 0x6E), QColor(0xE4, 0xF1, 0xF8)};
    case G_SHIFT: return {QColor(0xE9, 0xB6, 0x2A), QColor(0x22, 0x1C, 0x10)};
    case G_NAV: return {QColor(0xB9, 0xC1, 0xCC), QColor(0x20, 0x26, 0x2E)};
    case G_NUM: return {QColor(0xEC, 0xEE, 0xF1), QColor(0x1C, 0x20, 0x26)};
    case G_OP: return {QColor(0x8E, 0xA6, 0xC4), QColor(0x14, 0x1A, 0x24)};
    case G_DEL: return {QColor(0xE5, 0x7A, 0x2E), QColor(0xFF, 0xFF, 0xFF)};
    case G_EXE: return {QColor(0x2F, 0x6F, 0xCF), QColor(0xFF, 0xFF, 0xFF)};
    }
    return {Qt::gray, Qt::black};
}

// A piece of a label: text, size in pixels, font, raised (superscript).
enum FontKind { F_SANS, F_SANS_BOLD, F_SERIF_ITALIC };
struct Piece {
    QString text;
    int size;
    FontKind font;
    bool raised;
};

struct FaceKey {
    Group group;
    std::vector<Piece> label;
};

// Face labels by key index. They follow the key-log texts of the key table;
// the keys that the table leaves without a name of their own get neutral
// labels (F1-F9 and a ring on the cursor pad's centre).
std::vector<FaceKey> FaceKeys()
{
    const auto T = [](const char* s, int size, FontKind f = F_SANS_BOLD) {
        return Piece{QString::fromUtf8(s), size, f, false};
    };
    const auto Sup = [](const char* s, int size, FontKind f = F_SANS_BOLD) {
        return Piece{QString::fromUtf8(s), size, f, true};
    };
    std::vector<FaceKey> k(kKeyCount);
    k[0] = {G_ON, {T("ON", 17)}};
    k[1] = {G_SOFT, {T("F1", 19)}};
    k[2] = {G_NAV, {T("\u25B2", 20, F_SANS)}};
    k[3] = {G_SOFT, {T("F3", 19)}};
    k[4] = {G_SOFT, {T("F4", 19)}};
    k[5] = {G_NAV, {T("\u25C0", 20, F_SANS)}};
    k[6] = {G_NAV, {T("\u25CB", 24, F_SANS)}};
    k[7] = {G_NAV, {T("\u25B6", 20, F_SANS)}};
    k[8] = {G_NAV, {T("\u25BC", 20, F_SANS)}};
    k[9] = {G_SOFT, {T("F2", 19)}};
    k[10] = {G_SOFT, {T("F5", 19)}};
    k[11] = {G_SHIFT, {T("SHIFT", 15)}};
    k[12] = {G_SOFT, {T("F6", 19)}};
    k[13] = {G_SOFT, {T("F7", 19)}};
    k[14] = {G_SOFT, {T("F8", 19)}};
    k[15] = {G_SOFT, {T("F9", 19)}};
    k[16] = {G_FUNC, {T("x", 28, F_SERIF_ITALIC)}};
    k[17] = {G_FUNC, {T("d/c", 20)}};
    k[18] = {G_FUNC, {T("\u221A", 24)}};
    k[19] = {G_FUNC, {T("^", 32)}};
    k[20] = {G_FUNC, {T("x", 24, F_SERIF_ITALIC), Sup("2", 15)}};
    k[21] = {G_FUNC, {T("log", 20)}};
    k[22] = {G_FUNC, {T("(\u2212)", 20)}};
    k[23] = {G_FUNC, {T("sin", 20)}};
    k[24] = {G_FUNC, {T("cos", 20)}};
    k[25] = {G_FUNC, {T("tan", 20)}};
    k[26] = {G_FUNC, {T("(", 24)}};
    k[27] = {G_FUNC, {T(")", 24)}};
    const char* digits[] = {"7", "8", "9"};
    for (int i = 0; i < 3; ++i)
        k[28 + i] = {G_NUM, {T(digits[i], 32)}};
    k[31] = {G_DEL, {T("DEL", 22)}};
    k[32] = {G_DEL, {T("AC", 24)}};
    const char* row4[] = {"4", "5", "6"};
    for (int i = 0; i < 3; ++i)
        k[33 + i] = {G_NUM, {T(row4[i], 32)}};
    k[36] = {G_OP, {T("\u00D7", 34)}};
    k[37] = {G_OP, {T("\u00F7", 34)}};
    const char* row1[] = {"1", "2", "3"};
    for (int i = 0; i < 3; ++i)
        k[38 + i] = {G_NUM, {T(row1[i], 32)}};
    k[41] = {G_OP, {T("+", 34)}};
    k[42] = {G_OP, {T("\u2212", 34)}};
    k[43] = {G_NUM, {T("0", 32)}};
    k[44] = {G_NUM, {T(".", 44)}};
    k[45] = {G_NUM, {T("\u00D710", 22), Sup("x", 16, F_SERIF_ITALIC)}};
    k[46] = {G_OP, {T("S\u21D4D", 19)}};
    k[47] = {G_EXE, {T("EXE", 22)}};
    return k;
}

QString g_sans = QStringLiteral("DejaVu Sans");
QString g_serif = QStringLiteral("DejaVu Serif");

QFont FontFor(FontKind kind, int pixelSize)
{
    QFont f(kind == F_SERIF_ITALIC ? g_serif : g_sans);
    f.setPixelSize(pixelSize);
    f.setBold(kind != F_SANS);
    f.setItalic(kind == F_SERIF_ITALIC);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QColor Shade(const QColor& c, double factor)
{
    auto ch = [factor](int v) { return qBound(0, int(v * factor + 0.5), 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

QColor Lighten(const QColor& c, double amount)
{
    auto ch = [amount](int v) { return qBound(0, int(v + (255 - v) * amount + 0.5), 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

// A label as one path, its ink centred on centre and no wider than maxWidth.
void DrawLabel(QPainter& p, const std::vector<Piece>& pieces, QPointF centre, double maxWidth, const QColor& colour)
{
    QPainterPath path;
    double x = 0;
    for (const Piece& piece : pieces) {
        const QFont f = FontFor(piece.font, piece.size);
        const double baseline = piece.raised ? -piece.size * 0.75 : 0.0;
        QPainterPath part;
        part.addText(x, baseline, f, piece.text);
        path.addPath(part);
        x = path.boundingRect().right() + (piece.raised ? 0.0 : 1.5);
    }
    const QRectF ink = path.boundingRect();
    const double scale = ink.width() > maxWidth ? maxWidth / ink.width() : 1.0;
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.scale(scale, 1.0);
    t.translate(-ink.center().x(), -ink.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(t.map(path));
}

// One key cap, filling exactly its rectangle (nothing drawn outside it).
void DrawCap(QPainter& p, const KeyTableEntry& e, const FaceKey& key)
{
    const GroupStyle style = StyleOf(key.group);
    const QRect r(e.nX, e.nY, e.nWidth, e.nHeight);
    p.save();
    p.setClipRect(r);
    p.setPen(Qt::NoPen);

    // Outline and skirt.
    p.fillRect(r, Shade(style.cap, 0.45));
    const QRectF skirt = QRectF(r).adjusted(1, 1, -1, -1);
    QLinearGradient sg(skirt.topLeft(), skirt.bottomLeft());
    sg.setColorAt(0.0, Shade(style.cap, 0.85));
    sg.setColorAt(1.0, Shade(style.cap, 0.62));
    p.fillRect(skirt, sg);

    // Top face, slightly domed by a vertical gradient.
    const double inset = e.nWidth >= 70 ? 4.0 : 3.0;
    const QRectF top = skirt.adjusted(inset - 1, inset - 2, -(inset - 1), -(inset + 3));
    QLinearGradient tg(top.topLeft(), top.bottomLeft());
    tg.setColorAt(0.0, Lighten(style.cap, 0.16));
    tg.setColorAt(0.55, style.cap);
    tg.setColorAt(1.0, Shade(style.cap, 0.94));
    p.setBrush(tg);
    p.drawRoundedRect(top, 6, 6);
    // A thin highlight along the face's upper edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Lighten(style.cap, 0.35), 1.0));
    p.drawLine(QPointF(top.left() + 6, top.top() + 1.5), QPointF(top.right() - 6, top.top() + 1.5));

    DrawLabel(p, key.label, top.center() + QPointF(0, 0.5), top.width() - 8, style.label);
    p.restore();
}

void DrawBody(QPainter& p)
{
    const QColor cushion(0xAB, 0xAB, 0xAB);
    const QColor body(0x2D, 0x33, 0x3C);
    p.fillRect(0, 0, kFaceWidth, kFaceHeight, cushion);

    // The case, with a lighter rim.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x22, 0x28));
    p.drawRoundedRect(QRectF(4, 4, kFaceWidth - 8, kFaceHeight - 8), 44, 44);
    p.setBrush(QColor(0x55, 0x5E, 0x6B));
    p.drawRoundedRect(QRectF(7, 7, kFaceWidth - 14, kFaceHeight - 14), 41, 41);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(10, 10, kFaceWidth - 20, kFaceHeight - 20), 38, 38);

    // Upper panel carrying the name plate and the display.
    QLinearGradient pg(0, 20, 0, 384);
    pg.setColorAt(0.0, QColor(0x3E, 0x46, 0x52));
    pg.setColorAt(1.0, QColor(0x34, 0x3B, 0x46));
    p.setBrush(pg);
    p.drawRoundedRect(QRectF(22, 22, kFaceWidth - 44, 362), 28, 28);

    // Name plate.
    QFont brand = FontFor(F_SANS_BOLD, 26);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    p.setFont(brand);
    p.setPen(QColor(0xE4, 0xE8, 0xEE));
    p.drawText(QRectF(52, 48, 240, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VARNE"));
    QFont model = FontFor(F_SANS_BOLD, 22);
    model.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(model);
    p.setPen(QColor(0x9F, 0xD3, 0xF0));
    p.drawText(QRectF(260, 44, 244, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("TESSARON"));
    QFont sub = FontFor(F_SANS, 13);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(sub);
    p.setPen(QColor(0xA6, 0xB0, 0xBD));
    p.drawText(QRectF(260, 74, 244, 22), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("SCIENTIFIC"));
    p.setPen(QPen(QColor(0x56, 0x60, 0x6E), 2));
    p.drawLine(QPointF(52, 112), QPointF(kFaceWidth - 52, 112));

    // Display bezel and glass. The glass is one flat colour (the LCD
    // background the program paints the dots on) well around the dot area
    // and the symbol row, so the painted areas blend in.
    const QRect glass(kDisplayX - 20, kSymbolY - 20, kDisplayWidth + 40,
                      kDisplayY + kDisplayHeight + 20 - (kSymbolY - 20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x14, 0x17, 0x1C));
    p.drawRoundedRect(QRectF(glass).adjusted(-14, -14, 14, 14), 14, 14);
    p.setBrush(QColor(0x23, 0x28, 0x2F));
    p.drawRoundedRect(QRectF(glass).adjusted(-4, -4, 4, 4), 6, 6);
    p.fillRect(glass, QColor(kLcdR, kLcdG, kLcdB));
    // A soft shadow inside the glass's top and left edge, clear of the areas
    // the program paints.
    for (int i = 0; i < 6; ++i) {
        const QColor c = Shade(QColor(kLcdR, kLcdG, kLcdB), 0.80 + 0.033 * i);
        p.fillRect(QRect(glass.left(), glass.top() + i, glass.width(), 1), c);
        p.fillRect(QRect(glass.left() + i, glass.top() + i, 1, glass.height() - i), c);
    }

    // Keys stand on the plain body below the panel.
    p.setPen(QColor(0x8A, 0x94, 0xA2));
    QFont small = FontFor(F_SANS, 12);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(small);
    p.drawText(QRectF(22, 1076, kFaceWidth - 44, 24), Qt::AlignCenter, QStringLiteral("T6 \u00B7 DOT MATRIX"));
}

bool WriteSource(const QImage& img, const QString& path)
{
    std::vector<uint32_t> rle;
    uint32_t current = 0;
    uint32_t run = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t px = row[x] | 0xFF000000u;
            if (run != 0 && px == current) {
                ++run;
                continue;
            }
            if (run != 0) {
                rle.push_back(run);
                rle.push_back(current);
            }
            current = px;
            run = 1;
        }
    }
    rle.push_back(run);
    rle.push_back(current);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "// Generated by tess_face_gen from the model's key table; do not edit.\n"
        << "#include \"FaceImage.h\"\n\n"
        << "namespace tessmodel {\n\n"
        << "const int32_t kFaceImageWidth = " << img.width() << ";\n"
        << "const int32_t kFaceImageHeight = " << img.height() << ";\n"
        << "const uint32_t kFaceImageRle[] = {\n";
    for (size_t i = 0; i < rle.size(); ++i) {
        out << (i % 2 == 0 ? "" : "0x") << QString::number(rle[i], i % 2 == 0 ? 10 : 16) << ",";
        out << ((i % 16 == 15) ? "\n" : "");
    }
    out << "\n};\n"
        << "const size_t kFaceImageRleCount = sizeof(kFaceImageRle) / sizeof(kFaceImageRle[0]);\n\n"
        << "} // namespace tessmodel\n";
    out.flush();
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tess_face_gen <out.cpp> <out.png> <font files...>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    for (int i = 3; i < argc; ++i) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[i]));
        if (id < 0) {
            std::fprintf(stderr, "tess_face_gen: cannot load font %s\n", argv[i]);
            return 1;
        }
    }

    QImage img(kFaceWidth, kFaceHeight, QImage::Format_RGB32);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        DrawBody(p);
        const std::vector<FaceKey> keys = FaceKeys();
        for (int i = 0; i < kKeyCount; ++i)
            DrawCap(p, kKeyTable[i], keys[i]);
    }
    img = img.convertToFormat(QImage::Format_ARGB32);

    if (!WriteSource(img, QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "tess_face_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    // The picture, and beside it the same at half size (how it looks in a
    // small window), for people to look at.
    const QString png = QString::fromLocal8Bit(argv[2]);
    QString halfPng = png;
    halfPng.replace(QStringLiteral(".png"), QStringLiteral("-half.png"));
    const QImage half = img.scaled(img.width() / 2, img.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!img.save(png, "PNG") || !half.save(halfPng, "PNG")) {
        std::fprintf(stderr, "tess_face_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
