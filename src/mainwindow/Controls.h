#pragma once
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QWidget>

class QMimeData;

// A push button that code can push: the Action runs before push() returns, also while
// the button is hidden.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    void push() { emit clicked(false); }
};

// A pop-up menu whose closed box shortens a text too wide for it with "...", and whose
// open list is wide enough for its longest item, whatever the items are. A tab in an
// item's text shows as a blank.
class PopupMenu : public QComboBox {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent = nullptr);
    // The text the closed box shows now.
    QString shownText() const;
    // The width the open list needs to show every item whole.
    int listWidthNeeded() const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};

// A hidden one-line field holding a flag or a value that other windows read and write.
class HiddenField : public QLineEdit {
    Q_OBJECT
public:
    explicit HiddenField(QWidget* parent = nullptr) : QLineEdit(parent) { hide(); }
};

// A surface that shows a backdrop picture (or nothing) under its children.
class BackdropWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setBackdrop(const QImage* picture);
    const QImage* backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* m_backdrop = nullptr;
};

// A drop area: a backdrop surface that takes dropped files of the registered type names
// it was told to accept, and dropped pictures once it accepts those. It accepts nothing
// until its Open handler says what.
class DropCanvas : public BackdropWidget {
    Q_OBJECT
public:
    explicit DropCanvas(QWidget* parent = nullptr);

    // Accept dropped files of this registered type name ("image/png").
    void AcceptFileDrop(const QString& typeName);
    // Accept dropped pictures (a picture that carries no file arrives as an empty list).
    void AcceptPictureDrop();
    const QStringList& acceptedFileTypes() const { return m_fileTypes; }
    bool acceptsPictures() const { return m_pictures; }

    // The dropped files this area takes from `mime`, in drop order.
    QList<QUrl> acceptedFiles(const QMimeData* mime) const;
    // Whether a drag carrying `mime` is offered to this area.
    bool accepts(const QMimeData* mime) const;

    // Raised once by the owning window when it opens.
    void raiseOpen() { emit Open(); }

signals:
    void Open();
    void DropObject(const QList<QUrl>& files);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QStringList m_fileTypes;
    bool m_pictures = false;
};

// A page of tabs. Qt lays its pages out only once it shows; this panel puts them in place
// at once, so its controls stand where they belong also while it is hidden.
class TabPanel : public QTabWidget {
    Q_OBJECT
public:
    using QTabWidget::QTabWidget;
    // The top left corner of the pages, in the panel's coordinates, at its present size.
    QPoint pageOrigin() const;
    // Places the pages where the panel will show them.
    void layOutPages();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A list with columns. A row keeps every cell written into it, also in columns beyond the
// declared column count (those stay out of sight).
class Listbox : public QTableWidget {
    Q_OBJECT
public:
    explicit Listbox(int columnCount, QWidget* parent = nullptr);

    int ColumnCount() const { return m_declaredColumns; }
    int ListCount() const { return rowCount(); }
    int LastIndex() const { return rowCount() - 1; }
    void DeleteAllRows();
    // Appends a row holding `cells` in columns 0, 1, ...
    void AddRow(const QStringList& cells = {});
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // The first row whose column 0 reads `key`, or -1 when there is none.
    int RowOf(const QString& key) const;

private:
    int m_declaredColumns;
};
