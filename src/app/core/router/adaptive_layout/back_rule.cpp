#include "core/router/adaptive_layout/back_rule.h"

BackAction backAction(bool canPop, int currentBranch, int homeBranch) {
    if (canPop)
        return BackAction::pop;
    if (currentBranch < 0)
        return BackAction::leaveApplication;
    return currentBranch == homeBranch ? BackAction::leaveApplication : BackAction::goHomeBranch;
}
