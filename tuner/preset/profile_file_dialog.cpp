#include "tuner/preset/profile_file_dialog.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace px {

namespace {

// A kind described at length gives up its end rather than the name column.
constexpr int kWidestDetailColumn = 240;
// The room right of the places' widest name.
constexpr int kPlacesMargin = 10;

// A date and time in `locale`'s short form. Qt writes the day period of
// some patterns ("B", as zh_TW's "y/M/d Bh:mm") as the letter itself: it
// becomes the locale's AM/PM text ("上午"), which Qt does write.
QString shortDateTime(const QLocale& locale, const QDateTime& moment) {
    const QString pattern = locale.dateTimeFormat(QLocale::ShortFormat);
    QString format;
    bool quoted = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || c != QLatin1Char('B')) {
            format += c;
            continue;
        }
        while (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('B')) ++i;
        format += QStringLiteral("AP");
    }
    return locale.toString(moment, format);
}

// Qt's file list writes sizes and dates in the system's locale, whatever
// language the program shows: here they follow the language chosen (the
// default locale while its translation is in force).
class ChosenLocaleFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        if (index.column() == 3) {
            const QDateTime modified = files->lastModified(source);
            if (modified.isValid()) return shortDateTime(locale, modified);
        } else if (!files->isDir(source)) {
            return locale.formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

const QFileSystemModel* filesShownBy(const QAbstractItemModel* model) {
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) model = proxy->sourceModel();
    return qobject_cast<const QFileSystemModel*>(model);
}

// The widest texts each detail column shows, as Qt's file list words them
// in the current language and its locale.
QStringList sizeSamples() {
    const QLocale locale;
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
    const QLocale locale;
    QStringList samples;
    for (const QDate day : {QDate(2028, 12, 28), QDate(2028, 9, 30), QDate(2028, 11, 22)})
        samples << shortDateTime(locale, QDateTime(day, QTime(23, 58, 59)));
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

// The places panel's width, from what it shows: its widest place with its
// icon, the frame and a margin, and the scroll bar when the places overflow.
// Qt sizes it from its first place ("Computer") and stores that width, so a
// language with a short word for it cuts the others, in every language after.
int placesWidth(QListView& places) {
    const QAbstractItemModel* model = places.model();
    if (model == nullptr) return 0;
    int widest = 0;
    int height = 0;
    for (int row = 0; row < model->rowCount(places.rootIndex()); ++row) {
        const QSize hint = places.sizeHintForIndex(model->index(row, 0, places.rootIndex()));
        widest = std::max(widest, hint.width());
        height += hint.height();
    }
    int width = widest + 2 * places.frameWidth() + kPlacesMargin;
    if (height > places.viewport()->height()) width += places.verticalScrollBar()->sizeHint().width();
    return width;
}

// Fits the places panel each time the dialog shows, once its splitter has
// the dialog's width to share.
class PlacesFitter : public QObject {
public:
    PlacesFitter(QFileDialog& dialog, QListView& places, QSplitter& splitter)
        : QObject(&dialog), places_(places), splitter_(splitter) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) fit();
        return false;
    }

private:
    void fit() {
        QList<int> sizes = splitter_.sizes();
        if (sizes.size() < 2) return;
        int total = 0;
        for (const int size : sizes) total += size;
        // A place with a very long name leaves the list most of the room.
        const int width = std::min(placesWidth(places_), total / 3);
        if (width <= 0) return;
        sizes[0] = width;
        sizes[1] = total - width;
        for (int i = 2; i < sizes.size(); ++i) sizes[1] -= sizes[i];
        splitter_.setSizes(sizes);
    }

    QListView& places_;
    QSplitter& splitter_;
};

}  // namespace

void prepareProfileFileDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(kProfileFileDialogWidth, kProfileFileDialogHeight);
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (places != nullptr && splitter != nullptr) new PlacesFitter(dialog, *places, *splitter);
    dialog.setProxyModel(new ChosenLocaleFileList(&dialog));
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
    if (const QFileSystemModel* files = filesShownBy(view->model()))
        QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] { fitDetailColumns(*view); });
}

}  // namespace px
