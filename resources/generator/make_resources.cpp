// Placeholder: writes plain pictures until the artwork lands.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QFile>
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString out = app.arguments().value(1);
    QDir().mkpath(out);
    const char* names[] = {"Background0.png","Background1.png","Background3a.png","prefs.png","prefs_mask.jpg",
        "ToolHome.png","ToolHome_mask.jpg","ToolInfo.png","ToolInfo_mask.jpg","Stamp.png","Stamp_mask.jpg",
        "Icon_128.png","Icon_128_mask.jpg","Drop1.png","Drop1_mask.jpg","Drop2.png","Drop2_mask.jpg",
        "NotOkay.png","NotOkay_mask.jpg","LGreen.tif","LRed.tif","CropTL.jpg","CropTR.jpg","CropBL.jpg",
        "CropBR.jpg","Position1.png","Position2.png","Position3.png","Position4.png"};
    for (const char* n : names) {
        QImage img(32, 32, QImage::Format_RGB32);
        img.fill(Qt::gray);
        img.save(out + "/" + n);
    }
    QFile wav(out + "/KeenBell13.wav");
    wav.open(QIODevice::WriteOnly);
    return 0;
}
