// The folder dialog as the app builds it (never shown modally here).
#include "support/TestMain.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>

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
};

TESSARIN_TEST_MAIN(TestPlatformDialogs)
#include "test_platform_dialogs.moc"
