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
// registered window:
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

class QWidget;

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

class TkoLanguage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Lang READ lang WRITE SetLang NOTIFY langChanged)
    Q_PROPERTY(QStringList SpecialClassName READ SpecialClassName CONSTANT)
    Q_PROPERTY(bool Active MEMBER active_)
    Q_PROPERTY(bool ActiveLoadFromFile MEMBER activeLoadFromFile_)

public:
    // Creates the component for `owner`. When the owner is a window it is
    // registered for re-translation. ko.local is read from `programFolder`,
    // or, when that is empty, from the folder set by setDefaultProgramFolder,
    // or else from the folder of the running executable. A missing file leaves
    // the language list empty; a damaged one keeps the languages read before
    // the damage (see lastLoadError()).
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
    // code, and what each stands for here:
    //   TMenuItem: QMenu, QMenuBar, QAction      TTabControl: QTabBar
    //   TTabSheet: QTabWidget (its pages are still walked)
    //   TListView: QListView, QTableView         TTreeView: QTreeView
    //   TStatusBar: QStatusBar                   TComboBoxEx: QComboBox
    //   TkoMenuEx: the popup menu component
    QStringList SpecialClassName() const;
    static bool isSpecialObject(const QObject* object);

    // Re-translates every registered window, in registration order.
    static void retranslateRegisteredWindows();
    // Translates one window (or any object tree) with the current table, e.g.
    // a dialog when it is created; its texts keep their sources for later.
    static void translateTree(QObject* root);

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

private:
    void autoSelect();
    void selectTable(const QString& name);

    QString lang_;
    QStringList sourceTexts_;
    QList<LanguageEntry> languages_;
    QString lastLoadError_;
    QWidget* registeredWindow_ = nullptr;
    bool active_ = false;
    bool activeLoadFromFile_ = false;
};

}  // namespace px
