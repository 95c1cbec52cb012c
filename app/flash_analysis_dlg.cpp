/*
 * Builds a read-only dialog for one flash analysis. The block map at the top shows every bad block
 * in red, a row of counter groups (one per chip) sits below it, and the total and a Close button
 * are at the bottom. All the work happens once, in the constructor; the accessors only hand out
 * the widgets so they can be read.
 */
#include "app/flash_analysis_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/block_map_ctrl.h"

namespace trevik {
namespace {

const QColor kBadBlock(255, 0, 0);
// The grid's client area: 67 columns of 21 visible rows.
constexpr int kGridWidth = 67 * kCellWidth;
constexpr int kGridHeight = 21 * kCellHeight;

// One chip's counters: Z0-Z7 in the left column, Z8-Z15 in the right.
QGroupBox* ChipCounters(int chip, std::array<QLineEdit*, kAnalysisCounters>& edits, const FlashAnalysis& analysis) {
  // The first heading ends with a blank, as the program has always shown it.
  auto* box = new QGroupBox(chip == 0 ? QString("Bad Blocks of Chip 0 ") : QString("Bad Blocks of Chip %1").arg(chip));
  auto* grid = new QGridLayout(box);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  for (int zone = 0; zone < kAnalysisCounters; ++zone) {
    auto* edit = new QLineEdit(QString::fromStdString(CounterText(analysis.counters[chip][zone])));
    edit->setObjectName(QString("chip%1zone%2").arg(chip).arg(zone));
    edit->setReadOnly(true);
    edit->setFixedWidth(56);
    edit->setAlignment(Qt::AlignRight);
    edits[zone] = edit;
    // Zones 0-7 use grid columns 0 and 1 (label, edit), and zones 8 and up use columns 2 and 3;
    // zone % 8 picks the row, so Z9 sits in row 1 beside Z1.
    const int column = zone < 8 ? 0 : 2;
    grid->addWidget(new QLabel(QString("Z%1").arg(zone)), zone % 8, column, Qt::AlignRight);
    grid->addWidget(edit, zone % 8, column + 1);
  }
  return box;
}

}  // namespace

CFlashAnalysisDlg::CFlashAnalysisDlg(const FlashAnalysis& analysis, QWidget* parent)
    : QDialog(parent), grid_(new CBlockMapCtrl(this)), total_(new QLabel(this)) {
  setWindowTitle("Flash Analysis Result");
  QFont font("Arial");
  font.setPointSize(8);
  setFont(font);
  auto* layout = new QVBoxLayout(this);

  grid_->setObjectName("blockMap");
  // The fixed size adds the scroll bar and the frame on both sides, so the viewport itself stays
  // exactly kGridWidth by kGridHeight.
  const int scrollBarWidth = grid_->verticalScrollBar()->sizeHint().width();
  grid_->setFixedSize(kGridWidth + scrollBarWidth + 2 * grid_->frameWidth(), kGridHeight + 2 * grid_->frameWidth());
  layout->addWidget(grid_, 0, Qt::AlignHCenter);

  auto* chips = new QHBoxLayout;
  for (int chip = 0; chip < kAnalysisChips; ++chip) chips->addWidget(ChipCounters(chip, counters_[chip], analysis));
  layout->addLayout(chips);

  auto* bottom = new QHBoxLayout;
  total_->setObjectName("totalBadBlocks");
  total_->setText(QString::fromStdString(TotalBadBlocksText(analysis.totalBadBlocks)));
  bottom->addWidget(total_);
  bottom->addStretch();
  auto* close = new QPushButton("Close", this);
  close->setObjectName("close");
  // Close rejects because the dialog carries no result to accept.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(close);
  layout->addLayout(bottom);

  // The cell count is set before any colouring, since the loop below addresses cells by block
  // number.
  grid_->SetCellCount(analysis.blockCount, 0);
  for (uint32_t block : analysis.badBlocks) grid_->SetCellColor(block, kBadBlock);
  // One repaint after all bad blocks are coloured, instead of one per cell.
  grid_->viewport()->update();
}

QString CFlashAnalysisDlg::TotalText() const { return total_->text(); }

}  // namespace trevik
