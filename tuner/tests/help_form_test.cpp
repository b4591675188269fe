#include "tuner/dialogs/help_form.h"

#include "core/services/ko_local_format.h"
#include "platform/registry/registry.h"
#include "testing/pipe_release.h"
#include "tuner/apply/apply_sequence.h"
#include "tuner/tests/main_window_fixture.h"
#include "ui/language/window_language.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

using namespace px;
using namespace px::testing;

namespace {

// Who received WM_LANGUAGE_CHANGED, in order: Sentry's stand-in and a
// stand-in for Tuner's own window.
class LanguageListeners {
public:
    // The endpoint listens under the main window's name, so messages meant for Tuner arrive here.
    // Both handlers append to one vector, which lets tests check the delivery order.
    LanguageListeners() : tuner_(QStringLiteral("TPX740CfgMain")) {
        sentry.onMessage = [this](const ipc::Message& m) { order.push_back({QStringLiteral("Sentry"), m}); };
        tuner_.setHandler([this](const ipc::Message& m) { order.push_back({QStringLiteral("Tuner"), m}); });
        tuner_.listen();
    }
    std::vector<std::pair<QString, ipc::Message>> order;
    SentryStandIn sentry;

private:
    ipc::Endpoint tuner_;
};

const ipc::Message kLanguageChanged{ipc::WM_LANGUAGE_CHANGED, 0, 0};

// Reads the value back from the rig's registry, so it reflects what was saved rather than the
// in-memory record. A value shorter than `TALLGAMESINFO::kSize` gives -1.
std::int32_t storedLanguage(const TunerRig& rig) {
    const std::vector<std::uint8_t> value = rig.registryValue(QStringLiteral("ProfileAllSetting.pfd"));
    if (value.size() < TALLGAMESINFO::kSize) return -1;
    TALLGAMESINFO all;
    std::copy(value.begin(), value.end(), all.raw.begin());
    return all.view().currentLanguage();
}

QStringList items(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out.append(box.itemText(i));
    return out;
}

// On a failed open, the ASSERT returns only from this helper while still failing the test.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A program folder whose ko.local holds the languages given, each with one
// translation of "INFO".
QString programFolderWithLanguages(const QStringList& ids) {
    // Each language maps "INFO" to "INFO-" plus its id, so the title label shows which table is
    // active.
    const QString folder = makeTempDir(QStringLiteral("program"));
    kolocal::Contents contents;
    contents.sourceText = QStringLiteral("INFO");
    for (const QString& id : ids) contents.languages.append({id, QStringLiteral("INFO=INFO-") + id});
    QByteArray bytes;
    EXPECT_TRUE(kolocal::encode(contents, bytes));
    writeText(folder + QStringLiteral("/ko.local"), bytes);
    return folder;
}

class HelpFormTest : public ::testing::Test {
protected:
    // Resets the process-wide current language table so the next test starts untranslated.
    void TearDown() override { TkoLanguage::resetCurrentTable(); }

    // The window as ShowHelpForm prepares it, over the program folder given.
    std::unique_ptr<THelpForm> prepare(const QString& folder, int storedPosition) {
        // The stored position is set before `InitLanguageBox` reads it. The form is prepared but
        // never shown.
        rig.dm->allProfileSettingInfo().view().setCurrentLanguage(storedPosition);
        language = std::make_unique<WindowLanguage>(&mainWindow, folder);
        auto form = std::make_unique<THelpForm>(*rig.dm, folder);
        form->setLanguage(language.get());
        form->InitLanguageBox();
        return form;
    }

    TunerRig rig;
    DialogStandIn dialog;
    QWidget mainWindow;
    std::unique_ptr<TkoLanguage> language;
};

}  // namespace

TEST_F(HelpFormTest, OpeningListsTheNativeNamesSelectsTheStoredOneAndAnnouncesIt) {
    LanguageListeners listeners;
    // The listeners exist before `prepare`, so the announcement made at opening is captured.
    auto form = prepare(makeProgramFolder(false), 2);

    EXPECT_EQ(form->size(), QSize(446, 446));
    EXPECT_EQ(form->findChild<ImageButton*>(QStringLiteral("BTNOK"))->pos(), QPoint(296, 418));
    EXPECT_EQ(items(*form->languageBox()),
              (QStringList{TkoLanguage::nativeLanguageName(QStringLiteral("0409")), TkoLanguage::nativeLanguageName(QStringLiteral("0804")),
                           TkoLanguage::nativeLanguageName(QStringLiteral("0404"))}));
    const QStringList names = items(*form->languageBox());
    // The three native names must be distinct, or the box could not tell the languages apart.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3);
    EXPECT_EQ(form->languageBox()->currentIndex(), 2);
    EXPECT_EQ(language->lang(), QStringLiteral("0404"));
    EXPECT_EQ(storedLanguage(rig), 2);
    ASSERT_EQ(listeners.order.size(), 2u);
    EXPECT_EQ(listeners.order[0], std::make_pair(QStringLiteral("Sentry"), kLanguageChanged));
    EXPECT_EQ(listeners.order[1], std::make_pair(QStringLiteral("Tuner"), kLanguageChanged));
    // The title label text shows that the form itself was translated into the 0404 table at
    // opening.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), QStringLiteral("資訊"));
}

