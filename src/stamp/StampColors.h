#pragma once
#include <QColor>
#include <QString>

#include <array>
#include <optional>

// The 26 colours a stamp's text can have. A colour is chosen, passed and stored only as
// its index (1 .. 26, the colour menu's item); the captions name them for the menu.
struct StampColor {
    const char* caption;
    QRgb rgb;
};

namespace StampColors {

inline constexpr int kCount = 26;

// Index 1 is the first entry.
const std::array<StampColor, kCount>& table();

// The colour of index 1 .. 26; none for any other index.
std::optional<QColor> colorOf(int index);

// The colour menu's items: "- Choose one -", then the captions in index order.
QStringList menuItems();

} // namespace StampColors
