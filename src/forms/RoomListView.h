#pragma once
// The lobby's room list (lvRooms): one row per room number 1 to 100 while
// logged in, vacant or open, with the columns "NO.", "部屋名", "人数" and
// "コメント". Vacant rows are grey; the rows of odd and even room numbers
// take the theme's two field colours unless the list shows a background
// picture; the hint of an open row names its members.
#include "ZWCommon.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

struct TRoomRow {
    int Number = 0;
    QString Name;
    int Members = 0;
    int MaxMembers = 0;     // 0 or less: the room is vacant
    QString Comment;
    bool Password = false;
    bool Vacant() const { return MaxMembers <= 0; }
};

class TRoomListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RoomCount = 100;
    enum Column { colNumber, colName, colMembers, colComment, ColumnCount };

    explicit TRoomListModel(QObject *parent = nullptr);

    // The rows 1 to 100, all vacant.
    void Reset();
    // No rows at all (before login, after logout).
    void Clear();
    // Row of room `number` back to vacant ("[空室]", 0/0, no comment).
    void SetVacant(int number);
    // Row of the summary's room from its name, counts, explanation and password mark.
    void SetRoom(const TRoomPayload &room);
    // The row of room `number`, or nullptr (no such row).
    const TRoomRow *Row(int number) const;
    const QList<TRoomRow> &Rows() const { return m_rows; }
    static QString VacantName();

    // The hint of an open row (set by the lobby: the members' nicknames).
    std::function<QString(const TRoomRow &row)> HintText;
    // While the list shows a background picture the rows are not filled.
    void SetPictureOn(bool on);
    bool PictureOn() const { return m_pictureOn; }
    // The fill of a row's cells (odd and even room numbers), read from the theme colours.
    static QColor FieldColor(int number);
    // Vacant rows' text.
    static QColor VacantTextColor() { return QColor(128, 128, 128); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Repaints every cell (colours changed, users moved).
    void Repaint();

private:
    void RowChanged(int number);

    QList<TRoomRow> m_rows;
    bool m_pictureOn = false;
};

class TRoomListView : public QTreeView {
    Q_OBJECT
public:
    explicit TRoomListView(QWidget *parent = nullptr);

    TRoomListModel *Model() const { return m_model; }
    // The selected row, or nullptr.
    const TRoomRow *SelectedRow() const;

    // Background picture: loaded from the file and turned on; an empty path
    // turns it off. False (and the picture off) when the file does not load.
    bool SetBackgroundPicture(const QString &path);
    QPixmap BackgroundPicture() const { return m_picture; }
    // Selection fill and border (focused or not) and the hot-tracked text colour.
    void SetSelectionColors(const QColor &selected, const QColor &hotTrack);
    // The list's background and text colour.
    void SetListColors(const QColor &back, const QColor &text);
    QColor HotTrackColor() const { return m_hotTrack; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TRoomListModel *m_model;
    QPixmap m_picture;
    QColor m_hotTrack;
};