TEST_F(HelpFormTest, ChoosingALanguageSelectsStoresAndAnnouncesItAndTranslatesTheWindow) {
    auto form = prepare(makeProgramFolder(false), 0);
    // The listeners are created after `prepare`, so only the choice's announcement is counted.
    LanguageListeners listeners;
    ASSERT_EQ(form->findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), QStringLiteral("INFO"));

    // The selection handler runs synchronously from `setCurrentIndex`, so its effects can be
    // checked right after.
    form->languageBox()->setCurrentIndex(1);

    EXPECT_EQ(language->lang(), QStringLiteral("0804"));
    EXPECT_EQ(storedLanguage(rig), 1);
    EXPECT_EQ(rig.dm->allProfileSettingInfo().view().currentLanguage(), 1);
    ASSERT_EQ(listeners.order.size(), 2u);
    EXPECT_EQ(listeners.order[0].first, QStringLiteral("Sentry"));
    EXPECT_EQ(listeners.order[1].first, QStringLiteral("Tuner"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), QStringLiteral("信息"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("版权所有"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The all-settings value's file is a pipe, which no save goes over: the
// language chosen cannot be stored, and the message names the file.
TEST_F(HelpFormTest, ALanguageThatCannotBeStoredOverAnUnreadableValueNamesItsFile) {
    // The registry is file-backed under a temporary folder. A first `TDM` writes every value, and
    // then the all-settings value's file is replaced by a FIFO.
    const QString store = makeTempDir(QStringLiteral("registry"));
    TDM::Environment environment = rig.dataEnvironment();
    environment.registryBackend = registry::makeFileBackend(store + QStringLiteral("/user"), store + QStringLiteral("/machine"));
    TDM(environment).allProfileSettingInfo();  // a first start stores everything
    const QString pipe = store + QStringLiteral("/user/software.k/rvmouseseriesx740.k/profileallsetting.pfd.v");
    ASSERT_TRUE(QFile::remove(pipe));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PipeRelease release({pipe});
    TDM dm(environment);
    dm.damagesTold();
    dm.allProfileSettingInfo().view().setCurrentLanguage(1);
    const QString folder = makeProgramFolder(false);
    language = std::make_unique<WindowLanguage>(&mainWindow, folder);
    THelpForm form(dm, folder);
    form.setLanguage(language.get());
    form.InitLanguageBox();
    // Cleared so that only dialogs raised by the choice are counted.
    dialog.shown.clear();

    form.languageBox()->setCurrentIndex(0);
    ASSERT_TRUE(release.finished()) << "the store waited on the pipe";

    // The language still switches even though storing fails, and exactly one dialog reports
    // `kNotSaved` together with the pipe's path.
    EXPECT_EQ(language->lang(), QStringLiteral("0409"));
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(apply_text::kNotSaved));
    EXPECT_EQ(dialog.shown[0].text1, pipe + QStringLiteral(" cannot be read and is left as it is"));
}

TEST_F(HelpFormTest, AStoredPositionOutsideTheListSelectsAndStoresTheFirstLanguage) {
    // -1, 3 and 77 all lie outside positions 0 to 2 of the three-language list. In each case index
    // 0 is selected, 0409 is applied and 0 is written back.
    for (const int stored : {-1, 3, 77}) {
        auto form = prepare(makeProgramFolder(false), stored);
        EXPECT_EQ(form->languageBox()->currentIndex(), 0) << stored;
        EXPECT_EQ(language->lang(), QStringLiteral("0409")) << stored;
        EXPECT_EQ(storedLanguage(rig), 0) << stored;
    }
}

// The unnamed id gets no item, so the box has two. Item 1 maps to 0804, the third language, and
// the stored value is that item position, 1.
TEST_F(HelpFormTest, ALanguageWithoutANameLeavesAGapButEveryItemSelectsTheLanguageItShows) {
    // "7F7F" names no language any locale knows.
    auto form = prepare(programFolderWithLanguages({QStringLiteral("0409"), QStringLiteral("7F7F"), QStringLiteral("0804")}), 0);
    ASSERT_EQ(form->languageBox()->count(), 2);
    EXPECT_EQ(form->languageBox()->itemText(1), TkoLanguage::nativeLanguageName(QStringLiteral("0804")));

    form->languageBox()->setCurrentIndex(1);

    EXPECT_EQ(language->lang(), QStringLiteral("0804"));
    EXPECT_EQ(storedLanguage(rig), 1);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), QStringLiteral("INFO-0804"));
}

