// The folder dialog as the app builds it (never shown modally here), and the message
// that does not wait, over the window it speaks for.
#include "support/TestMain.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include <map>
#include <memory>

namespace {

// The request of the Preferences window's "Set" button.
platform::FolderRequest setButtonRequest()
{
    return {
        .title = QStringLiteral("Seleting a default export folder..."),
        .prompt = QStringLiteral("The export destination will automatically point to this folder"),
        .actionCaption = QStringLiteral("Select"),
        .initialFolder = testsupport::home(),
    };
}

QStringList labelTexts(const QWidget& w)
{
    QStringList texts;
    for (const QLabel* label : w.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

class TestPlatformDialogs : public QObject {
    Q_OBJECT
private slots:
    void theFolderDialogShowsEveryText()
    {
        const platform::FolderRequest request = setButtonRequest();
        QFileDialog dialog;
        platform::prepareFolderDialog(dialog, request);
        QCOMPARE(dialog.windowTitle(), request.title);
        QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
        QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(QDir(dialog.directory()).absolutePath(), QDir(request.initialFolder).absolutePath());
        QCOMPARE(dialog.labelText(QFileDialog::Accept), request.actionCaption);
        // The dialog's own "Look in:" stays; the prompt has a line of its own.
        QCOMPARE(dialog.labelText(QFileDialog::LookIn), QFileDialog().labelText(QFileDialog::LookIn));
        QVERIFY(labelTexts(dialog).contains(request.prompt));
    }

    // With the prompt, the folder box is as wide as without it.
    void thePromptLeavesTheFolderBoxWhole()
    {
        platform::FolderRequest request = setButtonRequest();
        QFileDialog dialog;
        platform::prepareFolderDialog(dialog, request);
        request.prompt.clear();
        QFileDialog plain;
        platform::prepareFolderDialog(plain, request);
        for (QFileDialog* d : {&dialog, &plain}) {
            d->resize(700, 450);
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
        }
        const auto* lookIn = dialog.findChild<QComboBox*>("lookInCombo");
        const auto* plainLookIn = plain.findChild<QComboBox*>("lookInCombo");
        QVERIFY(lookIn && plainLookIn);
        QCOMPARE(lookIn->width(), plainLookIn->width());
        const auto prompts = dialog.findChildren<QLabel*>();
        const auto shown = std::find_if(prompts.begin(), prompts.end(), [&](const QLabel* label) {
            return label->text() == setButtonRequest().prompt;
        });
        QVERIFY(shown != prompts.end());
        QVERIFY((*shown)->isVisible());
        QVERIFY(dialog.rect().contains((*shown)->geometry()));
    }

    // After a drop from another program no window of the app is active: the box is still
    // the window's own (its transient parent, which the window manager keeps it above),
    // shown without blocking the window, and gone once its OK is pressed.
    void aNoticeStaysAboveItsWindow()
    {
        QWidget window;
        QWidget* area = new QWidget(&window);   // the drop area the notice is asked from
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());

        platform::SystemDialogs().notice(QStringLiteral("This file was not taken"), QString(), area);
        const QPointer<QMessageBox> box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isWindow() && box->isVisible());
        QCOMPARE(box->parentWidget(), &window);
        QVERIFY(box->windowHandle() && window.windowHandle());
        QCOMPARE(box->windowHandle()->transientParent(), window.windowHandle());
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(box->text(), QStringLiteral("This file was not taken"));

        box->button(QMessageBox::Ok)->click();
        QVERIFY(box->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!box);   // deleted once closed
    }

    // The stamp tool and Preferences hide the main window while they are shown: the box
    // asked from the main window goes over the window shown in its place (the stamp
    // tool's viewer, also when its palette shows last), and back over the main window
    // when that returns; over a hidden window while nothing else is shown. It stays
    // shown, where it stood, and blocks nothing; OK still closes it.
    void aNoticeFollowsTheWindowShown_data()
    {
        QTest::addColumn<QStringList>("steps");   // "+name" shows a window, "-name" hides it
        QTest::addColumn<QStringList>("over");    // the box's transient parent after each
        QTest::newRow("the stamp tool") << QStringList{"-main", "+viewer", "+palette", "+main", "-palette", "-viewer"}
                                        << QStringList{"main", "viewer", "viewer", "main", "main", "main"};
        QTest::newRow("Preferences") << QStringList{"-main", "+prefs", "+main", "-prefs"}
                                     << QStringList{"main", "prefs", "main", "main"};
        QTest::newRow("shown beside it, then in its place")
            << QStringList{"+prefs", "-main", "+main", "-prefs"} << QStringList{"main", "prefs", "main", "main"};
        QTest::newRow("hidden and shown again alone") << QStringList{"-main", "+main", "-main", "+main"}
                                                       << QStringList{"main", "main", "main", "main"};
        QTest::newRow("the window in its place goes first")
            << QStringList{"-main", "+viewer", "-viewer", "+prefs", "-prefs", "+main"}
            << QStringList{"main", "viewer", "viewer", "prefs", "prefs", "main"};
        QTest::newRow("twice") << QStringList{"-main", "+prefs", "+main", "-prefs", "-main", "+viewer", "+palette",
                                              "+main", "-viewer", "-palette"}
                               << QStringList{"main", "prefs", "main", "main", "main", "viewer", "viewer", "main",
                                              "main", "main"};
    }

    void aNoticeFollowsTheWindowShown()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, over);
        QCOMPARE(over.size(), steps.size());

