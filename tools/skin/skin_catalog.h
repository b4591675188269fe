#pragma once
// Every picture of the skin: its sub-folder under Images/0409 (empty for the
// folder itself), its file name as the windows ask for it, its size and how
// it is drawn. The one list of the skin's files.
#include <QPainter>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace px::skin {

struct SkinImage {
    QString subFolder;
    QString name;
    QSize size;
    std::function<void(QPainter&, const QRectF&)> paint;
};

const std::vector<SkinImage>& skinImages();

// The program icon, Images/0409/icons/mainicon.ico, drawn at this size.
inline constexpr int kAppIconSize = 64;

}  // namespace px::skin
