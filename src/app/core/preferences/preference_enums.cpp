/*
 * Gives a window-closing choice its two texts, a fixed one built from its value name and a label
 * taken from the translations.
 */
#include "preference_enums.h"

#include "gen/translations.h"

QString toString(ActionsAtClosing action) {
    return QStringLiteral("ActionsAtClosing.") + enumName(action);
}

QString present(ActionsAtClosing action, const Translations& translations) {
    switch (action) {
    case ActionsAtClosing::ask:
        return translations.dialogs().windowClosing().askEachTime();
    case ActionsAtClosing::hide:
        return translations.common().hide();
    case ActionsAtClosing::exit:
        return translations.common().exit();
    }
    // Reached only by a value outside the enumerators, which gets an empty label.
    return {};
}
