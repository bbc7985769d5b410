// A layout table, a member or a binding that does not fit stops start-up with the
// control's name, in every build. Each fault runs in a child copy of this program.
#include "mainwindow/Building.h"
#include "mainwindow/Controls.h"
#include "mainwindow/Layout.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QProcess>

namespace {

// Runs one fault; returns normally only when the fault went unnoticed.
void runFault(const QString& fault)
{
    QWidget content;
    if (fault == QLatin1String("twice")) {
        const LayoutRow rows[] = {{.name = "StaticText1"}, {.name = "StaticText1"}};
        buildControls(&content, rows);
    } else if (fault == QLatin1String("parent")) {
        const LayoutRow rows[] = {{.name = "StaticText1", .parent = "GroupBox9"}};
        buildControls(&content, rows);
    } else if (fault == QLatin1String("factory")) {
        const LayoutRow rows[] = {{.name = "UpdateCheck", .kind = ControlKind::HttpSocket}};
        buildControls(&content, rows);
    } else if (fault == QLatin1String("kind")) {
        const LayoutRow rows[] = {{.name = "StaticText1", .kind = ControlKind::Label}};
        const auto built = buildControls(&content, rows);
        PushButton* member = nullptr;
        takeControl(member, built, QStringLiteral("StaticText1"), "TestWindow");
    } else if (fault == QLatin1String("missing")) {
        QLabel* member = nullptr;
        takeControl(member, {}, QStringLiteral("StaticText7"), "TestWindow");
    } else {
        const LayoutRow rows[] = {{.name = "GroupBox1", .kind = ControlKind::GroupBox},
                                  {.name = "StaticText1", .parent = "GroupBox1"}};
        const auto built = buildControls(&content, rows);
        QLabel* member = nullptr;
        takeControl(member, built, QStringLiteral("StaticText1"), "TestWindow");
    }
}

} // namespace

class TestLayoutFaults : public QObject {
    Q_OBJECT
private slots:
    void faultsStopWithTheControlsName_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("a name twice") << "twice" << "StaticText1 stands twice in the table";
        QTest::newRow("parent not built") << "parent" << "StaticText1: its parent GroupBox9 must come first";
        QTest::newRow("no factory") << "factory" << "UpdateCheck: no factory makes it";
        QTest::newRow("member of another kind") << "kind" << "TestWindow: no control StaticText1 of the member's kind";
        QTest::newRow("no such control") << "missing" << "TestWindow: no control StaticText7 of the member's kind";
    }
    void faultsStopWithTheControlsName()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fault"), fault});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, qPrintable(fault));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }
    void aFittingTableBuildsQuietly()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fault"), QStringLiteral("none")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    // A child that shows a fault runs in its parent's environment (its temporary home): it
    // ends by a crash, which would leave a home of its own in the temporary folder.
    const bool faultChild = argc == 3 && QByteArray(argv[1]) == "--fault";
    if (!faultChild)
        testsupport::prepareEnvironment();
    QApplication app(argc, argv);
    if (faultChild) {
        runFault(QString::fromLatin1(argv[2]));
        return 0;
    }
    TestLayoutFaults tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_layout_faults.moc"
