#include "mainwindow/Controls.h"

#include <QPainter>

void BackdropWidget::setBackdrop(const QImage* picture)
{
    m_backdrop = picture;
    update();
}

void BackdropWidget::paintEvent(QPaintEvent*)
{
    if (!m_backdrop)
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), *m_backdrop);
}
