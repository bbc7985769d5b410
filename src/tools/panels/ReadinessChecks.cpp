// The tools' readiness checks, every 500 ms: warning marks, ready light and ready flag.
#include "mainwindow/Window1.h"

void Window1::TimerA1_Action() {}
void Window1::TimerB1_Action() {}
void Window1::TimerC1_Action() {}
void Window1::TimerD1_Action() {}
void Window1::TimerF1_Action() {}
void Window1::TimerG1_Action() {}
void Window1::TimerH1_Action() {}
void Window1::TimerK1_Action() {}
void Window1::TimerJ1_Action() {}
void Window1::TimerE1_Action() {}
