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
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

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
};

TESSARIN_TEST_MAIN(TestPlatformDialogs)
#include "test_platform_dialogs.moc"
