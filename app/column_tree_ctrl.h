#pragma once
// The device list: one row per port, drawn as a table with a header. Each
// cell keeps its own text (no joined row text), a row has a colour, a bold
// flag and an image; a click on a header sorts in natural order; a cell
// too narrow for its text shows it cut with "..." and the whole text as a
// tool tip; a double click or Enter asks for the analysis of the port.
// The pointer over the list gives it the keyboard focus, so Enter reaches
// it without a click.
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

namespace trevik {

class CColumnTreeCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CColumnTreeCtrl(QWidget* parent = nullptr);

  // Alignment: 0 left, 1 right, 2 centre. Returns the new column's index.
  int InsertColumn(int index, const QString& title, int alignment, int width);
  bool DeleteColumn(int index);
  int GetColumnWidth(int index) const;
  int GetColumnAlignment(int index) const;

  QTreeWidgetItem* InsertItem(const QString& text, int image);
  bool SetItemText(QTreeWidgetItem* item, int column, const QString& text);
  QString GetItemText(QTreeWidgetItem* item, int column) const;
  bool SetItemColor(QTreeWidgetItem* item, QColor color);
  bool SetItemBold(QTreeWidgetItem* item, bool bold);
  bool SetItemImage(QTreeWidgetItem* item, int image);
  void SortItems(int column, bool ascending);
  void DeleteAllItems();

  // Font of the cells: Arial from build 2600 on, else Tahoma, at this pixel
  // height; row heights follow `itemHeight` (0 keeps the font's).
  void SetCellFont(int pixelHeight, uint32_t osBuild);
  void SetItemHeight(int itemHeight);
  int ItemHeight() const { return itemHeight_; }
  int MeasuredItemHeight() const;

 signals:
  // A double click or Enter on the row of `port` (0-based).
  void analysisRequested(int port);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void OnHeaderClicked(int column);
  void RowActivated(QTreeWidgetItem* item);
  // The pointer rested: the row last hit becomes the caret row, expanded.
  void OnHover();

  int itemHeight_ = 0;
  std::vector<QIcon> images_;
  int markColumn_ = -1;  // the column a header click sorted last, -1: none
  bool markAscending_ = false;
  QPersistentModelIndex lastHit_;  // the row a button or key last hit
  QTimer hoverTimer_;              // restarted by every move of the pointer
};

// Draws a cell: alignment of its column, the row's colour and weight, and
// the text cut to the column by ElideCellText.
class CCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  int itemHeight = 0;
};

// The eight row images: no disk, ready, four running frames, passed, error.
QIcon RowImageIcon(int image);

}  // namespace trevik
