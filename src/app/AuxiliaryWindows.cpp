/*
 * Closes the auxiliary windows by name through one helper. A test can replace the real closes with
 * a single callback that receives each window's class name. closeOpenWindows reads each open flag
 * on the main window just before deciding on that window's close.
 */
#include "app/AuxiliaryWindows.h"

#include "app/AboutWindow.h"
#include "app/Window2.h"
#include "mainwindow/Window1.h"
#include "stamp/Window3a.h"
#include "stamp/Window3b.h"
#include "stamp/Window3c.h"

namespace AuxiliaryWindows {

namespace {
// A function-local static: empty until a test sets it, then kept until it is replaced.
std::function<void(const QString&)>& standIn()
{
    static std::function<void(const QString&)> f;
    return f;
}

// A test's stand-in takes every close; otherwise the real window closes, where it exists.
void closeWindow(const char* name, void (*close)())
{
    if (standIn())
        standIn()(QString::fromLatin1(name));
    else
        close();
}
} // namespace

void closeAboutWindow() { closeWindow("AboutWindow", &AboutWindow::closeWindow); }
void closeGetInfoWindow() { closeWindow("Window2", &Window2::closeWindow); }
void closeGraphicViewer() { closeWindow("Window3a", &Window3a::closeWindow); }
void closePropertiesPalette() { closeWindow("Window3b", &Window3b::closeWindow); }
void closeBatchStampWindow() { closeWindow("Window3c", &Window3c::closeWindow); }

// Each flag is read only when its turn comes, so a close earlier in the list can reset a later
// window's flag to "0", and that window is then skipped.
void closeOpenWindows(bool getInfoToo)
{
    const Window1& main = Window1::instance();
    const auto open = [](const HiddenField* flag) { return flag->text() == QLatin1String("1"); };
    if (open(main.WinFieldA))
        closeAboutWindow();
    if (getInfoToo && open(main.WinField2))
        closeGetInfoWindow();
    if (open(main.WinField3a))
        closeGraphicViewer();
    if (open(main.WinField3b))
        closePropertiesPalette();
    if (open(main.WinField3c))
        closeBatchStampWindow();
}

void setStandInForTesting(std::function<void(const QString&)> f)
{
    standIn() = std::move(f);
}

} // namespace AuxiliaryWindows
