#include "tuner/preset/profile_file_dialog.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace px {

namespace {

// A kind described at length gives up its end rather than the name column.
constexpr int kWidestDetailColumn = 240;

// The widest texts each detail column shows, as Qt's file list words them
// in the current language and the user's locale.
QStringList sizeSamples() {
    const QLocale locale = QLocale::system();
    QStringList samples;
    for (qint64 unit = 1024; unit <= (qint64{1} << 40); unit *= 1024) samples << locale.formattedDataSize(unit * 1023 + unit / 100 * 99);
    samples << QCoreApplication::translate("QFileSystemModel", "%1 bytes").arg(locale.toString(1023));
    return samples;
}

QStringList typeSamples() {
    return {QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
            QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(QStringLiteral("pfd")),
            QCoreApplication::translate("QAbstractFileIconProvider", "File")};
}

QStringList dateSamples() {
    const QLocale locale = QLocale::system();
    QStringList samples;
    for (const QDate day : {QDate(2028, 12, 28), QDate(2028, 9, 30), QDate(2028, 11, 22)})
        samples << locale.toString(QDateTime(day, QTime(23, 58, 59)), QLocale::ShortFormat);
    return samples;
}

// What one column needs: its widest sample, what the rows in view show, or
// its title, with the room of the cell and of the sort mark.
int columnWidth(QTreeView& view, int column, const QStringList& samples) {
    const QHeaderView& header = *view.header();
    int widest = header.fontMetrics().horizontalAdvance(view.model()->headerData(column, Qt::Horizontal).toString()) + 24;
    for (const QString& s : samples) widest = std::max(widest, view.fontMetrics().horizontalAdvance(s) + 20);
    widest = std::max(widest, static_cast<QAbstractItemView&>(view).sizeHintForColumn(column) + 12);
    return std::min(widest, kWidestDetailColumn);
}

void fitDetailColumns(QTreeView& view) {
    const QStringList samples[] = {sizeSamples(), typeSamples(), dateSamples()};
    for (int column = 1; column <= 3; ++column) view.header()->resizeSection(column, columnWidth(view, column, samples[column - 1]));
}

}  // namespace

void prepareProfileFileDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(kProfileFileDialogWidth, kProfileFileDialogHeight);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr || view->model() == nullptr || view->model()->columnCount() < 4) return;
    // The skin's fonts first: the widths are measured in them.
    dialog.ensurePolished();
    view->ensurePolished();
    view->header()->ensurePolished();
    QHeaderView& header = *view->header();
    header.setStretchLastSection(false);
    header.setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column <= 3; ++column) header.setSectionResizeMode(column, QHeaderView::Interactive);
    fitDetailColumns(*view);
    // A folder's rows come in after the dialog shows (their kinds can be
    // long descriptions): the columns are fitted again to what it holds.
    if (auto* files = qobject_cast<QFileSystemModel*>(view->model()))
        QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] { fitDetailColumns(*view); });
}

}  // namespace px
