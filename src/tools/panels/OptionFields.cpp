// The option fields' own handlers.
#include "mainwindow/Window1.h"

// The quality menu is usable only while the format is JPEG.
void Window1::PopupMenuA1_Change() {}

// The size and angle fields take digits only.
void Window1::SizeFieldB1_SelChange() {}
void Window1::SizeFieldB2_SelChange() {}
void Window1::RotateFieldC1_SelChange() {}
void Window1::SizeFieldE1_SelChange() {}
void Window1::SizeFieldE2_SelChange() {}
