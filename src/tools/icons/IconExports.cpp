// The icon, favourite-icon and TIFF-extraction exports: one source file per push.
#include "mainwindow/Window1.h"

void Window1::ExportButtonG1_Action() {}   // Icon128
void Window1::ExportButtonH1_Action() {}   // Icon512
void Window1::ExportButtonK1_Action() {}   // FavIcon
void Window1::ExportButtonJ1_Action() {}   // xTiff
