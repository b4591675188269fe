#include "tuner/preset/profile_file_dialog.h"

#include "core/services/ko_language.h"
#include "testing/event_loop.h"
#include "testing/program_folder.h"
#include "testing/sandbox.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/frame/qt_translation.h"
#include "ui/language/application_title.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTreeView>

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

using namespace px;

namespace {

double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The contrast between the lightest and the darkest pixel of a picture of
// a text on its ground: its letters against the ground they stand on.
double contrast(const QImage& image) {
    double lo = 1.0;
    double hi = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(image.pixel(x, y));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    return (hi + 0.05) / (lo + 0.05);
}

const QFileSystemModel* filesOf(const QTreeView& view) {
    const QAbstractItemModel* model = view.model();
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) model = proxy->sourceModel();
    return qobject_cast<const QFileSystemModel*>(model);
}

// The language as the program chooses it: its own table, then Qt's texts.
class ProfileFileDialogTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        language.SetLang(QString::fromLatin1(GetParam()));
        ASSERT_TRUE(qt.select(QString::fromLatin1(GetParam())));
    }
    void TearDown() override {
        language.SetLang(QStringLiteral("0409"));
        qt.select(QStringLiteral("0409"));
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
    }
    bool english() const { return QLatin1String(GetParam()) == QLatin1String("0409"); }
    // The locale the dialog's dates and sizes are meant to be written in,
    // whatever the system's locale is: English for English.
    QLocale chosenLocale() const {
        return QLocale(english() ? QStringLiteral("en_US") : TQtTranslation::qtLocaleOf(QString::fromLatin1(GetParam())));
    }

    TkoLanguage language{nullptr, px::testing::programDir()};
    TQtTranslation qt;
};

}  // namespace

// The save and the load dialog under the skin, in each language: every
// caption, column title and button text is Qt's own in that language and
// stands out from its ground, and the detail columns show their texts whole.
TEST_P(ProfileFileDialogTest, TextsAreTranslatedReadableAndColumnsShowThemWhole) {
    const QString id = QString::fromLatin1(GetParam());
    const QString folder = px::testing::makeTempDir(QStringLiteral("profiles"));
    // "107.42 KiB", and "8 bytes" or "8 字节": a size with the locale's word.
    const std::map<QString, qint64> sizes = {{QStringLiteral("kept.pfd"), 110000}, {QStringLiteral("small.pfd"), 8}};
    for (const auto& [name, size] : sizes) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("older")));

    QWidget parent;
    parent.setStyleSheet(loadSkinStyleSheet(px::testing::programDir()));
    for (const QFileDialog::AcceptMode mode : {QFileDialog::AcceptSave, QFileDialog::AcceptOpen}) {
        SCOPED_TRACE(mode == QFileDialog::AcceptSave ? "save" : "open");
        QFileDialog dialog(&parent, QString(), folder + QLatin1Char('/'), QStringLiteral("pfd (*.pfd)"));
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        prepareProfileFileDialog(dialog);
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QFileSystemModel* files = filesOf(*view);
        ASSERT_NE(files, nullptr);
        const QAbstractItemModel* model = view->model();
        bool loaded = false;
        QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [&] { loaded = true; });
        ASSERT_TRUE(px::testing::processEventsUntil(
            [&] { return loaded && model->rowCount(view->rootIndex()) == 3 && view->isVisible(); }, 10000));
        // The kinds and dates come from the model's own gatherer thread after
        // the listing; the columns take their widths once they are in.
        ASSERT_TRUE(px::testing::processEventsUntil([&] {
            for (int row = 0; row < 3; ++row)
                for (int column = 2; column <= 3; ++column)
                    if (model->index(row, column, view->rootIndex()).data().toString().isEmpty()) return false;
            return true;
        }, 10000));
        QCoreApplication::processEvents();
        const QImage shot = dialog.grab().toImage();

        // Qt's own words, in the language chosen.
        struct Caption {
            const char* name;
            const char* english;
        };
        for (const Caption c : {Caption{"lookInLabel", "Look in:"}, Caption{"fileNameLabel", "File name:"},
                                Caption{"fileTypeLabel", "Files of type:"}}) {
            SCOPED_TRACE(c.name);
            auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(c.name));
            ASSERT_NE(label, nullptr);
            QString shown = label->text();
            shown.remove(QLatin1Char('&'));
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown == QLatin1String(c.english), id == QLatin1String("0409")) << shown.toStdString();
            const QRect area(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            EXPECT_GE(contrast(shot.copy(area)), 4.5);
        }
        const QRect headerArea(view->header()->mapTo(&dialog, QPoint(0, 0)), view->header()->size());
        EXPECT_GE(contrast(shot.copy(headerArea)), 4.5);
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton* button : buttons->buttons()) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(contrast(shot.copy(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size()))), 4.5);
            if (id != QLatin1String("0409")) {
                EXPECT_NE(button->text(), QStringLiteral("Cancel"));
            }
        }
        // The window's title is Qt's own too, with nothing appended.
        EXPECT_FALSE(dialog.windowTitle().isEmpty());
        EXPECT_FALSE(carriesApplicationTitle(dialog));

        // Sizes, kinds and dates whole, the titles of their columns too.
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            for (int column = 1; column <= 3; ++column) {
                const QString text = model->index(row, column, view->rootIndex()).data().toString();
                SCOPED_TRACE(text.toStdString());
                EXPECT_GE(view->header()->sectionSize(column), view->fontMetrics().horizontalAdvance(text) + 8);
                EXPECT_GE(view->header()->sectionSize(column),
                          view->header()->fontMetrics().horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + 8);
            }
        EXPECT_GE(view->header()->sectionSize(0), 150);

        // The folder's kind, the files' sizes and the dates are in the
        // language chosen: "文件夹", "8 字节" and "2026/12/17 05:47", not
        // "Folder", "8 bytes" and "17 Dec 2026 05:47:48"; in English they are
        // English, not the system's locale.
        const char* const folderKinds[] = {"Folder", "文件夹", "資料夾"};
        const int position = id == QLatin1String("0409") ? 0 : id == QLatin1String("0804") ? 1 : 2;
        const QLocale locale = chosenLocale();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex name = model->index(row, 0, view->rootIndex());
            SCOPED_TRACE(name.data().toString().toStdString());
            const bool isFolder = name.data().toString() == QLatin1String("older");
            const QString kind = model->index(row, 2, view->rootIndex()).data().toString();
            if (isFolder) {
                EXPECT_EQ(kind, QString::fromUtf8(folderKinds[position]));
            } else {
                EXPECT_EQ(model->index(row, 1, view->rootIndex()).data().toString(),
                          locale.formattedDataSize(sizes.at(name.data().toString())));
            }
            const QString date = model->index(row, 3, view->rootIndex()).data().toString();
            const QDateTime modified = QFileInfo(folder + QLatin1Char('/') + name.data().toString()).lastModified();
            if (english()) {
                EXPECT_EQ(date, locale.toString(modified, QLocale::ShortFormat));
            } else {
                // "2026/12/17 05:47" and "2026/12/17 上午5:47".
                const bool morning = modified.time().hour() < 12;
                const QString expected =
                    position == 1 ? modified.toString(QStringLiteral("yyyy/M/d HH:mm"))
                                  : modified.toString(QStringLiteral("yyyy/M/d ")) + QString::fromUtf8(morning ? "上午" : "下午") +
                                        modified.toString(QStringLiteral("h:mm AP")).section(QLatin1Char(' '), 0, 0);
                EXPECT_EQ(date, expected);
            }
            if (english()) {
                // Not a Chinese word in them, whatever the system's language:
                // "8 bytes" and "12/17/26 5:47 AM", not "8 字节" and "2026/12/17 05:47".
                for (int column = 1; column <= 3; ++column) {
                    const QString text = model->index(row, column, view->rootIndex()).data().toString();
                    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << text.toStdString();
                }
                EXPECT_NE(date, QLocale::c().toString(modified, QLocale::ShortFormat));
            } else {
                // No month's English name, nor any other Latin word.
                EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << date.toStdString();
                EXPECT_FALSE(kind.contains(QRegularExpression(QStringLiteral("^[A-Za-z ]+$")))) << kind.toStdString();
            }
        }
    }
}

