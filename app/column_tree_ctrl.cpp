/*
 * Implements a flat, single-selection table of device rows on QTreeWidget, whose columns can be
 * inserted and removed with titles, alignments, widths and cell texts kept in step. Each column's
 * alignment code is stored on the header item under a private role, and the cell delegate reads it
 * back through the model to place text it cuts with ElideCellText; a proxy style cuts header
 * titles the same way. Rows are CDeviceItem objects that sort in natural order, and a header click
 * toggles a sort direction the list tracks itself. Presses, releases and keys record the row last
 * hit, and a pointer that rests makes that row current.
 */
#include "app/column_tree_ctrl.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QToolTip>

#include "app/core/cell_text.h"
#include "app/core/natural_sort.h"

namespace trevik {
namespace {

// Stored per column on the header item; the delegate fetches it with headerData, which the tree's
// model answers from the header item.
constexpr int kAlignmentRole = Qt::UserRole + 1;

// Rows compare their cells in natural order.
class CDeviceItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    // An item not yet in a tree compares by its first column.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return NaturalCompare(text(column).toStdString(), other.text(column).toStdString()) < 0;
  }
};

Qt::Alignment AlignmentOf(int alignment) {
  switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QString ElidedFor(const QString& text, const QFontMetrics& metrics, int width) {
  auto measure = [&](const std::string& t) { return metrics.horizontalAdvance(QString::fromStdString(t)); };
  return QString::fromStdString(ElideCellText(text.toStdString(), width, measure));
}

// Header titles too wide for their column end with "...", as the cells do,
// rather than losing their first words to the column's edge.
class CHeaderLabelStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    // Every other element, and a label without header options, is drawn unchanged.
    if (element != CE_HeaderLabel || !header) return QProxyStyle::drawControl(element, option, painter, widget);
    QStyleOptionHeader fitted(*header);
    const QFontMetrics& metrics = header->fontMetrics;
    // Only the copy's text is cut to the section's width, so the option passed in stays as given.
    fitted.text = QString::fromStdString(EndEllipsisText(
        header->text.toStdString(), header->rect.width(),
        [&](const std::string& t) { return metrics.horizontalAdvance(QString::fromStdString(t)); }));
    QProxyStyle::drawControl(element, &fitted, painter, widget);
  }
};

}  // namespace

QIcon RowImageIcon(int image) {
  // Drawn here: a disk outline, filled by state.
  static const QColor kFill[] = {QColor(235, 235, 235), QColor(70, 140, 230), QColor(250, 200, 40),
                                 QColor(250, 170, 40),  QColor(250, 140, 40), QColor(250, 110, 40),
                                 QColor(40, 170, 70),   QColor(220, 40, 40)};
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(60, 60, 60));
  // Out-of-range images are clamped, so -1 draws as 0 and 9 draws as 7.
  painter.setBrush(kFill[std::clamp(image, 0, 7)]);
  painter.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 2, 2);
  if (image >= 2 && image <= 5) {
    painter.setBrush(Qt::white);
    // The four running frames move a white dot right by 2.3 pixels per frame: image 2 puts it at x
    // 4.5, image 5 at 11.4.
    painter.drawEllipse(QPointF(4.5 + (image - 2) * 2.3, 8), 1.2, 1.2);
  }
  return QIcon(pixmap);
}

void CCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  opt.text.clear();
  // The style draws background, selection and icon with the text removed, so the text is drawn
  // once below with its column's alignment and cut.
  opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
  if (text.isEmpty()) return;
  QRect area = opt.widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
  const int width = area.width();
  area.setRight(area.left() + width - 4);
  // A cell with no room left after its right margin draws no text.
  if (area.width() <= 0) return;
  painter->save();
  painter->setFont(opt.font);
  painter->setClipRect(opt.rect);
  const bool selected = opt.state & QStyle::State_Selected;
  // Unselected text takes the row's foreground brush, which SetItemColor sets.
  painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : index.data(Qt::ForegroundRole).value<QBrush>().color());
  const int alignment = index.model()->headerData(index.column(), Qt::Horizontal, kAlignmentRole).toInt();
  painter->drawText(area, AlignmentOf(alignment) | Qt::TextSingleLine, ElidedFor(text, painter->fontMetrics(), width));
  painter->restore();
}

QSize CCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // An itemHeight of zero keeps the height the style asks for.
  if (itemHeight > 0) size.setHeight(itemHeight);
  return size;
}

