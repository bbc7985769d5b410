// The exports that run the command-line image tool: one source file per push.
#include "mainwindow/Window1.h"

void Window1::ExportButtonA1_Action() {}   // Format
void Window1::ExportButtonB1_Action() {}   // Resize
void Window1::ExportButtonC1_Action() {}   // Flip/Rotate
void Window1::ExportButtonF1_Action() {}   // Sqr512: five square sizes