TEST_F(HelpFormTest, WithoutLanguagesNothingIsSelectedStoredOrAnnounced) {
    LanguageListeners listeners;
    // Comparing store snapshots shows that opening over an empty folder writes nothing.
    const StoreSnapshot before = rig.snapshot();
    auto form = prepare(makeTempDir(QStringLiteral("empty")), 1);
    EXPECT_EQ(form->languageBox()->count(), 0);
    EXPECT_EQ(form->languageBox()->currentIndex(), -1);
    EXPECT_TRUE(listeners.order.empty());
    EXPECT_EQ(rig.snapshot(), before);
}

TEST_F(HelpFormTest, TheLinksShowOnlyForTheSecondVersionInAnyCase) {
    // The section and key match in any case. Of the values, V2 and v2 show the links, while V1 and
    // V22 do not, and neither does a missing file or another section.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"", false},
        {"[specialversion]\nVERSION=V2\n", true},
        {"[SpecialVersion]\nversion=v2\n", true},
        {"[specialversion]\nVERSION=V1\n", false},
        {"[specialversion]\nVERSION=V22\n", false},
        {"[other]\nVERSION=V2\n", false},
    };
    for (const auto& [ini, shown] : cases) {
        const QString folder = makeTempDir(QStringLiteral("program"));
        if (!ini.isEmpty()) writeText(folder + QStringLiteral("/config.ini"), ini);
        THelpForm form(*rig.dm, folder);
        // The form is never shown, so `isHidden` rather than `isVisible` tells whether the link
        // was hidden explicitly.
        for (QLabel* link : form.linkLabels()) EXPECT_EQ(!link->isHidden(), shown) << ini.toStdString();
    }
}

// Receives the addresses the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(HelpFormTest, AClickOnALinkOpensItsAddressWithTheDesktopsHandler) {
    const QString folder = makeTempDir(QStringLiteral("program"));
    writeText(folder + QStringLiteral("/config.ini"), "[specialversion]\nVERSION=V2\n");
    UrlCatcher catcher;
    // Intercepting https keeps the click from reaching a real browser. The handler is removed
    // before any assertion, so a failure cannot leave it installed.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    THelpForm form(*rig.dm, folder);
    form.show();
    // Index 2 picks the third link label the form exposes.
    QLabel* link = form.linkLabels()[2];
    const QPointF at(link->width() / 2.0, link->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, link->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &press);
    QApplication::sendEvent(link, &release);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

// The help button of the main window, as the user meets it.
using HelpButtonTest = MainWindowFixture;

// Uses the main-window fixture, whose `control` looks up the main window's buttons.
TEST_F(HelpButtonTest, TheHelpButtonOpensTheWindowAndAChoiceSwitchesTunerAtOnce) {
    rig.dm->allProfileSettingInfo().view().setCurrentLanguage(2);
    SentryStandIn sentry;
    TPX740CfgMain& w = start();
    // Cleared after `start`, so only the help form's messages are counted.
    sentry.received.clear();

    int shownIndex = -1;
    QString okWhileOpen;
    QString fontWhileOpen;
    // The zero-delay timer runs inside the help form's modal loop, after the form has opened. This
    // lets the callback act on the form and check the main window's OK text and button font while
    // the form is still open.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<THelpForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        shownIndex = form->languageBox()->currentIndex();
        form->languageBox()->setCurrentIndex(1);
        okWhileOpen = control("BSBTNOK")->text();
        fontWhileOpen = control("BtnProfile1")->styleSheet();
        form->findChild<ImageButton*>(QStringLiteral("BTNOK"))->click();
    });
    control("BSBTNHELP")->click();

    EXPECT_EQ(shownIndex, 2);
    EXPECT_EQ(okWhileOpen, QStringLiteral("确定"));
    EXPECT_TRUE(fontWhileOpen.contains(QStringLiteral("11pt"))) << fontWhileOpen.toStdString();
    EXPECT_EQ(w.language().lang(), QStringLiteral("0804"));
    EXPECT_EQ(storedLanguage(rig), 1);
    // Once at the opening, once for the choice.
    EXPECT_EQ(sentry.received, (std::vector<ipc::Message>{kLanguageChanged, kLanguageChanged}));
    // No modal window remains once the help form's OK has closed it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

#include "help_form_test.moc"