        std::map<QString, std::unique_ptr<QMainWindow>> windows;
        for (const char* name : {"main", "viewer", "prefs"}) {
            auto& window = windows[name];
            window = std::make_unique<QMainWindow>();
            window->setWindowTitle(name);
            window->resize(400, 300);
        }
        // The stamp tool's palette: a tool window of the viewer's.
        auto& palette = windows["palette"];
        palette = std::make_unique<QMainWindow>(nullptr, Qt::Tool);
        palette->resize(100, 300);
        palette->winId();
        windows["viewer"]->winId();
        palette->windowHandle()->setTransientParent(windows["viewer"]->windowHandle());
        const auto nameOf = [&](const QWindow* handle) {
            for (const auto& [name, window] : windows)
                if (window->windowHandle() && window->windowHandle() == handle)
                    return name;
            return handle ? QStringLiteral("another window") : QStringLiteral("none");
        };

        QMainWindow& main = *windows["main"];
        auto* area = new QWidget;   // the drop area the notice is asked from
        main.setCentralWidget(area);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        platform::SystemDialogs().notice(QStringLiteral("These files were not taken"), QString(), area);
        const QPointer<QMessageBox> box = main.findChild<QMessageBox*>();
        QVERIFY(box && box->isVisible());
        const QPoint at = box->pos();
        QCOMPARE(nameOf(box->windowHandle()->transientParent()), QStringLiteral("main"));

        for (qsizetype i = 0; i < steps.size(); ++i) {
            QMainWindow& window = *windows.at(steps[i].mid(1));
            if (steps[i].startsWith(u'+')) {
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
            }
            else {
                window.hide();
            }
            // The box follows once the window's own showing or hiding is done.
            QCoreApplication::sendPostedEvents();
            QVERIFY2(box && box->isVisible(), qPrintable(steps[i]));
            QCOMPARE(nameOf(box->windowHandle()->transientParent()), over[i]);
            QCOMPARE(box->pos(), at);
            QCOMPARE(box->parentWidget(), &main);
            QCOMPARE(box->windowModality(), Qt::NonModal);
            QVERIFY(!QApplication::activeModalWidget());
        }

        box->button(QMessageBox::Ok)->click();
        QVERIFY(box->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!box);
    }
};

TESSARIN_TEST_MAIN(TestPlatformDialogs)
#include "test_platform_dialogs.moc"
