#pragma once
// The user-interface language of the three programs.
//
// Every text the user sees is written in English in the code and translated at
// run time through a language table read from ko.local in the program folder.
// Languages are named by four-hex-digit language ids ("0409" English, "0804"
// simplified Chinese, "0404" traditional Chinese).
//
// One TkoLanguage sits on each program's main window. Selecting a language
// through it makes that language's table current for the whole process (the
// table TranslateText uses) and re-translates the captions and hints of every
// registered window. The core keeps which windows are registered, in which
// order; how a window's widgets are re-translated is the UI's part
// (ui/language/): its WindowLanguage is the component a window owns, and
// registers that window with the widget walk:
//   caption = a window's title; otherwise a widget's or action's writable
//             "text" (labels, buttons, custom widgets with such a property) or
//             "title" (group boxes); a line edit's text is user input and is
//             never touched;
//   hint    = the tool tip.
// Each caption and hint remembers the source text it was translated from, so
// a switch from one language to another always starts from the English text.
// A text that code sets later becomes that property's new source (mapped back
// through the language tables when code set an already translated text).

#include "core/services/ko_local_format.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace px {

// One language's table: a sorted, case-sensitive list of lines
// "source=translation", each distinct line stored once.
class LanguageTable {
public:
    LanguageTable() = default;
    explicit LanguageTable(const QStringList& lines);
    static LanguageTable fromText(QStringView storedText);

    const QStringList& lines() const { return lines_; }
    bool isEmpty() const { return lines_.isEmpty(); }

    // The translation of `text`: the value of the first line whose name (the
    // part before the first "=") equals `text` exactly; empty when there is no
    // such line or its value is empty.
    QString lookup(const QString& text) const;

    // The source of a translated text: the name of the first line whose value
    // equals `translated`; empty when no line has that value.
    QString sourceOf(const QString& translated) const;

private:
    QStringList lines_;
};

struct LanguageEntry {
    QString name;
    LanguageTable table;
};

// The text in the current language. An empty text stays empty; without a
// current language, or when the table has no non-empty translation for it,
// the text itself is returned. Case-sensitive; a text containing "=" is never
// translated. Main thread only.
QString TranslateText(const QString& text);
// The table TranslateText uses; null without a current language.
const LanguageTable* currentLanguageTable();

// What a registered window does when the language changes: re-translate its
// texts with the current table. `before` is the table that was current
// before the change, through which texts code set just before it are mapped
// back to their source; null when there was none, and for a re-translation
// without a change (retranslateRegisteredWindows). Main thread only.
using WindowRetranslation = std::function<void(QObject* window, const LanguageTable* before)>;

class TkoLanguage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Lang READ lang WRITE SetLang NOTIFY langChanged)
    Q_PROPERTY(QStringList SpecialClassName READ SpecialClassName CONSTANT)
    Q_PROPERTY(bool Active MEMBER active_)
    Q_PROPERTY(bool ActiveLoadFromFile MEMBER activeLoadFromFile_)

public:
    // Creates the component for `owner`, its parent; it registers no window
    // (a window's component is the UI's WindowLanguage). ko.local is read
    // from `programFolder`, or, when that is empty, from the folder set by
    // setDefaultProgramFolder, or else from the folder of the running
    // executable. A missing file leaves the language list empty; a damaged
    // one keeps the languages read before the damage (see lastLoadError()).
    explicit TkoLanguage(QObject* owner, const QString& programFolder = QString());
    ~TkoLanguage() override;

    // The language last selected through this component; empty at start.
    QString lang() const { return lang_; }

    // Selects a language by name, ignoring case, and re-translates every
    // registered window. "en" drops the current table (source texts). A name
    // not in the list leaves the current table as it is; Lang still takes it.
    void SetLang(const QString& name);

    // Position of the first language of that name (ignoring case); -1 if none.
    int GetLanguageIndexByShortID(const QString& name) const;
    // Name of the language at `index`; empty when out of range.
    QString GetLanguageShortIDByIndex(int index) const;

    // Same as the free TranslateText.
    static QString TranslateText(const QString& text) { return px::TranslateText(text); }

    // The system's default language id as four upper-case hex digits, from
    // the system locale (or the locale source set for tests). The C locale and
    // languages without a known id give "0409".
    static QString GetOSDefaultLang();
    // The language id of one locale, e.g. QLocale("zh_HK") gives "0C04".
    static QString windowsLanguageId(const QLocale& locale);

    // The stored language choice of the settings record is a position in the
    // fixed list 0 "0409", 1 "0804", 2 "0404", whatever order ko.local has.
    // Empty / -1 outside that list.
    static QString languageIdForPosition(int position);
    static int positionOfLanguageId(const QString& id);
    // Applies a stored position: sets Lang to its language id when Lang is a
    // different language. Returns true when it set Lang.
    bool applyStoredLanguage(int position);

    // The languages read, in file order.
    const QList<LanguageEntry>& languages() const { return languages_; }
    const QStringList& sourceTexts() const { return sourceTexts_; }
    // The problem found in the last file or resource read; empty when intact.
    QString lastLoadError() const { return lastLoadError_; }

    // Appends the languages of a language file. False when it is missing or
    // damaged (the languages before the damage are kept).
    bool loadFile(const QString& path);
    // A window's own stored resources in the same layout: they replace the
    // source texts and append their languages after those of ko.local, then
    // the locale's language is auto-selected as after the window has loaded.
    bool loadResources(QByteArrayView data);

    // Class names of the objects whose texts the walk leaves to their own
    // code, as the component publishes them. The walk of ui/language knows
    // them as Qt's classes (TMenuItem: QMenu, QMenuBar, QAction; TTabControl:
    // QTabBar; TTabSheet: QTabWidget, whose pages are still walked;
    // TListView: QListView, QTableView; TTreeView: QTreeView; TStatusBar:
    // QStatusBar; TComboBoxEx: QComboBox); TkoMenuEx, the popup menu, stands
    // for every component that translates its own texts (SelfTranslating).
    QStringList SpecialClassName() const;

    // Re-translates every registered window, in registration order.
    static void retranslateRegisteredWindows();

    // Native language names of the system's locales, one per language id,
    // for showing the languages of the list by their own names.
    struct LocaleName {
        QString id;
        QString nativeName;
    };
    static const QList<LocaleName>& systemLocaleNames();
    // Empty when no locale has that id.
    static QString nativeLanguageName(const QString& id);

    // Seams. The locale source replaces QLocale::system() (empty: restore).
    using LocaleSource = std::function<QLocale()>;
    static void setSystemLocaleSource(LocaleSource source);
    // The folder searched for ko.local when the constructor is given none.
    static void setDefaultProgramFolder(const QString& folder);
    // Drops the process-wide current table (used between tests).
    static void resetCurrentTable();

signals:
    void langChanged(const QString& lang);

protected:
    // Creates the component of a window: `owner` is registered, before
    // ko.local is read, to be re-translated by `retranslation` whenever the
    // language changes (the automatic selection included), until this
    // component is destroyed. An empty retranslation registers nothing.
    TkoLanguage(QObject* owner, const QString& programFolder, WindowRetranslation retranslation);

private:
    void autoSelect();
    void selectTable(const QString& name);

    QString lang_;
    QStringList sourceTexts_;
    QList<LanguageEntry> languages_;
    QString lastLoadError_;
    QObject* registeredWindow_ = nullptr;
    bool active_ = false;
    bool activeLoadFromFile_ = false;
};

}  // namespace px
