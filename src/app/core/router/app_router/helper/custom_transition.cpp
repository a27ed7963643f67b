/*
 * Maps each sub-route transition to its printable name and to the router's page transition; a
 * value other than slide counts as fade.
 */
#include "core/router/app_router/helper/custom_transition.h"

QString toString(TransitionType type) {
    return type == TransitionType::slide ? QStringLiteral("TransitionType.slide")
                                         : QStringLiteral("TransitionType.fade");
}

platform::PageTransition customTransition(TransitionType type) {
    return type == TransitionType::slide ? platform::PageTransition::slide : platform::PageTransition::fade;
}
