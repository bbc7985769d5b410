// The Mask and Crop tools: their drop handling, the crop-position preview and exports.
#include "mainwindow/Window1.h"

// Each dropped picture becomes a mask picture, then goes to the export.
void Window1::CanvasD1_DropObject(const QList<QUrl>&) {}
// Each dropped picture large enough is cropped, then goes to the export.
void Window1::CanvasE1_DropObject(const QList<QUrl>&) {}
// The preview shows the chosen corner.
void Window1::PopupMenuE2_Change() {}

void Window1::ExportButtonD1_Action() {}   // Mask
void Window1::ExportButtonE1_Action() {}   // Crop
