#include "mainwindow/Window1.h"

#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "platform/HttpClient.h"
#include "tools/panels/Batch.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QTabWidget>
#include <QShowEvent>
#include <QTimer>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

Window1* theWindow = nullptr;

using K = ControlKind;
constexpr auto kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int kBlue = 0x0080FF;
constexpr int kOrange = 0xFF8000;
constexpr int kWhite = 0xFFFFFF;

constexpr const char* kFormats = "- Choose one -|BMP|GIF|JPEG|JPEG2|PICT|PNG|PSD|SGI|TGA|TIFF";
constexpr const char* kCompressions = "- Choose one -|Lossless (99%)|Maximum quality (95%)|Hight quality (86%)|"
                                      "Normal quality (73%)|Low quality (38%)|Minimum qality (32%)";
constexpr const char* kFlips = "- Choose one -|No flipping|Horizontal|Vertical|Horizontal and Vertical";
constexpr const char* kCropFormats = "- Choose one -|BMP|JPEG|PNG|PSD|SGI|TGA";
constexpr const char* kCropPositions = "- Choose one -|Top-left|Top-right|Bottom-left|Bottom-right";
constexpr const char* kDepths = "- Choose one -|4 bits|8 bits|16 bits|32 bits";
constexpr const char* kSuffixHelp = "Enter an affix to be placed after the original file name";

// Places are content coordinates with the page in view at (10, 10). The first page is
// built there too and then put away at Left 800, which carries its controls 790 pixels
// to the right with it.

// Outside the pages, before the first page.
const LayoutRow kBeforePages[] = {
    {.name = "UpdateCheck", .kind = K::HttpSocket},
    {.name = "StaticText1", .kind = K::Label, .left = 50, .top = 510, .width = 80, .height = 20,
     .caption = "Developer", .help = "Click to go to software developer's website", .fontPx = 11,
     .textColor = kWhite, .tabIndex = 0},
    {.name = "PrefButton1", .kind = K::PushButton, .left = 5, .top = -52, .width = 76, .height = 20,
     .caption = "Preferences", .visible = false, .tabIndex = 1},
    {.name = "WinFieldA", .kind = K::HiddenField, .left = -35, .top = 300, .width = 22, .height = 22,
     .visible = false, .tabIndex = 3},
    {.name = "TopField1", .kind = K::HiddenField, .left = -53, .top = 160, .width = 40, .height = 22,
     .visible = false, .align = kCentre, .tabIndex = 7},
    {.name = "LeftField1", .kind = K::HiddenField, .left = -53, .top = 135, .width = 40, .height = 22,
     .visible = false, .align = kCentre, .tabIndex = 8},
    {.name = "TabPanel1", .kind = K::TabPanel, .left = 10, .top = 10, .width = 760, .height = 485,
     .items = "Format|Resize|Flip/Rotate|Mask|Sqr512|Icon128|Icon512", .visible = false, .tabIndex = 9},
};

// Outside the pages, between the two pages.
const LayoutRow kBetweenPages[] = {
    {.name = "CanvasD2", .kind = K::Canvas, .left = 0, .top = 560, .width = 188, .height = 188, .tabIndex = 10},
    {.name = "NextButton1", .kind = K::PushButton, .left = 742, .top = 510, .width = 28, .height = 20,
     .caption = ">", .help = "Click to go to the next page", .visible = false, .tabIndex = 13},
    {.name = "PreviousButton1", .kind = K::PushButton, .left = 10, .top = 510, .width = 28, .height = 20,
     .caption = "<", .help = "Click to go to the previous page", .visible = false, .enabled = false,
     .tabIndex = 14},
    {.name = "UpdateButton1", .kind = K::PushButton, .left = 95, .top = -52, .width = 76, .height = 20,
     .caption = "Update", .visible = false, .tabIndex = 16},
    {.name = "CanvasE3", .kind = K::Canvas, .left = 700, .top = 560, .width = 128, .height = 128, .tabIndex = 19},
    {.name = "WinField2", .kind = K::HiddenField, .left = -35, .top = 350, .width = 22, .height = 22,
     .visible = false, .tabIndex = 20},
    {.name = "Timer1", .kind = K::Timer, .value = 1000},
    {.name = "MasterField1", .kind = K::HiddenField, .left = -35, .top = 275, .width = 22, .height = 22,
     .visible = false, .tabIndex = 21},
    {.name = "StaticText2", .kind = K::Label, .left = 140, .top = 510, .width = 480, .height = 20, .fontPx = 11,
     .textColor = kWhite, .tabIndex = 22},
    {.name = "Listbox1", .kind = K::ListBox, .left = 0, .top = 760, .width = 300, .height = 150,
     .visible = false, .value = 11, .tabIndex = 23},
    {.name = "TabPanel2", .kind = K::TabPanel, .left = 10, .top = 10, .width = 760, .height = 485,
     .items = "FavIcon|xTiff|Crop", .visible = false, .tabIndex = 12},
};

