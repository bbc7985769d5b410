#pragma once
#include "platform/Sound.h"

#include <QImage>
#include <memory>

// The application's pictures and its sound, each loaded from the resource folder on its
// first request and kept for the run. A picture that did not load is looked for again at
// the next request; the sound is looked for once.
class Resources {
public:
    // Pictures: nullptr when the file is missing or holds no picture.
    static const QImage* Background0();
    static const QImage* Background1();
    static const QImage* Background3a();
    static const QImage* prefs();
    static const QImage* ToolHome();
    static const QImage* ToolInfo();
    static const QImage* Stamp();
    static const QImage* Icon_128();
    static const QImage* Drop1();
    static const QImage* Drop2();
    static const QImage* NotOkay();
    static const QImage* LGreen();
    static const QImage* LRed();
    static const QImage* CropTL();
    static const QImage* CropTR();
    static const QImage* CropBL();
    static const QImage* CropBR();
    static const QImage* Position1();
    static const QImage* Position2();
    static const QImage* Position3();
    static const QImage* Position4();
    // The completion sound, or nullptr.
    static std::shared_ptr<platform::Sound> KeenBell13();

    // For tests: how often a resource file was opened, and a fresh start.
    static int readsOf(const QString& fileName);
    static void resetForTesting();
};
