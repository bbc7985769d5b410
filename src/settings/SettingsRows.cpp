// Writing one row of the settings table and reading its stored texts back, for every
// window that keeps its settings there.
#include "settings/SettingsTable.h"

#include "app/App.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "tools/panels/OptionRules.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace SettingsTable {

// A failed statement reports the database error and returns before the row count is read. A
// statement that ran without matching `row` shows the same message as a missing connection.
void save(const QString& row, const std::vector<Value>& values)
{
    const QString notFound = QStringLiteral("An error has occured: The selected record cannot be found.");
    App* app = App::instance();
    // With no app, no settings connection or a closed one, nothing is written. The not-found
    // message shows, as for a missing row.
    if (!app || !app->myDB2 || !app->myDB2->isOpen()) {
        platform::Dialogs::instance().messageBox(notFound);
        return;
    }
    QStringList assignments;
    QVariantList bound;
    for (const auto& [column, text] : values) {
        // Columns are numbered from 1, so column 1 maps to valueColumns().at(0), "dSet01". For
        // example, {1,"2"},{5,"x"} gives "dSet01=?,dSet05=?" bound to "2","x".
        assignments << valueColumns().at(column - 1) + QStringLiteral("=?");
        bound << text;
    }
    // The row name goes last, matching the WHERE placeholder that follows every assignment.
    bound << row;
    platform::Database& db = *app->myDB2;
    if (!db.execute(QStringLiteral("UPDATE Settingz SET %1 WHERE dName=?").arg(assignments.join(u',')), bound)) {
        app->DisplayDatabaseError2(false);
        return;
    }
    // The statement succeeded, so zero changed rows means no row carries that name.
    if (db.changes() == 0)
        platform::Dialogs::instance().messageBox(notFound);
}

int menuItem(const QString& cell, int itemCount)
{
    const double number = OptionRules::leadingNumber(cell);
    // The negated test sends any number that fails either bound to item 0. With 3 items, a leading
    // 2.7 gives item 2 by truncation; 3 or -1 give 0.
    if (!(number >= 0 && number < itemCount))
        return 0;
    return int(number);
}

bool isChecked(const QString& cell)
{
    return OptionRules::leadingNumber(cell.trimmed()) == 1;
}

void appendDestination(std::vector<Value>& values, const std::array<QRadioButton*, 3>& radios,
                       const QLineEdit* field)
{
    // The first selected radio wins. With none selected, no column 1 value is added, so dSet01
    // stays as stored.
    for (int i = 0; i < 3; ++i)
        if (radios[size_t(i)]->isChecked()) {
            values.emplace_back(1, QString::number(i));
            break;
        }
    // Column 2 is always written, even when the field is empty.
    values.emplace_back(2, field->text());
}

void loadDestination(const QString& choice, const QString& path, const std::array<QRadioButton*, 3>& radios,
                     QLineEdit* field, QString& elseFolder)
{
    // Only these exact texts select a radio: "01" or " 1" leave every radio as it was.
    if (choice == QLatin1String("0") || choice == QLatin1String("1") || choice == QLatin1String("2"))
        radios[size_t(choice.toInt())]->setChecked(true);
    field->setText(path);
    if (!path.isEmpty())
        field->setToolTip(path);
    // The shown folder when it exists; otherwise the Desktop, and the readiness check
    // refuses "Else" until a folder is chosen.
    const QFileInfo folder(path);
    // A relative path falls to the Desktop even when it names a folder.
    elseFolder = !path.isEmpty() && folder.isAbsolute() && folder.isDir() ? folder.absoluteFilePath()
                                                                         : platform::Paths::desktop();
}

} // namespace SettingsTable