bool CCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
  // Other help events, and one over no cell, get the default handling.
  if (event->type() != QEvent::ToolTip || !index.isValid()) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString text = index.data().toString();
  QFont font = option.font;
  font.setPixelSize(14);
  // Text that fits at 14 pixels within the cell's width less 8 needs no tip, so any tip shown is
  // hidden and the event is still taken.
  if (QFontMetrics(font).horizontalAdvance(text) <= option.rect.width() - 8) {
    QToolTip::hideText();
    return true;
  }
  // White on olive for the caret row, black on white for the others.
  const bool caret = view->currentIndex().row() == index.row();
  QPalette palette = QToolTip::palette();
  palette.setColor(QPalette::ToolTipBase, caret ? QColor(128, 128, 95) : Qt::white);
  palette.setColor(QPalette::ToolTipText, caret ? Qt::white : Qt::black);
  // QToolTip's palette is shared by every tool tip, so it is set again before each one is shown.
  QToolTip::setPalette(palette);
  QToolTip::showText(event->globalPos(), text, view);
  return true;
}

CColumnTreeCtrl::CColumnTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setItemDelegate(new CCellDelegate(this));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setColumnCount(0);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(-1, Qt::AscendingOrder);  // no column sorted yet
  header()->setStretchLastSection(false);
  auto* headerStyle = new CHeaderLabelStyle;
  headerStyle->setParent(this);  // goes after the header, which was made first
  header()->setStyle(headerStyle);
  setStyleSheet("QTreeView { background: white; }");
  connect(header(), &QHeaderView::sectionClicked, this, &CColumnTreeCtrl::OnHeaderClicked);
  // Moves of the pointer without a button reach the list too.
  viewport()->setMouseTracking(true);
  hoverTimer_.setSingleShot(true);
  // A pointer that rests 750 ms after its last move runs OnHover.
  hoverTimer_.setInterval(750);
  connect(&hoverTimer_, &QTimer::timeout, this, &CColumnTreeCtrl::OnHover);
}

int CColumnTreeCtrl::InsertColumn(int index, const QString& title, int alignment, int width) {
  QTreeWidgetItem* head = headerItem();
  const int count = columnCount();
  // The index is clamped to 0 through count, and the clamped value is returned: with 3 columns,
  // index 9 inserts the column at 3 and returns 3.
  index = std::clamp(index, 0, count);
  QStringList titles;
  QList<int> alignments, widths;
  for (int c = 0; c < count; ++c) {
    titles << head->text(c);
    alignments << head->data(c, kAlignmentRole).toInt();
    widths << columnWidth(c);
  }
  titles.insert(index, title);
  alignments.insert(index, alignment);
  // A negative width gives 120 pixels.
  widths.insert(index, width >= 0 ? width : 120);
  // Existing cells move right with their column.
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    QStringList texts;
    for (int c = 0; c < count; ++c) texts << item->text(c);
    texts.insert(index, QString());
    // Only texts shift, while fonts, foregrounds and other per-cell data stay at their old column
    // index; inserting at 1 turns a row of a, b into a, empty, b.
    for (int c = 0; c <= count; ++c) item->setText(c, texts[c]);
  }
  // All titles, alignment codes and widths are written again after the count grows, because each
  // one from the index on has moved one place.
  setColumnCount(count + 1);
  for (int c = 0; c <= count; ++c) {
    head->setText(c, titles[c]);
    head->setData(c, kAlignmentRole, alignments[c]);
    head->setTextAlignment(c, AlignmentOf(alignments[c]));
    setColumnWidth(c, widths[c]);
  }
  return index;
}

bool CColumnTreeCtrl::DeleteColumn(int index) {
  const int count = columnCount();
  // An index outside the columns returns false and changes nothing.
  if (index < 0 || index >= count) return false;
  QTreeWidgetItem* head = headerItem();
  // Each later column's title, code, width and cell texts move left one place before the last
  // column is dropped: deleting column 0 of A, B, C leaves B, C.
  for (int c = index; c + 1 < count; ++c) {
    head->setText(c, head->text(c + 1));
    head->setData(c, kAlignmentRole, head->data(c + 1, kAlignmentRole));
    head->setTextAlignment(c, AlignmentOf(head->data(c + 1, kAlignmentRole).toInt()));
    setColumnWidth(c, columnWidth(c + 1));
    for (int r = 0; r < topLevelItemCount(); ++r) topLevelItem(r)->setText(c, topLevelItem(r)->text(c + 1));
  }
  setColumnCount(count - 1);
  return true;
}

int CColumnTreeCtrl::GetColumnWidth(int index) const { return index < columnCount() ? columnWidth(index) : 0; }

int CColumnTreeCtrl::GetColumnAlignment(int index) const {
  return index < columnCount() ? headerItem()->data(index, kAlignmentRole).toInt() : 0;
}

QTreeWidgetItem* CColumnTreeCtrl::InsertItem(const QString& text, int image) {
  // Using a CDeviceItem makes header sorts compare this row in natural order; its icon is drawn
  // anew rather than taken from SetItemImage's cache.
  auto* item = new CDeviceItem();
  item->setText(0, text);
  item->setIcon(0, RowImageIcon(image));
  addTopLevelItem(item);
  return item;
}

