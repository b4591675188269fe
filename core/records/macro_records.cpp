#include "core/records/macro_records.h"

namespace px {

namespace records {

bool isSafeFileName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    return !name.contains(u'/') && !name.contains(u'\\');
}

bool isWritableFileName(QStringView name) {
    if (!isSafeFileName(name) || !name.isValidUtf16()) return false;
    for (const char32_t c : name.toUcs4()) {
        if (QChar::isNonCharacter(c)) return false;
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            return false;
        default:
            break;
        }
    }
    return true;
}

}  // namespace records

RecordRepairs validate(MacroKeyInfoView<std::uint8_t> macro) {
    RecordRepairs r;

    const std::int32_t count = macro.macroListCount();
    if (count < 0 || count > static_cast<std::int32_t>(kMacroMaxActions)) {
        const std::int32_t fixed = count < 0 ? 0 : static_cast<std::int32_t>(kMacroMaxActions);
        macro.setMacroListCount(fixed);
        r.note(QStringLiteral("macro action count %1 set to %2").arg(count).arg(fixed));
    }

    // A name of all 50 characters fills its field without a terminator: it is
    // valid as it stands (every reader stops at the end of the field), so it
    // is not cut.
    const QString name = macro.szMacroName();
    if (name.contains(u'/') || name.contains(u'\\')) {
        QString safe = name;
        safe.replace(u'/', u'_').replace(u'\\', u'_');
        // Same length as before, so it always fits where the old name was.
        macro.setSzMacroName(safe);
        r.note(QStringLiteral("path separators in macro name \"%1\" replaced").arg(name));
    }
    return r;
}

RecordRepairs validate(MacroKeyInfoListView<std::uint8_t> list) {
    RecordRepairs r;
    const std::uint16_t count = list.nMacroInfoCount();
    if (count > kMacroListSlots) {
        list.setNMacroInfoCount(static_cast<std::uint16_t>(kMacroListSlots));
        r.note(QStringLiteral("macro count %1 set to %2").arg(count).arg(kMacroListSlots));
    }
    for (std::size_t i = 0; i < list.nMacroInfoCount(); ++i) {
        const RecordRepairs m = validate(list.macroInfos(i));
        for (const QString& n : m.notes) r.note(QStringLiteral("macro %1: %2").arg(i).arg(n));
    }
    return r;
}

}  // namespace px
