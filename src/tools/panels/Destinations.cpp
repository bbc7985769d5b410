// The tools' destination choice: "Desktop", "Same as file" or a chosen folder.
#include "mainwindow/Window1.h"

// The radio array: "Set" is usable only while "Else" is chosen.
void Window1::RadioButtonA1_Action() {}
void Window1::RadioButtonB1_Action() {}
void Window1::RadioButtonC1_Action() {}
void Window1::RadioButtonD1_Action() {}
void Window1::RadioButtonF1_Action() {}
void Window1::RadioButtonG1_Action() {}
void Window1::RadioButtonH1_Action() {}
void Window1::RadioButtonK1_Action() {}
void Window1::RadioButtonJ1_Action() {}
void Window1::RadioButtonE1_Action() {}

// "Set": asks for the "Else" folder.
void Window1::SetButtonA1_Action() {}
void Window1::SetButtonB1_Action() {}
void Window1::SetButtonC1_Action() {}
void Window1::SetButtonD1_Action() {}
void Window1::SetButtonF1_Action() {}
void Window1::SetButtonG1_Action() {}
void Window1::SetButtonH1_Action() {}
void Window1::SetButtonK1_Action() {}
void Window1::SetButtonJ1_Action() {}
void Window1::SetButtonE1_Action() {}

// "Open": reveals the chosen folder.
void Window1::OpenButtonA1_Action() {}
void Window1::OpenButtonB1_Action() {}
void Window1::OpenButtonC1_Action() {}
void Window1::OpenButtonD1_Action() {}
void Window1::OpenButtonF1_Action() {}
void Window1::OpenButtonG1_Action() {}
void Window1::OpenButtonH1_Action() {}
void Window1::OpenButtonK1_Action() {}
void Window1::OpenButtonJ1_Action() {}
void Window1::OpenButtonE1_Action() {}

// "Drop": empties the path field.
void Window1::DropButtonA1_Action() {}
void Window1::DropButtonB1_Action() {}
void Window1::DropButtonC1_Action() {}
void Window1::DropButtonD1_Action() {}
void Window1::DropButtonF1_Action() {}
void Window1::DropButtonG1_Action() {}
void Window1::DropButtonH1_Action() {}
void Window1::DropButtonK1_Action() {}
void Window1::DropButtonJ1_Action() {}
void Window1::DropButtonE1_Action() {}

// Every 500 ms: "Open" and "Drop" follow whether the path field names a folder.
void Window1::DropTimerA1_Action() {}
void Window1::DropTimerB1_Action() {}
void Window1::DropTimerC1_Action() {}
void Window1::DropTimerD1_Action() {}
void Window1::DropTimerF1_Action() {}
void Window1::DropTimerG1_Action() {}
void Window1::DropTimerH1_Action() {}
void Window1::DropTimerK1_Action() {}
void Window1::DropTimerJ1_Action() {}
void Window1::DropTimerE1_Action() {}
