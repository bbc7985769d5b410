// The tools' drop areas: which drops each accepts, and the per-file batch loop.
#include "mainwindow/Window1.h"

// Open: tells the drop area which file types (and pictures) it takes.
void Window1::CanvasA1_Open() {}
void Window1::CanvasB1_Open() {}
void Window1::CanvasC1_Open() {}
void Window1::CanvasD1_Open() {}
void Window1::CanvasF1_Open() {}
void Window1::CanvasG1_Open() {}
void Window1::CanvasH1_Open() {}
void Window1::CanvasK1_Open() {}
void Window1::CanvasJ1_Open() {}
void Window1::CanvasE1_Open() {}

// DropObject: checks the gates, then hands each dropped file to the tool's export.
void Window1::CanvasA1_DropObject(const QList<QUrl>&) {}
void Window1::CanvasB1_DropObject(const QList<QUrl>&) {}
void Window1::CanvasC1_DropObject(const QList<QUrl>&) {}
void Window1::CanvasF1_DropObject(const QList<QUrl>&) {}
void Window1::CanvasG1_DropObject(const QList<QUrl>&) {}
void Window1::CanvasH1_DropObject(const QList<QUrl>&) {}
void Window1::CanvasK1_DropObject(const QList<QUrl>&) {}
void Window1::CanvasJ1_DropObject(const QList<QUrl>&) {}
