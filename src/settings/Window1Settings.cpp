// The main window's side of the tool settings: the settings cache and the loads.
#include "mainwindow/Window1.h"

void Window1::UpdateButton1_Action()
{
    // Refills the settings cache from the database.
}

void Window1::LoadButtonA1_Action()
{
}

void Window1::LoadButtonK1_Action()
{
}

void Window1::TabPanel1_Change()
{
}

void Window1::TabPanel2_Change()
{
}
