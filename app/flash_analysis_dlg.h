#pragma once
// "Flash Analysis Result": the block grid of one disk with its bad blocks in
// red, the bad-block counters of each chip's zones (or planes) and the total.
#include <QDialog>
#include <array>

#include "app/core/flash_analysis.h"

class QLabel;
class QLineEdit;

namespace trevik {

class CBlockMapCtrl;

class CFlashAnalysisDlg : public QDialog {
  Q_OBJECT
 public:
  // The analysis must hold a valid block count.
  explicit CFlashAnalysisDlg(const FlashAnalysis& analysis, QWidget* parent = nullptr);

  CBlockMapCtrl* Grid() const { return grid_; }
  QLineEdit* Counter(int chip, int zone) const { return counters_[chip][zone]; }
  QString TotalText() const;

 private:
  CBlockMapCtrl* grid_;
  QLabel* total_;
  std::array<std::array<QLineEdit*, kAnalysisCounters>, kAnalysisChips> counters_{};
};

}  // namespace trevik
