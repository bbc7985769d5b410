/*
 * Keeps a fixed list of 26 stamp colours as caption and RGB pairs, and turns a 1-based index into
 * a colour or the captions into menu items. Menu item 0 is a placeholder, so menu item n and
 * colour index n name the same entry.
 */
#include "stamp/StampColors.h"

#include <QStringList>

namespace StampColors {

const std::array<StampColor, kCount>& table()
{
    // Built at compile time as one array that every call returns. The captions are string
    // literals, so their pointers stay valid for the whole program.
    static constexpr std::array<StampColor, kCount> colors = {{
        {"Black (000000)", 0x000000},
        {"White (FFFFFF)", 0xFFFFFF},
        {"Blue (0000FF)", 0x0000FF},
        {"Green (009900)", 0x009900},
        {"Yellow (FFFF00)", 0xFFFF00},
        {"Orange (FF6600)", 0xFF6600},
        {"Pink (FF66FF)", 0xFF66FF},
        {"Light gray (CCCCCC)", 0xCCCCCC},
        {"Dark gray (666666)", 0x666666},
        {"Yellow green (00FF00)", 0x00FF00},
        {"Sky (0099FF)", 0x0099FF},
        {"Yellow orange (FFCC00)", 0xFFCC00},
        {"Wine red (CC0000)", 0xCC0000},
        {"Dark red (990000)", 0x990000},
        {"Purple (9900CC)", 0x9900CC},
        {"Blue purple (9999FF)", 0x9999FF},
        {"Light pink (FFCCFF)", 0xFFCCFF},
        {"Cream (FFFFCC)", 0xFFFFCC},
        {"Light green (CCFFCC)", 0xCCFFCC},
        {"Dark yellow (CCCC66)", 0xCCCC66},
        {"Dark orange\t(CC6600)", 0xCC6600},   // a tab, not a blank, before "("
        {"Bright blue (66FFFF)", 0x66FFFF},
        {"Sky 2 (3366FF)", 0x3366FF},
        {"Navy (0000CC)", 0x0000CC},
        {"Darker green (006600)", 0x006600},
        {"Dark green (003300)", 0x003300},
    }};
    return colors;
}

std::optional<QColor> colorOf(int index)
{
    // Index 0 is the menu's placeholder and gives no colour. Index 26 reads table()[25], 0x003300.
    if (index < 1 || index > kCount)
        return std::nullopt;
    return QColor::fromRgb(table()[size_t(index - 1)].rgb);
}

QStringList menuItems()
{
    // The placeholder comes first so that items line up with indices: item 3 is "Blue (0000FF)",
    // and colorOf(3) gives 0x0000FF.
    QStringList items{QStringLiteral("- Choose one -")};
    for (const StampColor& c : table())
        items << QString::fromUtf8(c.caption);
    return items;
}

} // namespace StampColors
