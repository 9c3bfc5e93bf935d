#include "player/KeyNameTable.h"

#include <QFile>

// The list lives in the program's library; its resources are registered on
// first use (outside any namespace, as the registration function is global).
static void InitPlayerResources() {
    Q_INIT_RESOURCE(player);
}

namespace player {

namespace {

// A key index digit '1'-'8' as its one-hot mask; 0 for anything else.
uint8_t MaskOfDigit(char digit) {
    if (digit < '1' || digit > '8')
        return 0;
    return static_cast<uint8_t>(1u << (digit - '1'));
}

}  // namespace

void KeyNameTable::Load(std::string_view text) {
    m_entries.clear();
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.size() < 3)
            continue;
        const uint8_t bKI = MaskOfDigit(line[0]);
        const uint8_t bKO = MaskOfDigit(line[1]);
        if (bKI == 0 || bKO == 0)
            continue;
        const size_t length = line.size() >= 4 ? line.size() - 4 : 0;
        m_entries.push_back(KeyName{std::string(line.substr(3, length)), bKI, bKO});
    }
}

const KeyName* KeyNameTable::Find(std::string_view token) const {
    for (const KeyName& entry : m_entries)
        if (entry.name == token)
            return &entry;
    return nullptr;
}

std::string KeyNameListText() {
    InitPlayerResources();
    QFile file(QStringLiteral(":/player/183.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void LoadKeyNameTable(KeyNameTable& table) {
    table.Load(KeyNameListText());
}

}  // namespace player
