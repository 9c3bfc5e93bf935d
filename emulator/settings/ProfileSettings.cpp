/*
 * Moves settings between the settings store and the public fields of a ProfileSettings record.
 * Three constant tables give each index its value name and default: plain integers, the one ranged
 * integer, and rectangles stored as four coordinates; two text settings are handled apart. Reads
 * look an index up in the tables and open a SettingsStore per call, and the static readers never
 * touch a record. Writes go through SaveTo, which finds the field through the private switches
 * IntField, RectField and TextField and the value name through the tables, so a stored index needs
 * an entry in both. SaveAll writes the integers and texts first and the window state last, and
 * skipWindowState leaves that last part out.
 */
#include "settings/ProfileSettings.h"

#include <algorithm>
#include <initializer_list>

#include "platform/SettingsStore.h"

using platform::SettingsStore;

namespace {

// A plain integer setting: its index, its value name in the store, and the value read back when
// nothing is stored or the stored text is no integer.
struct IntRow {
    int index;
    const char* name;
    int defaultValue;
};

// Integer settings without a range.
constexpr IntRow kIntRows[] = {
    {ProfileSettings::POPUPDISP, "POPUPDISP", 0},
    {ProfileSettings::FRAME, "FRAME", 0},
    {ProfileSettings::CAPTDOT, "CAPTDOT", 0},
    {ProfileSettings::CAPTZOOM, "CAPTZOOM", 1},
    {ProfileSettings::POS_TOP, "POS_TOP", 0},
    {ProfileSettings::POS_LEFT, "POS_LEFT", 0},
    {ProfileSettings::LOGWIN, "LOGWIN", 0},
    {ProfileSettings::LOGWIN_TOP, "LOGWIN_TOP", 0},
    {ProfileSettings::LOGWIN_LEFT, "LOGWIN_LEFT", 0},
    {ProfileSettings::COM_SPEED, "COM_SPEED", 115200},
    {ProfileSettings::QR_ZOOM, "QR_ZOOM", 1},
    {ProfileSettings::OSUPDATE, "OSUPDATE", 1},
    {ProfileSettings::SIZE_MAXZOOM, "SIZE_MAXZOOM", 0},
    {ProfileSettings::ANS_DIGITS, "ANS_DIGITS", 23},
    {ProfileSettings::RAM_BACKUP, "RAM_BACKUP", 0},
};

// Like IntRow, with an inclusive range. ReadIntFrom replaces a value outside minimum..maximum with
// defaultValue instead of clamping it to a bound: for KEYLOGFONT, 5 or 73 gives 24, while 6 and 72
// pass as they are.
struct ClampedRow {
    int index;
    const char* name;
    int defaultValue;
    int minimum;
    int maximum;
};

// The one setting with a range: a value outside it reads as the default.
constexpr ClampedRow kClampedRows[] = {
    {ProfileSettings::KEYLOGFONT, "KEYLOGFONT", 24, 6, 72},
};

// A rectangle has no default row; each of its four coordinates reads as 0 when absent, e.g.
// KEYLOGPOS_Y2 for the bottom of KEYLOG_RECT.
struct RectRow {
    int index;
    const char* prefix;  // + _X1, _Y1, _X2, _Y2 (left, top, right, bottom)
};

constexpr RectRow kRectRows[] = {
    {ProfileSettings::MAIN_RECT, "M_DISPPOS"},
    {ProfileSettings::QR_RECT, "QRPOS"},
    {ProfileSettings::KEYLOG_RECT, "KEYLOGPOS"},
    {ProfileSettings::POPUP_RECT, "DISPPOS"},
};

// The two text settings have no table. StringName and StringDefault compare only with R_VER and
// treat any other index as COM_PORT, so callers check IsStringIndex or TextField first.
constexpr const char* kRomVersionName = "R_VER";
constexpr const char* kComPortName = "COM_PORT";
constexpr const char* kComPortDefault = "COM1";

// Linear search over a table in which each index appears at most once, so the first match is the
// only one; nullptr means the index is no plain integer setting.
const IntRow* FindInt(int index) {
    for (const IntRow& row : kIntRows)
        if (row.index == index) return &row;
    return nullptr;
}

const ClampedRow* FindClamped(int index) {
    for (const ClampedRow& row : kClampedRows)
        if (row.index == index) return &row;
    return nullptr;
}

const RectRow* FindRect(int index) {
    for (const RectRow& row : kRectRows)
        if (row.index == index) return &row;
    return nullptr;
}

// Joins prefix and suffix, e.g. "QRPOS" and "_X2" give "QRPOS_X2".
QString RectName(const RectRow& row, const char* suffix) {
    return QString::fromLatin1(row.prefix) + QString::fromLatin1(suffix);
}

// Plain rows return the stored value as it is, any int, e.g. -5 for COM_SPEED; the ranged row
// swaps an out-of-range value for its default. Indexes in neither table, rectangles and texts
// included, give 0 without a store read.
int ReadIntFrom(const SettingsStore& store, int index) {
    if (const IntRow* row = FindInt(index))
        return store.ReadInt(QString::fromLatin1(row->name), row->defaultValue);
    if (const ClampedRow* row = FindClamped(index)) {
        int v = store.ReadInt(QString::fromLatin1(row->name), row->defaultValue);
        return (v < row->minimum || v > row->maximum) ? row->defaultValue : v;
    }
    return 0;
}

// Each coordinate is read with default 0 and clamped to plus or minus kCoordinateLimit, so
// 2147483647 becomes 32767 and -2147483648 becomes -32767. Left is never compared with right, so
// an inverted rectangle comes back inverted.
RECT ReadRectFrom(const SettingsStore& store, int index) {
    RECT r;
    if (const RectRow* row = FindRect(index)) {
        auto read = [&](const char* suffix) {
            return std::clamp(store.ReadInt(RectName(*row, suffix), 0), -ProfileSettings::kCoordinateLimit,
                              ProfileSettings::kCoordinateLimit);
        };
        r.left = read("_X1");
        r.top = read("_Y1");
        r.right = read("_X2");
        r.bottom = read("_Y2");
    }
    return r;
}

QString StringName(int index) {
    return QString::fromLatin1(index == ProfileSettings::R_VER ? kRomVersionName : kComPortName);
}

QString StringDefault(int index) {
    return index == ProfileSettings::R_VER ? QString() : QString::fromLatin1(kComPortDefault);
}

bool IsStringIndex(int index) {
    return index == ProfileSettings::R_VER || index == ProfileSettings::COM_PORT;
}

}  // namespace