bool CColumnTreeCtrl::SetItemText(QTreeWidgetItem* item, int column, const QString& text) {
  if (!item || column < 0) return false;
  // Text is set only when it differs, and a column past the count is skipped but still returns
  // true.
  if (column < columnCount() && item->text(column) != text) item->setText(column, text);
  return true;
}

QString CColumnTreeCtrl::GetItemText(QTreeWidgetItem* item, int column) const {
  return item && column < columnCount() ? item->text(column) : QString();
}

bool CColumnTreeCtrl::SetItemColor(QTreeWidgetItem* item, QColor color) {
  if (!item) return false;
  for (int c = 0; c < columnCount(); ++c) item->setForeground(c, color);
  // The colour is also kept in column 0's user data; only the columns present now get it as their
  // foreground.
  item->setData(0, Qt::UserRole, color);
  return true;
}

bool CColumnTreeCtrl::SetItemBold(QTreeWidgetItem* item, bool bold) {
  if (!item) return false;
  for (int c = 0; c < columnCount(); ++c) {
    // Each cell takes the list's font with only the bold flag changed.
    QFont f = font();
    f.setBold(bold);
    item->setFont(c, f);
  }
  return true;
}

bool CColumnTreeCtrl::SetItemImage(QTreeWidgetItem* item, int image) {
  if (!item) return false;
  // The eight icons are drawn once, on first use.
  if (images_.empty())
    for (int i = 0; i < 8; ++i) images_.push_back(RowImageIcon(i));
  item->setIcon(0, images_[std::clamp(image, 0, 7)]);
  return true;
}

void CColumnTreeCtrl::SortItems(int column, bool ascending) {
  // sortItems also moves the header's sort indicator to `column`, so it is set back to the mark
  // kept by OnHeaderClicked.
  sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  // Only a header click sets the mark.
  header()->setSortIndicator(markColumn_, markAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CColumnTreeCtrl::DeleteAllItems() { clear(); }

void CColumnTreeCtrl::SetCellFont(int pixelHeight, uint32_t osBuild) {
  QFont f(osBuild >= 2600 ? "Arial" : "Tahoma");
  f.setPixelSize(pixelHeight);
  setFont(f);
  // Each cell takes the new family and size but keeps its own bold flag.
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    for (int c = 0; c < columnCount(); ++c) {
      QFont cell = f;
      cell.setBold(item->font(c).bold());
      item->setFont(c, cell);
    }
  }
}

int CColumnTreeCtrl::MeasuredItemHeight() const { return QFontMetrics(font()).height() + 2; }

void CColumnTreeCtrl::SetItemHeight(int height) {
  itemHeight_ = height;
  // This relies on the delegate set in the constructor; the layout is redone so that rows take the
  // new height.
  static_cast<CCellDelegate*>(itemDelegate())->itemHeight = height;
  doItemsLayout();
}

void CColumnTreeCtrl::OnHeaderClicked(int column) {
  // Unsorted or descending becomes ascending; ascending becomes descending.
  // The list keeps its own mark: the header flips its indicator before this
  // runs.
  const bool ascending = !(markColumn_ == column && markAscending_);
  markColumn_ = column;
  markAscending_ = ascending;
  SortItems(column, ascending);
}

void CColumnTreeCtrl::RowActivated(QTreeWidgetItem* item) {
  if (!item) return;
  // The port is column 0's data under UserRole + 2; a row without that data gives port 0.
  emit analysisRequested(item->data(0, Qt::UserRole + 2).toInt());
}

void CColumnTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler runs first so that the current item is the row just clicked.
  QTreeWidget::mouseDoubleClickEvent(event);
  RowActivated(currentItem());
}

void CColumnTreeCtrl::mousePressEvent(QMouseEvent* event) {
  lastHit_ = indexAt(event->position().toPoint());
  QTreeWidget::mousePressEvent(event);
}

void CColumnTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  lastHit_ = indexAt(event->position().toPoint());
  QTreeWidget::mouseReleaseEvent(event);
}

void CColumnTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // Moves do not change lastHit_, so a resting pointer selects the row last pressed, released or
  // keyed, not the row under it.
  hoverTimer_.start();
  QTreeWidget::mouseMoveEvent(event);
}

void CColumnTreeCtrl::OnHover() {
  if (!lastHit_.isValid()) return;
  setCurrentIndex(lastHit_);
  expand(lastHit_);
}

void CColumnTreeCtrl::keyPressEvent(QKeyEvent* event) {
  // The base handler moves the caret first, so lastHit_ and the activated row are the new current
  // row.
  QTreeWidget::keyPressEvent(event);
  lastHit_ = currentIndex();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) RowActivated(currentItem());
}

}  // namespace trevik
