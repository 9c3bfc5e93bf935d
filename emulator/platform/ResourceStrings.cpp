#include "platform/ResourceStrings.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

struct Row {
    uint32_t id;
    const char* text;
};

// Sorted by id.
constexpr Row kStrings[] = {
    {102, "About"},
    {103, "Emulator"},
    // The maker's web address and notice (about box).
    {104, "https://edu.varne.example/"},
    {106, "Version"},
    {108, "Copyright (C)"},
    {109, "VARNE Corporation. All rights reserved."},
    {110, "Normal"},
    {111, "Fit"},
    {112, "Pop-up Display"},
    {113, "Capture"},
    {116, "Pop-up Display"},
    {117, "QR Code Display"},
    {118, "KeyLog"},
    {119, "No more key logs can be added.\nDelete all current key logs?"},
    // Tool tips of the QR window's and the key log window's bars: one blank.
    {122, " "},
    {123, " "},
    {124, " "},
    {125, " "},
    {126, " "},
    {127, " "},
    {128, " "},
    {129, " "},
};

}  // namespace

QString LoadResourceString(uint32_t id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const Row& row, uint32_t key) { return row.id < key; });
    if (it == std::end(kStrings) || it->id != id) return {};
    return QString::fromUtf8(it->text);
}

}  // namespace platform
