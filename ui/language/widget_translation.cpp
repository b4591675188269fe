#include "ui/language/widget_translation.h"

#include "ui/language/self_translating.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace px {

namespace {

// Dynamic properties that remember, per translated property, the source text
// and the text we last wrote, so a later switch starts from the source and a
// text changed by code is noticed.
struct PropertySlot {
    const char* sourceKey;
    const char* shownKey;
};
constexpr PropertySlot kCaptionSlot{"pxLangCaptionSource", "pxLangCaptionShown"};
constexpr PropertySlot kHintSlot{"pxLangHintSource", "pxLangHintShown"};

bool isWritableString(const QObject* object, const char* name) {
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0) return false;
    const QMetaProperty property = meta->property(index);
    return property.isWritable() && property.metaType().id() == QMetaType::QString;
}

// The property that plays the caption of this object, or nullptr.
const char* captionProperty(const QObject* object) {
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow())
        return "windowTitle";
    // A line edit's text is what the user typed, not a caption.
    if (qobject_cast<const QLineEdit*>(object)) return nullptr;
    if (isWritableString(object, "text")) return "text";
    if (isWritableString(object, "title")) return "title";
    return nullptr;
}

const char* hintProperty(const QObject* object) { return isWritableString(object, "toolTip") ? "toolTip" : nullptr; }

// The tables a text shown now may have come from: the one current before a
// switch (texts code set just before it) and the current one.
QString recoverSource(const QString& shown, const LanguageTable* before) {
    for (const LanguageTable* table : {before, currentLanguageTable()}) {
        if (!table) continue;
        const QString source = table->sourceOf(shown);
        if (!source.isEmpty()) return source;
    }
    return shown;
}

void translateProperty(QObject* object, const char* name, const PropertySlot& slot, const LanguageTable* before) {
    if (!name) return;
    const QString shown = object->property(name).toString();
    if (shown.isEmpty()) {
        object->setProperty(slot.sourceKey, QVariant());
        object->setProperty(slot.shownKey, QVariant());
        return;
    }
    const QVariant lastShown = object->property(slot.shownKey);
    const QString source = (lastShown.isValid() && lastShown.toString() == shown)
                               ? object->property(slot.sourceKey).toString()
                               : recoverSource(shown, before);
    const QString translated = TranslateText(source);
    if (!translated.isEmpty() && translated != shown) object->setProperty(name, translated);
    object->setProperty(slot.sourceKey, source);
    object->setProperty(slot.shownKey, object->property(name).toString());
}

void translateOwnProperties(QObject* object, const LanguageTable* before) {
    translateProperty(object, captionProperty(object), kCaptionSlot, before);
    translateProperty(object, hintProperty(object), kHintSlot, before);
}

SelfTranslating* selfTranslating(QObject* object) { return dynamic_cast<SelfTranslating*>(object); }

void walkChildren(QObject* parent, QSet<QObject*>& visited, const LanguageTable* before) {
    // Copy: translating may create or reparent objects (e.g. tool tips).
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        if (visited.contains(child)) continue;
        visited.insert(child);
        if (SelfTranslating* own = selfTranslating(child)) {
            own->retranslate();
            continue;
        }
        if (isSpecialObject(child)) {
            // A tab container's own texts belong to its window's code, but
            // the pages it holds are ordinary parts of the window.
            if (qobject_cast<QTabWidget*>(child)) walkChildren(child, visited, before);
            continue;
        }
        translateOwnProperties(child, before);
        walkChildren(child, visited, before);
    }
}

}  // namespace

void retranslateWidgetTree(QObject* root, const LanguageTable* before) {
    if (!root) return;
    if (SelfTranslating* own = selfTranslating(root)) {
        own->retranslate();
        return;
    }
    QSet<QObject*> visited{root};
    translateOwnProperties(root, before);
    walkChildren(root, visited, before);
}

void translateWidgetTree(QObject* root) { retranslateWidgetTree(root, nullptr); }

bool isSpecialObject(const QObject* object) {
    return qobject_cast<const QMenu*>(object) || qobject_cast<const QMenuBar*>(object) ||
           qobject_cast<const QAction*>(object) || qobject_cast<const QTabBar*>(object) ||
           qobject_cast<const QTabWidget*>(object) || qobject_cast<const QListView*>(object) ||
           qobject_cast<const QTableView*>(object) || qobject_cast<const QTreeView*>(object) ||
           qobject_cast<const QStatusBar*>(object) || qobject_cast<const QComboBox*>(object);
}

}  // namespace px