// m_strComPort gets its default here; the other fields take their initialisers from the header.
// With load false the record holds only these values and no store is opened.
ProfileSettings::ProfileSettings(bool load)
    : m_strComPort(QString::fromLatin1(kComPortDefault)) {
    if (load) Load();
}

ProfileSettings::~ProfileSettings() = default;

// Covers all sixteen integer settings and gives nullptr for rectangles, texts and unused indexes.
// SaveTo relies on every index here having a row in kIntRows or kClampedRows.
int* ProfileSettings::IntField(int index) {
    switch (index) {
    case POPUPDISP: return &m_nPopupDisp;
    case FRAME: return &m_nFrame;
    case CAPTDOT: return &m_nCaptDot;
    case CAPTZOOM: return &m_nCaptZoom;
    case POS_TOP: return &m_nPosTop;
    case POS_LEFT: return &m_nPosLeft;
    case QR_ZOOM: return &m_nQRZoom;
    case OSUPDATE: return &m_nOsUpdate;
    case SIZE_MAXZOOM: return &m_nSizeMaxZoom;
    case ANS_DIGITS: return &m_nAnsDigits;
    case RAM_BACKUP: return &m_nRamBackup;
    case KEYLOGFONT: return &m_nKeylogFont;
    case LOGWIN: return &m_nLogWin;
    case LOGWIN_TOP: return &m_nLogWinTop;
    case LOGWIN_LEFT: return &m_nLogWinLeft;
    case COM_SPEED: return &m_nComSpeed;
    default: return nullptr;
    }
}

RECT* ProfileSettings::RectField(int index) {
    switch (index) {
    case MAIN_RECT: return &m_rcMain;
    case POPUP_RECT: return &m_rcPopup;
    case QR_RECT: return &m_rcQR;
    case KEYLOG_RECT: return &m_rcKeylog;
    default: return nullptr;
    }
}

// One store serves every read. A value absent from the store puts the default into the field, not
// the value the field held before, so Load drops any change not yet saved.
void ProfileSettings::Load() {
    SettingsStore store;
    m_rcMain = ReadRectFrom(store, MAIN_RECT);
    for (int index : {POPUPDISP, FRAME, CAPTDOT, CAPTZOOM, POS_TOP, POS_LEFT})
        *IntField(index) = ReadIntFrom(store, index);
    m_strRomVersion = store.ReadString(StringName(R_VER), StringDefault(R_VER));
    for (int index : {QR_ZOOM, OSUPDATE, SIZE_MAXZOOM, ANS_DIGITS, RAM_BACKUP, LOGWIN, LOGWIN_TOP,
                      LOGWIN_LEFT, COM_SPEED})
        *IntField(index) = ReadIntFrom(store, index);
    m_strComPort = store.ReadString(StringName(COM_PORT), StringDefault(COM_PORT));
    m_nKeylogFont = ReadIntFrom(store, KEYLOGFONT);
    m_rcKeylog = ReadRectFrom(store, KEYLOG_RECT);
    m_rcPopup = ReadRectFrom(store, POPUP_RECT);
    m_rcQR = ReadRectFrom(store, QR_RECT);
}

