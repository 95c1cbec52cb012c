#pragma once
// The tool bars' button images, drawn here: 64 x 32 for the command bar, a
// coloured plate with the command's short name; 48 x 15 for the
// device-information bar, a framed label.
#include <QColor>
#include <QIcon>
#include <QString>

namespace trevik {

QIcon CommandButtonImage(const QString& label, QColor plate);
QIcon InfoButtonImage(const QString& label);

}  // namespace trevik
