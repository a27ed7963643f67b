/*
 * Chooses the back action by precedence: the router's history first, then the case of no branch,
 * then the comparison with home.
 */
#include "core/router/adaptive_layout/back_rule.h"

BackAction backAction(bool canGoBack, int currentBranch, int homeBranch) {
    if (canGoBack)
        return BackAction::goBack;
    // Without this test, -1 would differ from a real home position and give goHomeBranch.
    if (currentBranch < 0)
        return BackAction::leaveApplication;
    return currentBranch == homeBranch ? BackAction::leaveApplication : BackAction::goHomeBranch;
}