// Outside the pages, after the second page.
const LayoutRow kAfterPages[] = {
    {.name = "WinField3a", .kind = K::HiddenField, .left = -35, .top = 373, .width = 22, .height = 22,
     .visible = false, .tabIndex = 25},
    {.name = "WinField3b", .kind = K::HiddenField, .left = -35, .top = 398, .width = 22, .height = 22,
     .visible = false, .tabIndex = 26},
    {.name = "Toolbar1", .kind = K::Toolbar, .left = 900, .top = 560, .width = 100, .height = 60,
     .visible = false},
    {.name = "WinField3c", .kind = K::HiddenField, .left = -35, .top = 423, .width = 22, .height = 22,
     .visible = false, .tabIndex = 27},
    {.name = "WinField1", .kind = K::HiddenField, .left = -35, .top = 325, .width = 22, .height = 22,
     .visible = false, .tabIndex = 28},
};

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

const LayoutRow kOptionsD[] = {
    {.name = "StaticTextD2", .kind = K::Label, .parent = "GroupBoxD1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Name suffix:", .tabIndex = 5, .underline = true},
    {.name = "SurfixFieldD1", .kind = K::TextField, .parent = "GroupBoxD1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = kSuffixHelp, .tabIndex = 1},
    {.name = "ValidCanvasD3", .kind = K::Canvas, .parent = "GroupBoxD1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

const LayoutRow kOptionsF[] = {
    {.name = "StaticTextF3", .kind = K::Label, .parent = "GroupBoxF1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Format:", .tabIndex = 4, .underline = true},
    {.name = "PopupMenuF1", .kind = K::PopupMenu, .parent = "GroupBoxF1", .left = 220, .top = 210,
     .width = 140, .height = 22, .items = kFormats, .tabIndex = 6},
    {.name = "ValidCanvasF3", .kind = K::Canvas, .parent = "GroupBoxF1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

const LayoutRow kOptionsG[] = {
    {.name = "StaticTextG2", .kind = K::Label, .parent = "GroupBoxG1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Icon name:", .tabIndex = 5, .underline = true},
    {.name = "IconFieldG1", .kind = K::TextField, .parent = "GroupBoxG1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Enter an icon name", .tabIndex = 1},
    {.name = "ValidCanvasG3", .kind = K::Canvas, .parent = "GroupBoxG1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

const LayoutRow kOptionsH[] = {
    {.name = "StaticTextH2", .kind = K::Label, .parent = "GroupBoxH1", .left = 205, .top = 180, .width = 85,
     .height = 22, .caption = "Icon name:", .tabIndex = 5, .underline = true},
    {.name = "IconFieldH1", .kind = K::TextField, .parent = "GroupBoxH1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Enter an icon name", .tabIndex = 1},
    {.name = "ValidCanvasH3", .kind = K::Canvas, .parent = "GroupBoxH1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

const LayoutRow kOptionsK[] = {
    {.name = "IconFieldK1", .kind = K::TextField, .parent = "GroupBoxK1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Name a favorite icon", .tabIndex = 1, .cue = "favicon"},
    {.name = "StaticTextK2", .kind = K::Label, .parent = "GroupBoxK1", .left = 205, .top = 180, .width = 140,
     .height = 22, .caption = "Favorite icon name:", .tabIndex = 5, .underline = true},
    {.name = "ValidCanvasK3", .kind = K::Canvas, .parent = "GroupBoxK1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 8, .backdrop = &Resources::NotOkay},
};

const LayoutRow kOptionsJ[] = {
    {.name = "StaticTextJ2", .kind = K::Label, .parent = "GroupBoxJ1", .left = 205, .top = 180, .width = 100,
     .height = 22, .caption = "Folder name:", .tabIndex = 6, .underline = true},
    {.name = "FolderFieldJ1", .kind = K::TextField, .parent = "GroupBoxJ1", .left = 220, .top = 210,
     .width = 85, .height = 22, .help = "Name a folder where to store extracted TIFF images", .tabIndex = 1},
    {.name = "ValidCanvasJ3", .kind = K::Canvas, .parent = "GroupBoxJ1", .left = 475, .top = 210, .width = 22,
     .height = 22, .tabIndex = 7, .backdrop = &Resources::NotOkay},
};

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

// What one tool's panel differs in; the panel's common controls are generated from it.
struct ToolPanel {
    char letter;
    const char* page;                    // "TabPanel1:0": page and tab
    const QImage* (*dropPicture)();
    const char* dropHelp;
    bool dropEnabled;
    int readyColor;
    const char* groupCaption;
    int groupHeight;
    int elseWidth;
    bool setAndDropEnabled;
    // Keyboard order: on the tab (drop area, "Ready", ready flag, ready light, export,
    // Save, Load, loaded flag) and in the group (group box itself, "Same as file",
    // "Desktop", "Destination:", path field, "Else", mark 4, Set, Drop, Open).
    std::array<int, 8> tabTabs;
    std::array<int, 10> groupTabs;
    std::span<const LayoutRow> options;
};

constexpr const char* kImageHelp = "Drag and drop one or more image files";
const ToolPanel kFirstPage[] = {
    {'A', "TabPanel1:0", &Resources::Drop1, kImageHelp, false, kBlue, "Settings", 335, 55, false,
     {0, 6, 7, 8, 2, 3, 4, 5}, {1, 2, 3, 4, 0, 10, 14, 15, 16, 17}, kOptionsA},
    {'B', "TabPanel1:1", &Resources::Drop1, kImageHelp, true, kBlue, "Settings", 335, 100, false,
     {0, 6, 7, 8, 2, 3, 4, 5}, {1, 4, 5, 6, 0, 11, 17, 18, 19, 20}, kOptionsB},
    {'C', "TabPanel1:2", &Resources::Drop1, kImageHelp, true, kBlue, "Settings", 395, 100, false,
     {0, 6, 7, 8, 2, 3, 4, 5}, {1, 3, 4, 5, 0, 10, 17, 19, 20, 21}, kOptionsC},
    {'D', "TabPanel1:3", &Resources::Drop1, kImageHelp, true, kBlue, "Settings", 205, 100, false,
     {0, 6, 7, 8, 2, 3, 4, 5}, {1, 2, 3, 4, 0, 6, 8, 9, 10, 11}, kOptionsD},
    {'F', "TabPanel1:4", &Resources::Drop2, "Drag and drop a square-ratio (512 px) image file", true, kOrange,
     "Settings 1", 205, 100, true, {0, 6, 7, 8, 2, 3, 4, 5}, {1, 1, 2, 3, 0, 5, 8, 9, 10, 11}, kOptionsF},
    {'G', "TabPanel1:5", &Resources::Drop2, "Drag and drop a square-ratio (128 px) image file", true, kOrange,
     "Settings", 205, 100, false, {0, 6, 7, 8, 2, 3, 4, 5}, {1, 2, 3, 4, 0, 6, 8, 9, 10, 11}, kOptionsG},
    {'H', "TabPanel1:6", &Resources::Drop2, "Drag and drop a square-ratio (512 px) image file", true, kOrange,
     "Settings", 205, 100, false, {0, 6, 7, 8, 2, 3, 4, 5}, {1, 2, 3, 4, 0, 6, 8, 9, 10, 11}, kOptionsH},
};
const ToolPanel kSecondPage[] = {
    {'K', "TabPanel2:0", &Resources::Drop1, "Drag and drop one or more square-ratio image files", false, kBlue,
     "Settings", 205, 100, false, {0, 7, 8, 9, 1, 4, 5, 6}, {2, 2, 3, 4, 0, 6, 7, 9, 10, 11}, kOptionsK},
    {'J', "TabPanel2:1", &Resources::Drop2, "Drag and drop a square-ratio (128 px) image file", true, kOrange,
     "Settings", 205, 100, false, {0, 6, 7, 8, 1, 3, 4, 5}, {2, 2, 3, 4, 0, 5, 8, 9, 10, 11}, kOptionsJ},
    {'E', "TabPanel2:2", &Resources::Drop1, kImageHelp, false, kBlue, "Settings", 395, 100, false,
     {4, 3, 14, 15, 1, 5, 6, 7}, {2, 0, 1, 2, 6, 5, 7, 9, 10, 25}, kOptionsE},
};

// Generated names live as long as the table.
const char* intern(const QString& text)
{
    static std::deque<QByteArray> pool;
    pool.push_back(text.toUtf8());
    return pool.back().constData();
}

// The controls every tool's panel has, named after its letter, with its options placed
// after its destination controls.
void appendTool(std::vector<LayoutRow>& rows, const ToolPanel& t)
{
    const auto name = [&t](const char* stem) { return intern(QString::fromLatin1(stem) + t.letter + u'1'); };
    const bool first = QByteArray(t.page).startsWith("TabPanel1");
    const char* group = name("GroupBox");
    const char* radios = name("RadioButton");
    const auto& tab = t.tabTabs;
    const auto& in = t.groupTabs;

    rows.push_back({.name = name("Canvas"), .kind = K::DropArea, .parent = t.page, .left = 35, .top = 70,
                    .width = 144, .height = 144, .help = t.dropHelp, .enabled = t.dropEnabled,
                    .tabIndex = tab[0], .backdrop = t.dropPicture});
    rows.push_back({.name = group, .kind = K::GroupBox, .parent = t.page, .left = 190, .top = 55, .width = 555,
                    .height = t.groupHeight, .caption = t.groupCaption, .tabIndex = in[0]});
    rows.push_back({.name = radios, .kind = K::RadioButton, .parent = group, .left = 220, .top = 145,
                    .width = 100, .height = 20, .caption = "Same as file", .value = 1, .index = 1,
                    .tabIndex = in[1]});
    rows.push_back({.name = radios, .kind = K::RadioButton, .parent = group, .left = 220, .top = 120,
                    .width = 100, .height = 20, .caption = "Desktop", .index = 0, .tabIndex = in[2]});
    rows.push_back({.name = name("StaticText"), .kind = K::Label, .parent = group, .left = 205, .top = 90,
                    .width = 85, .height = 22, .caption = "Destination:", .tabIndex = in[3], .underline = true});
    rows.push_back({.name = name("DestField"), .kind = K::TextField, .parent = group, .left = 335, .top = 145,
                    .width = 130, .height = 22, .enabled = false, .tabIndex = in[4]});
    rows.push_back({.name = radios, .kind = K::RadioButton, .parent = group, .left = 335, .top = 120,
                    .width = t.elseWidth, .height = 20, .caption = "Else", .index = 2, .tabIndex = in[5]});
    rows.push_back({.name = intern(QStringLiteral("ValidCanvas%1").arg(t.letter) + u'4'), .kind = K::Canvas,
                    .parent = group, .left = 475, .top = 145, .width = 22, .height = 22, .tabIndex = in[6],
                    .backdrop = &Resources::NotOkay});
    rows.push_back({.name = name("SetButton"), .kind = K::PushButton, .parent = group, .left = 335, .top = 175,
                    .width = 50, .height = 20, .caption = "Set", .help = "Click to set an export destination folder",
                    .enabled = t.setAndDropEnabled, .tabIndex = in[7]});
    rows.push_back({.name = name("DropButton"), .kind = K::PushButton, .parent = group, .left = 459, .top = 175,
                    .width = 50, .height = 20, .caption = "Drop", .enabled = t.setAndDropEnabled,
                    .tabIndex = in[8]});
    rows.push_back({.name = name("OpenButton"), .kind = K::PushButton, .parent = group, .left = 397, .top = 175,
                    .width = 50, .height = 20, .caption = "Open", .enabled = false, .tabIndex = in[9]});
    rows.insert(rows.end(), t.options.begin(), t.options.end());

    rows.push_back({.name = name("ExportButton"), .kind = K::PushButton, .parent = t.page, .left = 60,
                    .top = 445, .width = 76, .height = 20,
                    .caption = intern(QStringLiteral("Export%1").arg(t.letter)), .visible = false,
                    .tabIndex = tab[4]});
    rows.push_back({.name = name("Timer"), .kind = K::Timer, .value = 500});
    rows.push_back({.name = name("SaveButton"), .kind = K::PushButton, .parent = t.page, .left = 352, .top = 460,
                    .width = 76, .height = 20, .caption = "Save", .help = "Click to save settings",
                    .tabIndex = tab[5]});
    rows.push_back({.name = name("LoadButton"), .kind = K::PushButton, .parent = t.page, .left = 440, .top = 460,
                    .width = 76, .height = 20, .caption = "Load", .visible = false, .tabIndex = tab[6]});
    rows.push_back({.name = name("LoadField"), .kind = K::HiddenField, .parent = t.page, .left = 528, .top = 460,
                    .width = 22, .height = 22, .visible = false, .align = kCentre, .tabIndex = tab[7]});
    // The second page's "Ready" stands a pixel to the right and its flag a pixel to the left.
    rows.push_back({.name = name("ReadyText"), .kind = K::Label, .parent = t.page, .left = first ? 57 : 58,
                    .top = 225, .width = 100, .height = 20, .caption = "Ready", .visible = false,
                    .textColor = t.readyColor, .align = kCentre, .tabIndex = tab[1]});
    rows.push_back({.name = name("ReadyField"), .kind = K::HiddenField, .parent = t.page,
                    .left = first ? 157 : 156, .top = 225, .width = 22, .height = 22, .visible = false,
                    .align = kCentre, .tabIndex = tab[2]});
    rows.push_back({.name = name("ReadyCanvas"), .kind = K::Canvas, .parent = t.page, .left = 35, .top = 225,
                    .width = 22, .height = 22, .tabIndex = tab[3]});
    rows.push_back({.name = name("DropTimer"), .kind = K::Timer, .value = 500});
}

bool carriesFont(ControlKind kind)
{
    switch (kind) {
    case K::Canvas:
    case K::DropArea:
    case K::Timer:
    case K::HttpSocket:
    case K::Toolbar:
        return false;
    default:
        return true;
    }
}

std::vector<LayoutRow> makeLayoutTable()
{
    std::vector<LayoutRow> rows(std::begin(kBeforePages), std::end(kBeforePages));
    for (const ToolPanel& tool : kFirstPage)
        appendTool(rows, tool);
    rows.insert(rows.end(), std::begin(kBetweenPages), std::end(kBetweenPages));
    for (const ToolPanel& tool : kSecondPage)
        appendTool(rows, tool);
    rows.insert(rows.end(), std::begin(kAfterPages), std::end(kAfterPages));

    // What every control of this window shares: the system font at 12 pixels, black text,
    // and visible text fields in the keyboard order.
    for (LayoutRow& row : rows) {
        if (carriesFont(row.kind) && row.fontPx == 0)
            row.fontPx = 12;
        if (row.kind == K::Label && row.textColor < 0)
            row.textColor = 0x000000;
        if (row.kind == K::TextField)
            row.tabStop = true;
    }
    return rows;
}

// ---- Event bindings.

enum class Event { Action, Change, SelChange, Open, DropObject };
using Handler = void (Window1::*)();
using DropHandler = void (Window1::*)(const QList<QUrl>&);

struct Binding {
    QString control;              // a radio array binds each of its three members
    Event event;
    Handler handler = nullptr;
    DropHandler dropHandler = nullptr;
};

// The handlers of one tool's common controls.
struct ToolHandlers {
    char letter;
    Handler open;
    DropHandler drop;
    Handler exportAction, readiness, radio, set, openButton, dropButton, dropTimer, save, load;
};

#define W1_TOOL_HANDLERS(L)                                                                          \
    ToolHandlers                                                                                     \
    {                                                                                                \
        #L[0], &Window1::Canvas##L##1_Open, &Window1::Canvas##L##1_DropObject,                       \
            &Window1::ExportButton##L##1_Action, &Window1::Timer##L##1_Action,                       \
            &Window1::RadioButton##L##1_Action, &Window1::SetButton##L##1_Action,                    \
            &Window1::OpenButton##L##1_Action, &Window1::DropButton##L##1_Action,                    \
            &Window1::DropTimer##L##1_Action, &Window1::SaveButton##L##1_Action,                     \
            &Window1::LoadButton##L##1_Action                                                        \
    }

const ToolHandlers kToolHandlers[] = {
    W1_TOOL_HANDLERS(A), W1_TOOL_HANDLERS(B), W1_TOOL_HANDLERS(C), W1_TOOL_HANDLERS(D), W1_TOOL_HANDLERS(F),
    W1_TOOL_HANDLERS(G), W1_TOOL_HANDLERS(H), W1_TOOL_HANDLERS(K), W1_TOOL_HANDLERS(J), W1_TOOL_HANDLERS(E),
};
#undef W1_TOOL_HANDLERS

const std::vector<Binding>& bindings()
{
    static const std::vector<Binding> list = [] {
        std::vector<Binding> b = {
            {"PrefButton1", Event::Action, &Window1::PrefButton1_Action},
            {"TabPanel1", Event::Change, &Window1::TabPanel1_Change},
            {"NextButton1", Event::Action, &Window1::NextButton1_Action},
            {"PreviousButton1", Event::Action, &Window1::PreviousButton1_Action},
            {"UpdateButton1", Event::Action, &Window1::UpdateButton1_Action},
            {"Timer1", Event::Action, &Window1::Timer1_Action},
            {"TabPanel2", Event::Change, &Window1::TabPanel2_Change},
            {"PopupMenuA1", Event::Change, &Window1::PopupMenuA1_Change},
            {"SizeFieldB1", Event::SelChange, &Window1::SizeFieldB1_SelChange},
            {"SizeFieldB2", Event::SelChange, &Window1::SizeFieldB2_SelChange},
            {"RotateFieldC1", Event::SelChange, &Window1::RotateFieldC1_SelChange},
            {"PopupMenuE2", Event::Change, &Window1::PopupMenuE2_Change},
            {"SizeFieldE2", Event::SelChange, &Window1::SizeFieldE2_SelChange},
            {"SizeFieldE1", Event::SelChange, &Window1::SizeFieldE1_SelChange},
        };
        for (const ToolHandlers& t : kToolHandlers) {
            const auto name = [&t](const char* stem) { return QString::fromLatin1(stem) + t.letter + u'1'; };
            b.push_back({name("Canvas"), Event::Open, t.open});
            b.push_back({name("Canvas"), Event::DropObject, nullptr, t.drop});
            b.push_back({name("ExportButton"), Event::Action, t.exportAction});
            b.push_back({name("Timer"), Event::Action, t.readiness});
            b.push_back({name("RadioButton"), Event::Action, t.radio});
            b.push_back({name("SetButton"), Event::Action, t.set});
            b.push_back({name("OpenButton"), Event::Action, t.openButton});
            b.push_back({name("DropButton"), Event::Action, t.dropButton});
            b.push_back({name("DropTimer"), Event::Action, t.dropTimer});
            b.push_back({name("SaveButton"), Event::Action, t.save});
            b.push_back({name("LoadButton"), Event::Action, t.load});
        }
        return b;
    }();
    return list;
}

} // namespace

Window1& Window1::instance()
{
    if (!theWindow)
        theWindow = new Window1;
    return *theWindow;
}

bool Window1::exists()
{
    return theWindow != nullptr;
}

void Window1::destroyForTesting()
{
    delete theWindow;
    theWindow = nullptr;
}

std::span<const LayoutRow> Window1::layoutTable()
{
    static const std::vector<LayoutRow> table = makeLayoutTable();
    return table;
}

Window1::Window1()
{
    setAttribute(Qt::WA_QuitOnClose, true);
    m_content = new BackdropWidget(this);
    m_content->setFixedSize(780, 540);
    setCentralWidget(m_content);
    Layout();
    CreateControls();
    bindEvents();
    AddMenuHandlers();
    // Every timer runs from here on; none fires before the event loop turns.
    for (QObject* o : std::as_const(m_controls))
        if (auto* timer = qobject_cast<QTimer*>(o))
            timer->start();
}

Window1::~Window1()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void Window1::Layout()
{
    m_content->setBackdrop(Resources::Background1());
    MenuBar1::instance().attachTo(this);
    // A document window that can be closed and minimised, but neither resized nor zoomed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Window1::CreateControls()
{
    const auto makeOther = [this](const LayoutRow& s) -> QObject* {
        if (s.kind == ControlKind::HttpSocket)
            return new platform::HttpClient(this);
        // The toolbar lives in the window's toolbar area, hidden until the window opens.
        auto* bar = new ::Toolbar1(this);
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible(s.visible);
        bar->toggleViewAction()->setEnabled(false);
        return bar;
    };
    m_controls = buildControls(m_content, layoutTable(), makeOther);
    takeControls();
    TabPanel1->move(800, TabPanel1->y());
}

void Window1::takeControls()
{
    const auto take = [this](auto*& member, const QString& name) {
        member = qobject_cast<std::remove_reference_t<decltype(*member)>*>(m_controls.value(name));
        Q_ASSERT_X(member, "Window1", qPrintable(name));
    };
    const auto takeArray = [this](std::array<QRadioButton*, 3>& members, const char* name) {
        for (int i = 0; i < 3; ++i) {
            members[i] = qobject_cast<QRadioButton*>(m_controls.value(elementKey(name, i)));
            Q_ASSERT_X(members[i], "Window1", name);
        }
    };
#define W1_TAKE(member) take(member, QStringLiteral(#member))
#define W1_TAKE_TOOL(L)                                                                                    \
    W1_TAKE(Canvas##L##1);                                                                                 \
    W1_TAKE(ReadyText##L##1);                                                                              \
    W1_TAKE(ReadyField##L##1);                                                                             \
    W1_TAKE(ReadyCanvas##L##1);                                                                            \
    W1_TAKE(ExportButton##L##1);                                                                           \
    W1_TAKE(Timer##L##1);                                                                                  \
    W1_TAKE(GroupBox##L##1);                                                                               \
    W1_TAKE(StaticText##L##1);                                                                             \
    takeArray(RadioButton##L##1, "RadioButton" #L "1");                                                    \
    W1_TAKE(DestField##L##1);                                                                              \
    W1_TAKE(ValidCanvas##L##4);                                                                            \
    W1_TAKE(SetButton##L##1);                                                                              \
    W1_TAKE(OpenButton##L##1);                                                                             \
    W1_TAKE(DropButton##L##1);                                                                             \
    W1_TAKE(DropTimer##L##1);                                                                              \
    W1_TAKE(SaveButton##L##1);                                                                             \
    W1_TAKE(LoadButton##L##1);                                                                             \
    W1_TAKE(LoadField##L##1)

    W1_TAKE(UpdateCheck);
    W1_TAKE(StaticText1);
    W1_TAKE(PrefButton1);
    W1_TAKE(WinFieldA);
    W1_TAKE(TopField1);
    W1_TAKE(LeftField1);
    W1_TAKE(TabPanel1);
    W1_TAKE(CanvasD2);
    W1_TAKE(NextButton1);
    W1_TAKE(PreviousButton1);
    W1_TAKE(UpdateButton1);
    W1_TAKE(CanvasE3);
    W1_TAKE(WinField2);
    W1_TAKE(Timer1);
    W1_TAKE(MasterField1);
    W1_TAKE(StaticText2);
    W1_TAKE(Listbox1);
    W1_TAKE(TabPanel2);
    W1_TAKE(WinField3a);
    W1_TAKE(WinField3b);
    W1_TAKE(Toolbar1);
    W1_TAKE(WinField3c);
    W1_TAKE(WinField1);

    W1_TAKE_TOOL(A);
    W1_TAKE_TOOL(B);
    W1_TAKE_TOOL(C);
    W1_TAKE_TOOL(D);
    W1_TAKE_TOOL(F);
    W1_TAKE_TOOL(G);
    W1_TAKE_TOOL(H);
    W1_TAKE_TOOL(K);
    W1_TAKE_TOOL(J);
    W1_TAKE_TOOL(E);

    W1_TAKE(StaticTextA2);
    W1_TAKE(StaticTextA3);
    W1_TAKE(StaticTextA31);
    W1_TAKE(SurfixFieldA1);
    W1_TAKE(PopupMenuA1);
    W1_TAKE(PopupMenuA2);
    W1_TAKE(ValidCanvasA1);
    W1_TAKE(ValidCanvasA2);
    W1_TAKE(ValidCanvasA3);
    W1_TAKE(StaticTextB2);
    W1_TAKE(StaticTextB3);
    W1_TAKE(StaticTextB4);
    W1_TAKE(StaticTextB5);
    W1_TAKE(StaticTextB6);
    W1_TAKE(SurfixFieldB1);
    W1_TAKE(SizeFieldB1);
    W1_TAKE(SizeFieldB2);
    W1_TAKE(PopupMenuB1);
    W1_TAKE(ValidCanvasB1);
    W1_TAKE(ValidCanvasB2);
    W1_TAKE(ValidCanvasB3);
    W1_TAKE(StaticTextC2);
    W1_TAKE(StaticTextC3);
    W1_TAKE(StaticTextC4);
    W1_TAKE(StaticTextC5);
    W1_TAKE(StaticTextC6);
    W1_TAKE(SurfixFieldC1);
    W1_TAKE(RotateFieldC1);
    W1_TAKE(PopupMenuC1);
    W1_TAKE(PopupMenuC2);
    W1_TAKE(ValidCanvasC1);
    W1_TAKE(ValidCanvasC2);
    W1_TAKE(ValidCanvasC3);
    W1_TAKE(ValidCanvasC5);
    W1_TAKE(StaticTextD2);
    W1_TAKE(SurfixFieldD1);
    W1_TAKE(ValidCanvasD3);
    W1_TAKE(StaticTextF3);
    W1_TAKE(StaticTextG2);
    W1_TAKE(StaticTextH2);
    W1_TAKE(StaticTextK2);
    W1_TAKE(StaticTextJ2);
    W1_TAKE(PopupMenuF1);
    W1_TAKE(IconFieldG1);
    W1_TAKE(IconFieldH1);
    W1_TAKE(IconFieldK1);
    W1_TAKE(FolderFieldJ1);
    W1_TAKE(ValidCanvasF3);
    W1_TAKE(ValidCanvasG3);
    W1_TAKE(ValidCanvasH3);
    W1_TAKE(ValidCanvasK3);
    W1_TAKE(ValidCanvasJ3);
    W1_TAKE(StaticTextE2);
    W1_TAKE(StaticTextE3);
    W1_TAKE(StaticTextE4);
    W1_TAKE(StaticTextE5);
    W1_TAKE(StaticTextE6);
    W1_TAKE(StaticTextE6a);
    W1_TAKE(SurfixFieldE1);
    W1_TAKE(SizeFieldE1);
    W1_TAKE(SizeFieldE2);
    W1_TAKE(PopupMenuE1);
    W1_TAKE(PopupMenuE2);
    W1_TAKE(PopupMenuE3);
    W1_TAKE(ValidCanvasE1);
    W1_TAKE(ValidCanvasE2);
    W1_TAKE(ValidCanvasE3);
    W1_TAKE(ValidCanvasE5);
    W1_TAKE(ValidCanvasE6);
    W1_TAKE(CanvasE2);
#undef W1_TAKE_TOOL
#undef W1_TAKE
}

void Window1::bindEvents()
{
    for (const Binding& b : bindings()) {
        QObject* target = m_controls.value(b.control);
        const Handler h = b.handler;
        const auto run = [this, h] {
            ++m_eventsHandled;
            (this->*h)();
        };
        switch (b.event) {
        case Event::Action:
            if (auto* button = qobject_cast<PushButton*>(target)) {
                connect(button, &QAbstractButton::clicked, this, run);
            } else if (auto* timer = qobject_cast<QTimer*>(target)) {
                connect(timer, &QTimer::timeout, this, run);
            } else {
                // A radio array: each member runs the array's one handler when it becomes
                // the chosen one, whether the user or code chose it.
                for (int i = 0; i < 3; ++i) {
                    auto* radio = qobject_cast<QRadioButton*>(m_controls.value(elementKey(qPrintable(b.control), i)));
                    Q_ASSERT_X(radio, "Window1::bindEvents", qPrintable(b.control));
                    connect(radio, &QAbstractButton::toggled, this, [run](bool on) {
                        if (on)
                            run();
                    });
                }
            }
            break;
        case Event::Change:
            if (auto* menu = qobject_cast<QComboBox*>(target))
                connect(menu, &QComboBox::currentIndexChanged, this, run);
            else if (auto* tabs = qobject_cast<QTabWidget*>(target))
                connect(tabs, &QTabWidget::currentChanged, this, run);
            else
                Q_ASSERT_X(false, "Window1::bindEvents", qPrintable(b.control));
            break;
        case Event::SelChange: {
            auto* field = qobject_cast<QLineEdit*>(target);
            Q_ASSERT_X(field, "Window1::bindEvents", qPrintable(b.control));
            connect(field, &QLineEdit::cursorPositionChanged, this, run);
            break;
        }
        case Event::Open: {
            auto* canvas = qobject_cast<DropCanvas*>(target);
            Q_ASSERT_X(canvas, "Window1::bindEvents", qPrintable(b.control));
            connect(canvas, &DropCanvas::Open, this, run);
            break;
        }
        case Event::DropObject: {
            auto* canvas = qobject_cast<DropCanvas*>(target);
            Q_ASSERT_X(canvas, "Window1::bindEvents", qPrintable(b.control));
            const DropHandler d = b.dropHandler;
            connect(canvas, &DropCanvas::DropObject, this, [this, d](const QList<QUrl>& files) {
                ++m_eventsHandled;
                (this->*d)(files);
            });
            break;
        }
        }
    }
    connect(Toolbar1, &QToolBar::actionTriggered, this, [this](QAction* item) {
        ++m_eventsHandled;
        Toolbar1_Action(item);
    });
    connect(UpdateCheck, &platform::HttpClient::error, this, [this](int code) {
        ++m_eventsHandled;
        UpdateCheck_Error(code);
    });
    connect(UpdateCheck, &platform::HttpClient::pageReceived, this,
            [this](const QString& url, int status, const QList<QPair<QString, QString>>& headers,
                   const QString& content) {
                ++m_eventsHandled;
                UpdateCheck_PageReceived(url, status, headers, content);
            });
    bindLinkEvents();
}

void Window1::AddMenuHandlers()
{
    using MenuHandler = bool (Window1::*)();
    const std::pair<const char*, MenuHandler> handlers[] = {
        {"FileQuit", &Window1::_FileQuit_Action},
        {"HelpAbout", &Window1::_HelpAbout_Action},
        {"HelpGuide", &Window1::_HelpGuide_Action},
        {"HelpSupport", &Window1::_HelpSupport_Action},
        {"HelpDownload", &Window1::_HelpDownload_Action},
        {"HelpCheckUpdate", &Window1::_HelpCheckUpdate_Action},
        {"HelpPrefs", &Window1::_HelpPrefs_Action},
        {"HelpWeb", &Window1::_HelpWeb_Action},
        {"HelpMail", &Window1::_HelpMail_Action},
        {"HelpHistory", &Window1::_HelpHistory_Action},
        {"FileInfo", &Window1::_FileInfo_Action},
    };
    for (const auto& [name, handler] : handlers)
        addMenuHandler(QString::fromLatin1(name), [this, h = handler] { return (this->*h)(); });
}

bool Window1::pageShown() const
{
    return TabPanel1->x() == 10 || TabPanel2->x() == 10;
}

void Window1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The controls' Open events come once, when the window first opens, after it is built.
    if (m_controlsOpened)
        return;
    m_controlsOpened = true;
    for (const LayoutRow& row : layoutTable())
        if (row.kind == ControlKind::DropArea)
            static_cast<DropCanvas*>(m_controls.value(QString::fromLatin1(row.name)))->raiseOpen();
}

void Window1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (m_opened)
        Event_Moved();
}

void Window1::closeEvent(QCloseEvent* event)
{
    // A batch waiting in a yield stops after the file in hand.
    if (Batch::running())
        Batch::cancel();
    Event_Close();
    event->accept();
}