// The tables are checked before a store is opened, so an index with no integer setting costs no
// store access and gives 0.
int ProfileSettings::ReadInt(int index) {
    if (!FindInt(index) && !FindClamped(index)) return 0;
    SettingsStore store;
    return ReadIntFrom(store, index);
}

// dest may be null; when given, it receives the same value that is returned.
RECT ProfileSettings::ReadRect(int index, RECT* dest) {
    RECT r;
    if (FindRect(index)) {
        SettingsStore store;
        r = ReadRectFrom(store, index);
    }
    if (dest) *dest = r;
    return r;
}

// dest is both output and result. It is overwritten only for R_VER and COM_PORT, so for any other
// index the caller's own text comes back unchanged.
QString ProfileSettings::ReadString(int index, QString& dest) {
    if (IsStringIndex(index)) {
        SettingsStore store;
        dest = store.ReadString(StringName(index), StringDefault(index));
    }
    return dest;
}

void ProfileSettings::SetInt(int index, int value) {
    // Every integer setting takes the value, so the save below writes it.
    if (int* field = IntField(index)) *field = value;
    // SaveInt also handles rectangle and text indexes, so SetInt on QR_RECT saves m_rcQR as it
    // stands without changing it.
    SaveInt(index);
}

void ProfileSettings::SetRect(int index, const RECT& rect) {
    // An index with no rectangle leaves the record alone, and SaveRect then writes nothing.
    if (RECT* field = RectField(index)) *field = rect;
    SaveRect(index);
}

void ProfileSettings::SetString(int index, const QString& text) {
    QString* field = TextField(index);
    // Unlike SetInt, an index with no text field returns before any store is opened.
    if (!field) return;
    *field = text;
    SettingsStore store;
    SaveTo(store, index);
}

QString* ProfileSettings::TextField(int index) {
    switch (index) {
    case R_VER: return &m_strRomVersion;
    case COM_PORT: return &m_strComPort;
    default: return nullptr;
    }
}

// Tries integer, then rectangle, then text; an index that matches none writes nothing. An
// integer's name comes from kIntRows or, failing that, kClampedRows, whose only index is
// KEYLOGFONT.
void ProfileSettings::SaveTo(SettingsStore& store, int index) {
    if (const int* field = IntField(index)) {
        const IntRow* row = FindInt(index);
        const char* name = row ? row->name : FindClamped(index)->name;
        store.WriteInt(QString::fromLatin1(name), *field);
    } else if (const RECT* rect = RectField(index)) {
        const RectRow* row = FindRect(index);
        store.WriteInt(RectName(*row, "_X1"), rect->left);
        store.WriteInt(RectName(*row, "_Y1"), rect->top);
        store.WriteInt(RectName(*row, "_X2"), rect->right);
        store.WriteInt(RectName(*row, "_Y2"), rect->bottom);
    } else if (const QString* text = TextField(index)) {
        store.WriteString(StringName(index), *text);
    }
}

void ProfileSettings::SaveInt(int index) {
    // Accepts any index that has a field, rectangles and texts included; the guard avoids opening
    // a store for the others.
    if (!IntField(index) && !RectField(index) && !TextField(index)) return;
    SettingsStore store;
    SaveTo(store, index);
}

void ProfileSettings::SaveRect(int index) {
    if (!RectField(index)) return;
    SettingsStore store;
    SaveTo(store, index);
}

// All writes share one store. POS_TOP and POS_LEFT are in neither list, so their stored values are
// never touched here. KEYLOGFONT sits with the rectangles, so skipWindowState leaves it unwritten
// too.
void ProfileSettings::SaveAll(bool skipWindowState) {
    SettingsStore store;
    for (int index : {POPUPDISP, FRAME, CAPTDOT, CAPTZOOM, R_VER, QR_ZOOM, OSUPDATE, SIZE_MAXZOOM,
                      ANS_DIGITS, RAM_BACKUP, LOGWIN, LOGWIN_TOP, LOGWIN_LEFT, COM_PORT, COM_SPEED})
        SaveTo(store, index);
    if (skipWindowState) return;
    for (int index : {MAIN_RECT, POPUP_RECT, QR_RECT, KEYLOGFONT, KEYLOG_RECT}) SaveTo(store, index);
}
