#pragma once
#include <QString>

#include <functional>

// Closing the auxiliary windows (About, Get Info, the three stamp windows) from the main
// window's commands. Each call closes its window, running the window's Close event (which
// sets its open-window flag to "0") before it returns; callers test the flags first.
namespace AuxiliaryWindows {

void closeAboutWindow();         // AboutWindow, flag Window1.WinFieldA
void closeGetInfoWindow();       // Window2, flag Window1.WinField2
void closeGraphicViewer();       // Window3a, flag Window1.WinField3a
void closePropertiesPalette();   // Window3b, flag Window1.WinField3b
void closeBatchStampWindow();    // Window3c, flag Window1.WinField3c

// Closes, in this order, the About window, the Get Info window (only when `getInfoToo`),
// the Graphic Viewer, the Properties palette and the batch stamp window: each one whose
// open-window flag on the main window reads "1", each flag read after the closes before
// it (closing the viewer also closes the palette).
void closeOpenWindows(bool getInfoToo);

// A test's stand-in, called in place of every close with the window's class name
// ("AboutWindow", "Window2", "Window3a", "Window3b", "Window3c") on each close.
void setStandInForTesting(std::function<void(const QString& window)> standIn);

} // namespace AuxiliaryWindows
