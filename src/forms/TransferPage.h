#pragma once
// The "ファイル転送" page: a top bar with the buttons of the transfer list and
// the list of transfer jobs LvFTJob, drawn by the page (black background,
// lime text, coloured ends, the progress drawn as a bar), with the context
// menu PMnFTJob. The main window's transfer handlers fill and read the rows.
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QVBoxLayout;
class TFTThread;
class TMainForm;

// One row of the transfer list: the caption (the file name) and eight
// fields. Fields 1 to 7 are the columns after the caption; field 8, the
// local file, has no column.
class TFTJobItem : public QTreeWidgetItem {
public:
    enum Field {
        fCaption = 0,
        fTask = 1,        // status text
        fID = 2,          // the other user's ID
        fAmount = 3,      // transferred and total bytes
        fPercent = 4,     // percentage digits, drawn as a bar
        fPassTime = 5,
        fRemainTime = 6,
        fRate = 7,
        fLocalFile = 8,   // no column: the file on this computer
    };
    static constexpr int ColumnCount = 8;

    TFTJobItem();
    ~TFTJobItem() override;

    QString Field(int field) const;
    void SetField(int field, const QString &text);
    QString Caption() const { return Field(fCaption); }
    // The row follows this job while it is set; cleared when the job ends.
    TFTThread *Job() const { return m_job; }
    bool Active() const { return m_job != nullptr; }
    // Links the row and the job both ways (the job's ListItem is this row).
    void Attach(TFTThread *job);
    // Clears the row's reference to its job; the job still knows its row so
    // that a second end report (a cancel) reaches it.
    void ClearJob() { m_job = nullptr; }

private:
    QPointer<TFTThread> m_job;
    QPointer<TFTThread> m_owner;   // the job while it exists, to unlink when the row goes
    QString m_localFile;
};

// Geometry of the percentage cell, with right and bottom edges exclusive:
// the text starts at TextLeft; the frame is outlined one pixel wide; the fill
// is the blue part inside it.
struct TFTBarGeometry {
    int TextLeft = 0;
    QRect Frame;   // left, top, right, bottom as edges (right/bottom exclusive)
    QRect Fill;
    static TFTBarGeometry compute(const QRect &cell, int textWidth, int percent);
};

class TFTJobDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Room for the indent the texts are drawn with.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The text colour of a row with this status text (lime: the list's own colour).
    static QColor StatusColor(const QString &task, const QColor &listText);
    // The background of a selected or pointed row: the theme's selection
    // colour; before any theme gave one (it is still the list's own
    // background) the palette's highlight, so a selection can be seen.
    static QColor SelectionColor(const QPalette &palette);
};

class TTransferPage : public QWidget {
    Q_OBJECT
public:
    // Status texts of field 1.
    static QString SendWaiting() { return QStringLiteral("送信待ち"); }
    static QString ReceiveWaiting() { return QStringLiteral("受信待ち"); }
    static QString Sending() { return QStringLiteral("送信"); }
    static QString Receiving() { return QStringLiteral("受信"); }
    static QString SendDone() { return QStringLiteral("送信完了"); }
    static QString ReceiveDone() { return QStringLiteral("受信完了"); }
    static QString Disconnected() { return QStringLiteral("切断"); }
    static QString CancelledText() { return QStringLiteral("キャンセル"); }

    TTransferPage(TMainForm *mainForm, QWidget *parent = nullptr);

    TMainForm *MainForm;
    QVBoxLayout *PageLayout;   // top bar, then the transfer list
    QWidget *TopBar;
    QPushButton *btnOpenFTDir;
    QPushButton *btnClearFTComplete;
    QPushButton *btnClearFTInComplete;
    QPushButton *btnFTConfig;
    QTreeWidget *LvFTJob;
    QMenu *PMnFTJob;
    QAction *mnOpenFTFile;
    QAction *mnCancelFTJob;
    QAction *mnClearFTJob;

    // Appends a row with the caption and fields 1 to 3 and 8 (4 to 7 empty).
    TFTJobItem *AddRow(const QString &caption, const QString &task, const QString &id, const QString &amount,
                       const QString &localFile);
    QList<TFTJobItem *> Rows() const;
    TFTJobItem *SelectedRow() const;
    // Deletes every row that is not active and whose status is one of these; the count deleted.
    int ClearRows(const QStringList &statuses);
    // Deletes one row (its job, if any, no longer points to it).
    void DeleteRow(TFTJobItem *row);
    // Fits the file name and ID columns to their texts (the ID at most 140 pixels).
    void FitColumns();
    // The menu's items as they are when it opens on the selected row.
    void PMnFTJobPopup();
};
