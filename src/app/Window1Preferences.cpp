// The main window's side of the preferences: the Preferences command, the developer
// link, and saving the preferences when the run ends.
#include "mainwindow/Window1.h"

void Window1::Event_Close()
{
}

bool Window1::_FileQuit_Action()
{
    return false;
}

void Window1::PrefButton1_Action()
{
}

void Window1::StaticText1_MouseDown()
{
}

void Window1::StaticText1_MouseEnter()
{
}

void Window1::StaticText1_MouseExit()
{
}

void Window1::bindLinkEvents()
{
}
