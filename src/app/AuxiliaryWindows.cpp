#include "app/AuxiliaryWindows.h"

#include "app/AboutWindow.h"
#include "app/Window2.h"

namespace AuxiliaryWindows {

namespace {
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
    else if (close)
        close();
}
} // namespace

void closeAboutWindow() { closeWindow("AboutWindow", &AboutWindow::closeWindow); }
void closeGetInfoWindow() { closeWindow("Window2", &Window2::closeWindow); }
// The stamp tool's windows come with the stamp tool.
void closeGraphicViewer() { closeWindow("Window3a", nullptr); }
void closePropertiesPalette() { closeWindow("Window3b", nullptr); }
void closeBatchStampWindow() { closeWindow("Window3c", nullptr); }

void setStandInForTesting(std::function<void(const QString&)> f)
{
    standIn() = std::move(f);
}

} // namespace AuxiliaryWindows
