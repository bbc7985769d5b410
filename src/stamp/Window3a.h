#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"
#include "stamp/StampDrawing.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QUrl>

// The Graphic Viewer of the stamp tool: a resizable window whose one canvas shows a
// sample picture dropped on it, with the stamp the Properties palette describes drawn
// over it. It takes each new sample's size, reports its size to the palette, and closing
// it closes the palette and brings the main window back. One instance at a time, built
// and opened on first reach; closing it destroys it and its sample.
class Window3a : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The open viewer; builds and opens one when there is none.
    static Window3a& instance();
    static bool exists();
    // Opens the viewer (building it when needed) and brings it to the front.
    static void showWindow();
    // Closes the viewer when there is one; its Close event runs before this returns.
    static void closeWindow();
    // Tests: drops the viewer at once, running no event.
    static void destroyForTesting();
    // Tests: waits until no sample is being read on its thread (false when the time ran out).
    static bool waitForReadsForTesting(int timeoutMs);

    // Between the palette's bottom edge and the viewer's Top: the viewer's title bar.
    static constexpr int PaletteGap = 26;

    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }
    // The content's size: the canvas fills it.
    int Width() const;
    int Height() const;
    // Sets the content's width or height (from 128 up to what the screen has room for, at
    // most 32000), then writes the size the viewer took into the palette's dimension fields.
    void setContentWidth(int width);
    void setContentHeight(int height);
    // Gives the content a picture's size, or where the screen has no room for it, the
    // largest size of the picture's shape that fits; then reports it as above.
    void fitContentTo(QSize picture);
    // Keeps the viewer on its screen; with the palette open, places the two by the rule that
    // leaves both title bars and the viewer's menu bar in view where the screen has room.
    void standWithPalette();

    DropCanvas* Canvas1 = nullptr;

    // The sample picture; null until one was dropped.
    const QImage& sample() const { return m_sample; }
    // A sample larger than the viewer's screen is shown from this copy, reduced to fit the
    // screen's available area in its pixels; null for one that fits.
    const QImage& screenCopy() const { return m_screenCopy; }
    // What the canvas shows now: the sample (or the empty viewer's picture), with the
    // stamp when one is drawn, at the canvas's size. A sample larger than the canvas is
    // shown whole, scaled down to fit.
    QImage shownPicture() const;
    // Whether a dropped sample is still being read.
    bool isReading() const { return m_reading != 0; }

    // The preview: the canvas shows its picture again with this stamp drawn over it, at
    // the canvas's present size; on a sample shown scaled down, the stamp is drawn at the
    // sample's full size first, as the batch draws it (on a sample larger than the screen,
    // on the part of it the stamp covers, laid into the screen's copy).
    void drawStamp(const Stamp::Settings& settings);

    void Canvas1_Open();
    void Canvas1_DropObject(const QList<QUrl>& files);
    void Event_Open();
    void Event_Resized();
    void Event_Resizing();
    void Event_Close();
    void Event_EnableMenuItems() override;
    bool _FileSave_Action();
    bool _FileClose_Action();
    void AddMenuHandlers();

signals:
    // A dropped sample was read and taken, or found unreadable.
    void sampleSettled();
    // A read that a newer drop superseded ended (`why`: that it was stopped, or why it
    // failed; empty when it read the picture). Its picture is not taken.
    void readSuperseded(const QString& why);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Window3a();
    ~Window3a() override;
    void Layout();
    void CreateControls();
    const QImage* backdrop() const;
    QSize largestContent() const;
    void resizeContent(QSize content);
    bool sampleShrunk() const;
    void refit();
    void reportSize();
    void takeSample(quint64 drop, const QImage& picture, const QImage& screenCopy, const QString& why,
                    const QString& refusal);
    QImage stampedScreenCopy(const Stamp::Settings& settings) const;
    void closeSteps();

    QImage m_sample;
    QImage m_screenCopy;       // the sample reduced to the screen, while it is larger
    QImage m_fitted;           // the sample scaled down to the canvas, while it is larger
    QImage m_stamped;          // the canvas's picture with the stamp over it
    Stamp::Settings m_stampedWith;
    quint64 m_reading = 0;     // the drop being read, 0 for none
    bool m_closed = false;
};
