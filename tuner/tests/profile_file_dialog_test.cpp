#include "tuner/preset/profile_file_dialog.h"

#include "core/services/application_title.h"
#include "testing/event_loop.h"
#include "testing/program_folder.h"
#include "testing/sandbox.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/frame/qt_translation.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>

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

class ProfileFileDialogTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { qt.select(QStringLiteral("0409")); }
    TQtTranslation qt;
};

}  // namespace

// The save and the load dialog under the skin, in each language: every
// caption, column title and button text is Qt's own in that language and
// stands out from its ground, and the detail columns show their texts whole.
TEST_P(ProfileFileDialogTest, TextsAreTranslatedReadableAndColumnsShowThemWhole) {
    const QString id = QString::fromLatin1(GetParam());
    ASSERT_TRUE(qt.select(id));
    const QString folder = px::testing::makeTempDir(QStringLiteral("profiles"));
    QFile kept(folder + QStringLiteral("/kept.pfd"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(QByteArray(110000, 'x'));  // "107.42 KiB"
    kept.close();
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
        const auto* model = qobject_cast<const QFileSystemModel*>(view->model());
        ASSERT_NE(model, nullptr);
        bool loaded = false;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&] { loaded = true; });
        ASSERT_TRUE(px::testing::processEventsUntil(
            [&] { return loaded && model->rowCount(view->rootIndex()) == 2 && view->isVisible(); }, 10000));
        px::testing::processEventsUntil([] { return false; }, 100);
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
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ProfileFileDialogTest, ::testing::Values("0409", "0804", "0404"));