// The places panel on the left shows every place whole, with room to its
// right, even where Qt stored a width that cut them (it sized the panel from
// "计算机" once and kept that width for every language after).
TEST_P(ProfileFileDialogTest, ThePlacesPanelShowsEveryPlaceWhole) {
    for (const int stored : {0, 56}) {
        SCOPED_TRACE(stored);
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
        if (stored > 0) {
            // The state Qt keeps of a dialog that was open, with its panel cut.
            {
                QFileDialog before(nullptr, QString(), px::testing::makeTempDir(), QString());
                before.setOption(QFileDialog::DontUseNativeDialog, true);
                before.show();
                ASSERT_TRUE(px::testing::processEventsUntil([&] { return before.isVisible(); }, 10000));
            }
            QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
            ASSERT_TRUE(settings.contains(QStringLiteral("FileDialog/sidebarWidth")));
            settings.setValue(QStringLiteral("FileDialog/sidebarWidth"), stored);
        }

        QWidget parent;
        parent.setStyleSheet(loadSkinStyleSheet(px::testing::programDir()));
        const QString folder = px::testing::makeTempDir(QStringLiteral("profiles"));
        QFileDialog dialog(&parent, QString(), folder + QLatin1Char('/'), QStringLiteral("pfd (*.pfd)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        prepareProfileFileDialog(dialog);
        dialog.show();
        auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_NE(places, nullptr);
        ASSERT_TRUE(px::testing::processEventsUntil([&] { return places->isVisible() && places->model()->rowCount() >= 2; }, 10000));
        // Laid out: every place has its row on the panel.
        ASSERT_TRUE(px::testing::processEventsUntil([&] {
            for (int row = 0; row < places->model()->rowCount(); ++row)
                if (places->visualRect(places->model()->index(row, 0)).isEmpty()) return false;
            return true;
        }, 10000));
        QCoreApplication::processEvents();
        const QImage shot = places->viewport()->grab().toImage();
        const int width = places->viewport()->width();
        const QFontMetrics metrics(places->font());
        for (int row = 0; row < places->model()->rowCount(); ++row) {
            const QModelIndex place = places->model()->index(row, 0);
            const QString name = place.data().toString();
            SCOPED_TRACE(name.toStdString());
            ASSERT_FALSE(name.isEmpty());
            // The icon, the name and the gaps around them fit.
            EXPECT_GE(width, places->iconSize().width() + metrics.horizontalAdvance(name) + 12);
            // Nothing is drawn at the panel's right edge: the name ends
            // before it rather than being cut there.
            const QRect rect = places->visualRect(place).intersected(shot.rect());
            ASSERT_FALSE(rect.isEmpty());
            const QRgb ground = shot.pixel(width - 1, rect.center().y());
            int inked = 0;
            for (int y = rect.top() + 1; y < rect.bottom(); ++y)
                for (int x = width - 5; x < width; ++x) inked += shot.pixel(x, y) != ground ? 1 : 0;
            EXPECT_EQ(inked, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ProfileFileDialogTest, ::testing::Values("0409", "0804", "0404"));
