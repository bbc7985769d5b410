// The table of the ten tools, with each tool's own option controls.
#include "mainwindow/Tools.h"

#include "app/FileTypes.h"
#include "app/Resources.h"

#include <QLatin1Char>
#include <algorithm>

namespace {

using K = ControlKind;
// Both alignment flags together, for the narrow number fields and the "x" and degree labels that
// sit between or after them, so that short values stay centred in boxes 20 to 50 pixels wide.
constexpr auto kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
// The readyColor of A, B, C, D, K and E, which are exactly the rows with everyItem true; kOrange
// goes to F, G, H and J, which all have everyItem false, so in this table the colour follows that
// flag.
constexpr int kBlue = 0x0080FF;
// Shared by F, G, H and J, the tools that take only the first dropped file.
constexpr int kOrange = 0xFF8000;

// A popup menu's items as one string, with the entries between '|' marks and "- Choose one -"
// leading them. The Format menus of A, B, C and F share it, while E's Format menu takes the
// shorter kCropFormats.
constexpr const char* kFormats = "- Choose one -|BMP|GIF|JPEG|JPEG2|PICT|PNG|PSD|SGI|TGA|TIFF";
// Only A's second menu takes this list, and that menu starts with enabled false. The two adjacent
// literals join into one string at compile time, so the '|' before the first closing quote is what
// divides the entries across the break.
constexpr const char* kCompressions = "- Choose one -|Lossless (99%)|Maximum quality (95%)|Hight quality (86%)|"
                                      "Normal quality (73%)|Low quality (38%)|Minimum qality (32%)";
// The list of C's second menu, which C's row saves through menuIndex as its third settings column.
constexpr const char* kFlips = "- Choose one -|No flipping|Horizontal|Vertical|Horizontal and Vertical";
// The Format menu of E, the crop tool, offering fewer formats than kFormats.
constexpr const char* kCropFormats = "- Choose one -|BMP|JPEG|PNG|PSD|SGI|TGA";
// E's "Crop position:" menu, saved as E's third settings column.
constexpr const char* kCropPositions = "- Choose one -|Top-left|Top-right|Bottom-left|Bottom-right";
// E's "Color depth:" menu, the fourth row of E's group at top 405, saved as E's fourth settings
// column.
constexpr const char* kDepths = "- Choose one -|4 bits|8 bits|16 bits|32 bits";
// The help text of every "Name suffix:" field, in A, B, C, D and E; the name fields of G, H, K and
// J carry their own help.
constexpr const char* kSuffixHelp = "Enter an affix to be placed after the original file name";
// The drop-area help of A, B, C, D and E; the other rows give their own text, naming the square
// size their sizeRule expects or "one or more" for K.
constexpr const char* kImageHelp = "Drag and drop one or more image files";
// The option controls of each tool, inside its settings group.
const LayoutRow kOptionsA[] = {
    {.name = "StaticTextA2", .kind = K::Label, .parent = "GroupBoxA1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Name suffix:", .tabIndex = 5, .underline = true},
    {.name = "SurfixFieldA1", .kind = K::TextField, .parent = "GroupBoxA1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = kSuffixHelp, .tabIndex = 1},
    {.name = "PopupMenuA1", .kind = K::PopupMenu, .parent = "GroupBoxA1", .left = 220, .top = 275,
     .width = 140, .height = 22, .items = kFormats, .tabIndex = 6},
    {.name = "StaticTextA3", .kind = K::Label, .parent = "GroupBoxA1", .left = 205, .top = 245, .width = 85,
     .height = 22, .caption = "Format:", .tabIndex = 7, .underline = true},
    {.name = "PopupMenuA2", .kind = K::PopupMenu, .parent = "GroupBoxA1", .left = 220, .top = 340,
     .width = 190, .height = 22, .items = kCompressions, .enabled = false, .tabIndex = 8},
    {.name = "StaticTextA31", .kind = K::Label, .parent = "GroupBoxA1", .left = 205, .top = 310, .width = 95,
     .height = 22, .caption = "Compression:", .tabIndex = 9, .underline = true},
    {.name = "ValidCanvasA3", .kind = K::Canvas, .parent = "GroupBoxA1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 11, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasA1", .kind = K::Canvas, .parent = "GroupBoxA1", .left = 475, .top = 275, .width = 22,
     .height = 22, .tabIndex = 12, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasA2", .kind = K::Canvas, .parent = "GroupBoxA1", .left = 475, .top = 340, .width = 22,
     .height = 22, .tabIndex = 13, .backdrop = &Resources::NotOkay},
};

// The option rows keep one grid: each label stands 30 pixels above its control and 15 to its left
// (205 against 220), rows start at tops 210, 275, 340 and 405, and each warning mark at left 475
// shares the top of the control it judges. B's size row abuts end to end: the width field 220 to
// 265, "x" 265 to 285, the height field 285 to 330, then " pixels" from 330.
const LayoutRow kOptionsB[] = {
    {.name = "StaticTextB2", .kind = K::Label, .parent = "GroupBoxB1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Name suffix:", .tabIndex = 7, .underline = true},
    {.name = "SurfixFieldB1", .kind = K::TextField, .parent = "GroupBoxB1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = kSuffixHelp, .tabIndex = 1},
    {.name = "PopupMenuB1", .kind = K::PopupMenu, .parent = "GroupBoxB1", .left = 220, .top = 275,
     .width = 140, .height = 22, .items = kFormats, .tabIndex = 8},
    {.name = "StaticTextB3", .kind = K::Label, .parent = "GroupBoxB1", .left = 205, .top = 245, .width = 85,
     .height = 22, .caption = "Format:", .tabIndex = 9, .underline = true},
    {.name = "SizeFieldB1", .kind = K::TextField, .parent = "GroupBoxB1", .left = 220, .top = 340, .width = 45,
     .height = 22, .help = "Width", .align = kCentre, .tabIndex = 2},
    {.name = "StaticTextB5", .kind = K::Label, .parent = "GroupBoxB1", .left = 265, .top = 340, .width = 20,
     .height = 22, .caption = "x", .align = kCentre, .tabIndex = 10},
    {.name = "SizeFieldB2", .kind = K::TextField, .parent = "GroupBoxB1", .left = 285, .top = 340, .width = 45,
     .height = 22, .help = "Height", .align = kCentre, .tabIndex = 3},
    {.name = "StaticTextB4", .kind = K::Label, .parent = "GroupBoxB1", .left = 205, .top = 310, .width = 140,
     .height = 22, .caption = "Resized dimensions:", .tabIndex = 12, .underline = true},
    {.name = "StaticTextB6", .kind = K::Label, .parent = "GroupBoxB1", .left = 330, .top = 339, .width = 50,
     .height = 22, .caption = " pixels", .tabIndex = 13},
    {.name = "ValidCanvasB2", .kind = K::Canvas, .parent = "GroupBoxB1", .left = 475, .top = 340, .width = 22,
     .height = 22, .tabIndex = 14, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasB1", .kind = K::Canvas, .parent = "GroupBoxB1", .left = 475, .top = 275, .width = 22,
     .height = 22, .tabIndex = 15, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasB3", .kind = K::Canvas, .parent = "GroupBoxB1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 16, .backdrop = &Resources::NotOkay},
};

// C adds a rotation row at top 405, under the flip menu; C and E are the only tools with a control
// there and the only rows of kTools with groupHeight 395. The rotation field starts with the
// caption "0", and its mark ValidCanvasC5 sits beside it at the same top.
const LayoutRow kOptionsC[] = {
    {.name = "StaticTextC2", .kind = K::Label, .parent = "GroupBoxC1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Name suffix:", .tabIndex = 6, .underline = true},
    {.name = "SurfixFieldC1", .kind = K::TextField, .parent = "GroupBoxC1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = kSuffixHelp, .tabIndex = 1},
    {.name = "PopupMenuC1", .kind = K::PopupMenu, .parent = "GroupBoxC1", .left = 220, .top = 275,
     .width = 140, .height = 22, .items = kFormats, .tabIndex = 7},
    {.name = "StaticTextC3", .kind = K::Label, .parent = "GroupBoxC1", .left = 205, .top = 245, .width = 85,
     .height = 22, .caption = "Format:", .tabIndex = 8, .underline = true},
    {.name = "PopupMenuC2", .kind = K::PopupMenu, .parent = "GroupBoxC1", .left = 220, .top = 340,
     .width = 180, .height = 22, .items = kFlips, .tabIndex = 9},
    {.name = "StaticTextC4", .kind = K::Label, .parent = "GroupBoxC1", .left = 205, .top = 310, .width = 140,
     .height = 22, .caption = "Flip directions:", .tabIndex = 11, .underline = true},
    {.name = "RotateFieldC1", .kind = K::TextField, .parent = "GroupBoxC1", .left = 220, .top = 405,
     .width = 35, .height = 22, .caption = "0", .align = kCentre, .tabIndex = 2},
    // The unit sign is U+00BA, as the angle has always been marked here.
    {.name = "StaticTextC6", .kind = K::Label, .parent = "GroupBoxC1", .left = 255, .top = 405, .width = 20,
     .height = 22, .caption = "\u00BA", .align = kCentre, .tabIndex = 12},
    {.name = "StaticTextC5", .kind = K::Label, .parent = "GroupBoxC1", .left = 205, .top = 375, .width = 140,
     .height = 22, .caption = "Rotation:", .tabIndex = 13, .underline = true},
    {.name = "ValidCanvasC2", .kind = K::Canvas, .parent = "GroupBoxC1", .left = 475, .top = 340, .width = 22,
     .height = 22, .tabIndex = 14, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasC1", .kind = K::Canvas, .parent = "GroupBoxC1", .left = 475, .top = 275, .width = 22,
     .height = 22, .tabIndex = 15, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasC3", .kind = K::Canvas, .parent = "GroupBoxC1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 16, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasC5", .kind = K::Canvas, .parent = "GroupBoxC1", .left = 475, .top = 405, .width = 22,
     .height = 22, .tabIndex = 18, .backdrop = &Resources::NotOkay},
};

// D's only option is the name suffix, judged by the mark beside it at the same top 210.
const LayoutRow kOptionsD[] = {
    {.name = "StaticTextD2", .kind = K::Label, .parent = "GroupBoxD1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Name suffix:", .tabIndex = 5, .underline = true},
    {.name = "SurfixFieldD1", .kind = K::TextField, .parent = "GroupBoxD1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = kSuffixHelp, .tabIndex = 1},
    {.name = "ValidCanvasD3", .kind = K::Canvas, .parent = "GroupBoxD1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

// F's one option is a Format menu, placed on the first row at top 210, where A, B, C and D put the
// suffix field; its label takes the first row's top of 180.
const LayoutRow kOptionsF[] = {
    {.name = "StaticTextF3", .kind = K::Label, .parent = "GroupBoxF1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Format:", .tabIndex = 4, .underline = true},
    {.name = "PopupMenuF1", .kind = K::PopupMenu, .parent = "GroupBoxF1", .left = 220, .top = 210,
     .width = 140, .height = 22, .items = kFormats, .tabIndex = 6},
    {.name = "ValidCanvasF3", .kind = K::Canvas, .parent = "GroupBoxF1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

// G's options are the name field and its mark, the same pair that G's row in kTools hands to
// nameOptions and whose field text G saves as its only settings column.
const LayoutRow kOptionsG[] = {
    {.name = "StaticTextG2", .kind = K::Label, .parent = "GroupBoxG1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Icon name:", .tabIndex = 5, .underline = true},
    {.name = "IconFieldG1", .kind = K::TextField, .parent = "GroupBoxG1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Enter an icon name", .tabIndex = 1},
    {.name = "ValidCanvasG3", .kind = K::Canvas, .parent = "GroupBoxG1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

// Laid out like G's options; the two tools differ in kTools in their sizeRule, exactSquare512 for
// H against exactSquare128 for G, and in their drop help.
const LayoutRow kOptionsH[] = {
    {.name = "StaticTextH2", .kind = K::Label, .parent = "GroupBoxH1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Icon name:", .tabIndex = 5, .underline = true},
    {.name = "IconFieldH1", .kind = K::TextField, .parent = "GroupBoxH1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Enter an icon name", .tabIndex = 1},
    {.name = "ValidCanvasH3", .kind = K::Canvas, .parent = "GroupBoxH1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

// K's label is widened to 140 pixels for its longer caption, and the field carries a cue. Its row
// in kTools passes IconFieldK1 and ValidCanvasK3 to nameOptions.
const LayoutRow kOptionsK[] = {
    {.name = "IconFieldK1", .kind = K::TextField, .parent = "GroupBoxK1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Name a favorite icon", .tabIndex = 1, .cue = "favicon"},
    {.name = "StaticTextK2", .kind = K::Label, .parent = "GroupBoxK1", .left = 205, .top = 180, .width = 140,
     .height = 22, .caption = "Favorite icon name:", .tabIndex = 5, .underline = true},
    {.name = "ValidCanvasK3", .kind = K::Canvas, .parent = "GroupBoxK1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 8, .backdrop = &Resources::NotOkay},
};

// J's one option names a folder, and its row in kTools takes tiffDropTypes rather than
// imageDropTypes, with noRule for the size.
const LayoutRow kOptionsJ[] = {
    {.name = "StaticTextJ2", .kind = K::Label, .parent = "GroupBoxJ1", .left = 205, .top = 180, .width = 100,
     .height = 22, .caption = "Folder name:", .tabIndex = 6, .underline = true},
    {.name = "FolderFieldJ1", .kind = K::TextField, .parent = "GroupBoxJ1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Name a folder where to store extracted TIFF images", .tabIndex = 1},
    {.name = "ValidCanvasJ3", .kind = K::Canvas, .parent = "GroupBoxJ1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

// E has the most options. Marks E3, E1, E2 and E5 at left 475 share the tops of the suffix field
// and the three menus. The crop-dimension block stands further right at tops 90 and 120:
// SizeFieldE1 from 540 to 590, "x" from 590 to 610, SizeFieldE2 from 610 to 660, and its mark
// ValidCanvasE6 at 710. The last row's parent is the page itself, the same "TabPanel2:2" as E's
// page in kTools, so it stands outside the group.
const LayoutRow kOptionsE[] = {
    {.name = "SurfixFieldE1", .kind = K::TextField, .parent = "GroupBoxE1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = kSuffixHelp, .tabIndex = 3, .cue = "favicon"},
    {.name = "StaticTextE2", .kind = K::Label, .parent = "GroupBoxE1", .left = 205, .top = 180, .width = 140,
     .height = 22, .caption = "Name suffix:", .tabIndex = 4, .underline = true},
    {.name = "ValidCanvasE3", .kind = K::Canvas, .parent = "GroupBoxE1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 8, .backdrop = &Resources::NotOkay},
    {.name = "StaticTextE3", .kind = K::Label, .parent = "GroupBoxE1", .left = 205, .top = 245, .width = 85,
     .height = 22, .caption = "Format:", .tabIndex = 11, .underline = true},
    {.name = "PopupMenuE1", .kind = K::PopupMenu, .parent = "GroupBoxE1", .left = 220, .top = 275,
     .width = 140, .height = 22, .items = kCropFormats, .tabIndex = 12},
    {.name = "StaticTextE4", .kind = K::Label, .parent = "GroupBoxE1", .left = 205, .top = 310, .width = 140,
     .height = 22, .caption = "Crop position:", .tabIndex = 13, .underline = true},
    {.name = "PopupMenuE2", .kind = K::PopupMenu, .parent = "GroupBoxE1", .left = 220, .top = 340,
     .width = 180, .height = 22, .items = kCropPositions, .tabIndex = 14},
    {.name = "PopupMenuE3", .kind = K::PopupMenu, .parent = "GroupBoxE1", .left = 220, .top = 405,
     .width = 140, .height = 22, .items = kDepths, .tabIndex = 15},
    {.name = "StaticTextE5", .kind = K::Label, .parent = "GroupBoxE1", .left = 205, .top = 375, .width = 140,
     .height = 22, .caption = "Color depth:", .tabIndex = 16, .underline = true},
    {.name = "ValidCanvasE1", .kind = K::Canvas, .parent = "GroupBoxE1", .left = 475, .top = 275, .width = 22,
     .height = 22, .tabIndex = 17, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasE2", .kind = K::Canvas, .parent = "GroupBoxE1", .left = 475, .top = 340, .width = 22,
     .height = 22, .tabIndex = 18, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasE5", .kind = K::Canvas, .parent = "GroupBoxE1", .left = 475, .top = 405, .width = 22,
     .height = 22, .tabIndex = 19, .backdrop = &Resources::NotOkay},
    {.name = "ValidCanvasE6", .kind = K::Canvas, .parent = "GroupBoxE1", .left = 710, .top = 120, .width = 22,
     .height = 22, .tabIndex = 20, .backdrop = &Resources::NotOkay},
    {.name = "SizeFieldE2", .kind = K::TextField, .parent = "GroupBoxE1", .left = 610, .top = 120, .width = 50,
     .height = 22, .align = kCentre, .tabIndex = 21},
    {.name = "StaticTextE6a", .kind = K::Label, .parent = "GroupBoxE1", .left = 590, .top = 120, .width = 20,
     .height = 22, .caption = "x", .align = kCentre, .tabIndex = 22},
    {.name = "SizeFieldE1", .kind = K::TextField, .parent = "GroupBoxE1", .left = 540, .top = 120, .width = 50,
     .height = 22, .align = kCentre, .tabIndex = 23},
    {.name = "StaticTextE6", .kind = K::Label, .parent = "GroupBoxE1", .left = 525, .top = 90, .width = 120,
     .height = 22, .caption = "Crop dimensions:", .tabIndex = 24, .underline = true},
    // The crop-position preview sits on the page, under the drop area.
    {.name = "CanvasE2", .kind = K::Canvas, .parent = "TabPanel2:2", .left = 47, .top = 310, .width = 120,
     .height = 90, .tabIndex = 13},
};


// The members and handlers of a tool's common controls, named after its letter.
#define TOOL_MEMBERS(L)                                                                                \
    .canvas = &Window1::Canvas##L##1, .readyText = &Window1::ReadyText##L##1,                          \
    .readyField = &Window1::ReadyField##L##1, .readyLight = &Window1::ReadyCanvas##L##1,               \
    .exportButton = &Window1::ExportButton##L##1, .timer = &Window1::Timer##L##1,                      \
    .groupBox = &Window1::GroupBox##L##1, .destinationLabel = &Window1::StaticText##L##1,              \
    .radios = &Window1::RadioButton##L##1, .destField = &Window1::DestField##L##1,                     \
    .destMark = &Window1::ValidCanvas##L##4, .setButton = &Window1::SetButton##L##1,                   \
    .openButton = &Window1::OpenButton##L##1, .dropButton = &Window1::DropButton##L##1,                \
    .dropTimer = &Window1::DropTimer##L##1, .saveButton = &Window1::SaveButton##L##1,                  \
    .loadButton = &Window1::LoadButton##L##1, .loadField = &Window1::LoadField##L##1,                  \
    .fileInHand = &Window1::MyPictFile##L, .saveItem = &Window1::SaveItem##L,                          \
    .complete = &Window1::Complete##L, .onOpen = &Window1::Canvas##L##1_Open,                          \
    .onDrop = &Window1::Canvas##L##1_DropObject, .onExport = &Window1::ExportButton##L##1_Action,      \
    .onTimer = &Window1::Timer##L##1_Action, .onRadio = &Window1::RadioButton##L##1_Action,            \
    .onSet = &Window1::SetButton##L##1_Action, .onOpenButton = &Window1::OpenButton##L##1_Action,      \
    .onDropButton = &Window1::DropButton##L##1_Action, .onDropTimer = &Window1::DropTimer##L##1_Action, \
    .onSave = &Window1::SaveButton##L##1_Action, .onLoad = &Window1::LoadButton##L##1_Action

using namespace ToolRules;

// The rows, in the order all() returns them: first-page tabs 0 to 6, then second-page tabs 0 to 2.
// Each settings list fills the saved columns from dSet03 in the order written, and any of the six
// entries left unwritten keeps the default Empty kind; D, for one, saves its suffix as dSet03 and
// leaves dSet04 to dSet10 empty. TOOL_MEMBERS pastes the letter into every member name, so 'A'
// gives canvas = &Window1::CanvasA1 and fileInHand = &Window1::MyPictFileA.
const ToolRow kTools[] = {
    {.letter = 'A', .page = "TabPanel1:0", .dropPicture = &Resources::Drop1, .dropHelp = kImageHelp,
     .dropEnabled = false, .readyColor = kBlue, .groupCaption = "Settings", .groupHeight = 335, .elseWidth = 55,
     .setAndDropEnabled = false, .tabTabs = {0, 6, 7, 8, 2, 3, 4, 5},
     .groupTabs = {1, 2, 3, 4, 0, 10, 14, 15, 16, 17}, .options = kOptionsA,
     .optionsReady = &formatOptions, .dropTypes = &imageDropTypes, .sizeRule = &anySize, .everyItem = true,
     .wrongSizeTail = nullptr,
     .settings = {trimmedText(&Window1::SurfixFieldA1), menuIndex(&Window1::PopupMenuA1),
                   menuIndex(&Window1::PopupMenuA2)},
     TOOL_MEMBERS(A)},
    {.letter = 'B', .page = "TabPanel1:1", .dropPicture = &Resources::Drop1, .dropHelp = kImageHelp,
     .dropEnabled = true, .readyColor = kBlue, .groupCaption = "Settings", .groupHeight = 335, .elseWidth = 100,
     .setAndDropEnabled = false, .tabTabs = {0, 6, 7, 8, 2, 3, 4, 5},
     .groupTabs = {1, 4, 5, 6, 0, 11, 17, 18, 19, 20}, .options = kOptionsB,
     .optionsReady = &resizeOptions, .dropTypes = &imageDropTypes, .sizeRule = &atLeastResizeFields,
     .everyItem = true, .wrongSizeTail = nullptr,
     .settings = {trimmedText(&Window1::SurfixFieldB1), menuIndex(&Window1::PopupMenuB1),
                   rawText(&Window1::SizeFieldB1), rawText(&Window1::SizeFieldB2)},
     TOOL_MEMBERS(B)},
    {.letter = 'C', .page = "TabPanel1:2", .dropPicture = &Resources::Drop1, .dropHelp = kImageHelp,
     .dropEnabled = true, .readyColor = kBlue, .groupCaption = "Settings", .groupHeight = 395, .elseWidth = 100,
     .setAndDropEnabled = false, .tabTabs = {0, 6, 7, 8, 2, 3, 4, 5},
     .groupTabs = {1, 3, 4, 5, 0, 10, 17, 19, 20, 21}, .options = kOptionsC,
     .optionsReady = &flipRotateOptions, .dropTypes = &imageDropTypes, .sizeRule = &anySize, .everyItem = true,
     .wrongSizeTail = nullptr,
     .settings = {trimmedText(&Window1::SurfixFieldC1), menuIndex(&Window1::PopupMenuC1),
                   menuIndex(&Window1::PopupMenuC2), rawText(&Window1::RotateFieldC1)},
     TOOL_MEMBERS(C)},
    {.letter = 'D', .page = "TabPanel1:3", .dropPicture = &Resources::Drop1, .dropHelp = kImageHelp,
     .dropEnabled = true, .readyColor = kBlue, .groupCaption = "Settings", .groupHeight = 205, .elseWidth = 100,
     .setAndDropEnabled = false, .tabTabs = {0, 6, 7, 8, 2, 3, 4, 5},
     .groupTabs = {1, 2, 3, 4, 0, 6, 8, 9, 10, 11}, .options = kOptionsD,
     .optionsReady = &maskOptions, .dropTypes = &imageDropTypes, .sizeRule = &anySize, .everyItem = true,
     .wrongSizeTail = nullptr,
     .settings = {trimmedText(&Window1::SurfixFieldD1)},
     TOOL_MEMBERS(D)},
    {.letter = 'F', .page = "TabPanel1:4", .dropPicture = &Resources::Drop2,
     .dropHelp = "Drag and drop a square-ratio (512 px) image file", .dropEnabled = true, .readyColor = kOrange,
     .groupCaption = "Settings 1", .groupHeight = 205, .elseWidth = 100, .setAndDropEnabled = true,
     .tabTabs = {0, 6, 7, 8, 2, 3, 4, 5}, .groupTabs = {1, 1, 2, 3, 0, 5, 8, 9, 10, 11}, .options = kOptionsF,
     .optionsReady = &sqr512Options, .dropTypes = &imageDropTypes, .sizeRule = &exactSquare512,
     .everyItem = false, .wrongSizeTail = " is not a 512-pixel square-ratio image.",
     .settings = {menuIndex(&Window1::PopupMenuF1)},
     TOOL_MEMBERS(F)},
    {.letter = 'G', .page = "TabPanel1:5", .dropPicture = &Resources::Drop2,
     .dropHelp = "Drag and drop a square-ratio (128 px) image file", .dropEnabled = true, .readyColor = kOrange,
     .groupCaption = "Settings", .groupHeight = 205, .elseWidth = 100, .setAndDropEnabled = false,
     .tabTabs = {0, 6, 7, 8, 2, 3, 4, 5}, .groupTabs = {1, 2, 3, 4, 0, 6, 8, 9, 10, 11}, .options = kOptionsG,
     .optionsReady = &nameOptions<&Window1::IconFieldG1, &Window1::ValidCanvasG3>, .dropTypes = &imageDropTypes,
     .sizeRule = &exactSquare128, .everyItem = false, .wrongSizeTail = " is not a 128-pixel square-ratio image.",
    
     .settings = {trimmedText(&Window1::IconFieldG1)},
     TOOL_MEMBERS(G)},
    {.letter = 'H', .page = "TabPanel1:6", .dropPicture = &Resources::Drop2,
     .dropHelp = "Drag and drop a square-ratio (512 px) image file", .dropEnabled = true, .readyColor = kOrange,
     .groupCaption = "Settings", .groupHeight = 205, .elseWidth = 100, .setAndDropEnabled = false,
     .tabTabs = {0, 6, 7, 8, 2, 3, 4, 5}, .groupTabs = {1, 2, 3, 4, 0, 6, 8, 9, 10, 11}, .options = kOptionsH,
     .optionsReady = &nameOptions<&Window1::IconFieldH1, &Window1::ValidCanvasH3>, .dropTypes = &imageDropTypes,
     .sizeRule = &exactSquare512, .everyItem = false, .wrongSizeTail = " is not a 512-pixel square-ratio image.",
    
     .settings = {trimmedText(&Window1::IconFieldH1)},
     TOOL_MEMBERS(H)},
    {.letter = 'K', .page = "TabPanel2:0", .dropPicture = &Resources::Drop1,
     .dropHelp = "Drag and drop one or more square-ratio image files", .dropEnabled = false, .readyColor = kBlue,
     .groupCaption = "Settings", .groupHeight = 205, .elseWidth = 100, .setAndDropEnabled = false,
     .tabTabs = {0, 7, 8, 9, 1, 4, 5, 6}, .groupTabs = {2, 2, 3, 4, 0, 6, 7, 9, 10, 11}, .options = kOptionsK,
     .optionsReady = &nameOptions<&Window1::IconFieldK1, &Window1::ValidCanvasK3>, .dropTypes = &imageDropTypes,
     .sizeRule = &favIconSquare, .everyItem = true, .wrongSizeTail = nullptr,
     .settings = {trimmedText(&Window1::IconFieldK1)},
     TOOL_MEMBERS(K)},
    {.letter = 'J', .page = "TabPanel2:1", .dropPicture = &Resources::Drop2,
     .dropHelp = "Drag and drop a square-ratio (128 px) image file", .dropEnabled = true, .readyColor = kOrange,
     .groupCaption = "Settings", .groupHeight = 205, .elseWidth = 100, .setAndDropEnabled = false,
     .tabTabs = {0, 6, 7, 8, 1, 3, 4, 5}, .groupTabs = {2, 2, 3, 4, 0, 5, 8, 9, 10, 11}, .options = kOptionsJ,
     .optionsReady = &nameOptions<&Window1::FolderFieldJ1, &Window1::ValidCanvasJ3>, .dropTypes = &tiffDropTypes,
     .sizeRule = &noRule, .everyItem = false, .wrongSizeTail = nullptr,
     .settings = {trimmedText(&Window1::FolderFieldJ1)},
     TOOL_MEMBERS(J)},
    {.letter = 'E', .page = "TabPanel2:2", .dropPicture = &Resources::Drop1, .dropHelp = kImageHelp,
     .dropEnabled = false, .readyColor = kBlue, .groupCaption = "Settings", .groupHeight = 395, .elseWidth = 100,
     .setAndDropEnabled = false, .tabTabs = {4, 3, 14, 15, 1, 5, 6, 7},
     .groupTabs = {2, 0, 1, 2, 6, 5, 7, 9, 10, 25}, .options = kOptionsE,
     .optionsReady = &cropOptions, .dropTypes = &imageDropTypes, .sizeRule = &cropSize, .everyItem = true,
     .wrongSizeTail = nullptr,
     .settings = {trimmedText(&Window1::SurfixFieldE1), menuIndex(&Window1::PopupMenuE1),
                   menuIndex(&Window1::PopupMenuE2), menuIndex(&Window1::PopupMenuE3),
                   trimmedText(&Window1::SizeFieldE1), trimmedText(&Window1::SizeFieldE2)},
     TOOL_MEMBERS(E)},
};
#undef TOOL_MEMBERS

} // namespace

// Builds a common control's name from the stem, the tool's letter and "1", the same pattern
// TOOL_MEMBERS pastes into the member names. For example, letter 'K' with stem "DropButton" gives
// "DropButtonK1". The destination mark ends in 4 instead of 1, so forEachControl builds that one
// name itself.
QString ToolRow::name(const char* stem) const
{
    // The letters are plain ASCII, so converting one through QLatin1Char keeps it unchanged.
    return QString::fromLatin1(stem) + QLatin1Char(letter) + u'1';
}

// The page is told by its prefix alone. "TabPanel2:1" fails the test, so J is on the second page,
// and any page string without the "TabPanel1:" prefix counts as the second page.
bool ToolRow::onFirstPage() const
{
    return QByteArray(page).startsWith("TabPanel1:");
}

// Reads the number after the first ':' in the page string.
int ToolRow::tab() const
{
    // For "TabPanel2:2" the colon is at index 9, so mid(10) gives "2" and the tab is 2. Without a
    // colon, indexOf returns -1, mid(0) takes the whole string, and toInt fails and yields 0.
    return QByteArray(page).mid(QByteArray(page).indexOf(':') + 1).toInt();
}

namespace Tools {

// A span over the static table, so it stays valid for the program's whole run and lists all ten
// rows in table order.
std::span<const ToolRow> all()
{
    // The array converts to a span of its full length, so adding a row to kTools adds it here too.
    return kTools;
}

// A linear search over the ten rows that returns the first match; the letters in the table are
// distinct, so the first match is the only one.
const ToolRow& byLetter(char letter)
{
    // Compares only the letter, so lowercase or any letter not in the table finds nothing.
    const auto* t = std::find_if(std::begin(kTools), std::end(kTools),
                                 [letter](const ToolRow& row) { return row.letter == letter; });
    // qFatal ends the program, so no caller ever receives a reference past the table's end. Asking
    // for 'I', say, stops here with that letter in the message.
    if (t == std::end(kTools))
        qFatal("Tools: no tool with the letter %c", letter);
    // The reference points into the static table and stays valid as long as the program runs.
    return *t;
}

// The pairs of page and tab are unique in the table (0 to 6 on the first page, 0 to 2 on the
// second), so the first match is the only one; onTab(false, 1), for example, finds J.
const ToolRow* onTab(bool firstPage, int tab)
{
    // Calls onFirstPage and tab for every row it compares, so each call parses the page string
    // again.
    for (const ToolRow& t : kTools)
        if (t.onFirstPage() == firstPage && t.tab() == tab)
            return &t;
    // Null for a tab that holds no tool, such as onTab(false, 3) or any negative tab; callers must
    // check for it before use.
    return nullptr;
}

} // namespace Tools
